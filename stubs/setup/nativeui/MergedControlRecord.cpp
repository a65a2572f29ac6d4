/*
 * Holds one control's values, taken from a Control row or given in code, and answers its rectangle
 * in installer units or pixels. FromControlRow comes first, and MergeExRow then overwrites some of
 * its fields.
 */
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/TableRowValues.h"

// The tooltip is made from values_, not from the parameter, which has been moved from by then;
// this relies on values_ being declared before tooltip_.
MergedControlRecord::MergedControlRecord(ControlRecordValues values)
    : values_(std::move(values)), tooltip_(TooltipOfHelp(values_.help)) {}

std::unique_ptr<MergedControlRecord> MergedControlRecord::FromControlRow(const std::vector<std::wstring>& row,
                                                                         int32_t xOffset, int32_t yOffset) {
    ControlRecordValues values;
    values.dialog = RowCell(row, 0);
    values.name = RowCell(row, 1);
    values.type = RowCell(row, 2);
    // The offsets are added before any scaling, so they are in installer units like X and Y.
    values.x = ParseTableInteger(RowCell(row, 3)) + xOffset;
    values.y = ParseTableInteger(RowCell(row, 4)) + yOffset;
    values.width = ParseTableInteger(RowCell(row, 5));
    values.height = ParseTableInteger(RowCell(row, 6));
    values.attributes = ParseTableInteger(RowCell(row, 7));
    values.property = RowCell(row, 8);
    values.text = RowCell(row, 9);
    values.next = RowCell(row, 10);
    values.help = RowCell(row, 11);
    return std::make_unique<MergedControlRecord>(std::move(values));
}

// Type replaces the Control row's type even when the cell is empty. Help is untouched, so the
// tooltip needs no update.
void MergedControlRecord::MergeExRow(const std::vector<std::wstring>& row) {
    values_.type = RowCell(row, 2);
    values_.parent = RowCell(row, 3);
    values_.exAttributes = ParseTableInteger(RowCell(row, 4));
    values_.data = RowCell(row, 5);
}

void MergedControlRecord::GetRect(RECT& rect) const {
    rect.left = values_.x;
    rect.top = values_.y;
    rect.right = values_.x + values_.width;
    rect.bottom = values_.y + values_.height;
}

void MergedControlRecord::GetScaledRect(RECT& rect) const {
    GetRect(rect);
    ScaleInstallerRect(rect);
}
