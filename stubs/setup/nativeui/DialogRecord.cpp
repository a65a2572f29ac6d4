/*
 * Loads one dialog row by handing itself to the table reader, which delivers the cells to OnRow,
 * and later turns the stored size into a screen rectangle. Load and SetExtraSize have to come
 * before GetPlacement for the result to reflect the row and the window's frame.
 */
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/DialogPlacement.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/TableRowValues.h"

DialogRecord::DialogRecord(MsiDbSupport* dbSupport) : dbSupport_(dbSupport) {}

bool DialogRecord::Load(const std::wstring& name) {
    if (!dbSupport_) return false;
    caption_ = dbSupport_->GetProperty(L"TW_FRAME_NO_CAPTION_" + name).empty();
    // Clearing the name first means that GetName stays empty when no row is found.
    dialog_.clear();
    // OnRow reads the cells by position, so this order and its indices must change together. The
    // null ends the list.
    static const wchar_t* const kColumns[] = {L"Dialog",     L"HCentering",    L"VCentering",      L"Width",
                                              L"Height",     L"Attributes",    L"Title",           L"Control_First",
                                              L"Control_Default", L"Control_Cancel", nullptr};
    return dbSupport_->ReadTable(L"Dialog", kColumns, nullptr, L"`Dialog` = ?", this, QueryParameters{name});
}

bool DialogRecord::OnRow(const std::vector<std::wstring>& values) {
    dialog_ = RowCell(values, 0);
    hCentering_ = ParseTableInteger(RowCell(values, 1));
    vCentering_ = ParseTableInteger(RowCell(values, 2));
    width_ = ParseTableInteger(RowCell(values, 3));
    height_ = ParseTableInteger(RowCell(values, 4));
    attributes_ = ParseTableInteger(RowCell(values, 5));
    title_ = RowCell(values, 6);
    controlFirst_ = RowCell(values, 7);
    controlDefault_ = RowCell(values, 8);
    controlCancel_ = RowCell(values, 9);
    return true;
}

void DialogRecord::GetPlacement(RECT& placement, const RECT& reference) const {
    GetPlacement(placement, reference, DialogPlacement::Instance());
}

void DialogRecord::GetPlacement(RECT& placement, const RECT& reference, DialogPlacement& where) const {
    const int scale = GetInstallerUnitScale();
    // Multiplying before dividing keeps the fraction of the scale: 370 units at scale 13 give 4810
    // / 12 = 400 pixels. The extra size is already in pixels and is not scaled.
    const int width = extraWidth_ + width_ * scale / 12;
    const int height = extraHeight_ + height_ * scale / 12;
    placement = where.Place(width, height, hCentering_, vCentering_, reference);
}
