/*
 * Builds a record from the cells of one row, reading them by position and parsing the coordinates
 * as integers, with 0 for a missing one. The rectangle is kept as origin and size and turned into
 * edges on request.
 */
#include "stubs/setup/nativeui/RadioButtonRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/TableRowValues.h"

// Cell 1, the order, is not stored. The tooltip is derived from help_, so help_ must stay declared
// before tooltip_.
RadioButtonRecord::RadioButtonRecord(const std::vector<std::wstring>& row, const ControlRecord& group)
    : property_(RowCell(row, 0)),
      value_(RowCell(row, 2)),
      x_(ParseTableInteger(RowCell(row, 3))),
      y_(ParseTableInteger(RowCell(row, 4))),
      width_(ParseTableInteger(RowCell(row, 5))),
      height_(ParseTableInteger(RowCell(row, 6))),
      text_(RowCell(row, 7)),
      help_(RowCell(row, 8)),
      groupDialog_(group.GetDialog()),
      groupName_(group.GetName()),
      tooltip_(TooltipOfHelp(help_)) {}

const std::wstring& RadioButtonRecord::GetType() const {
    static const std::wstring kType = L"RadioButton";
    return kType;
}

const std::wstring& RadioButtonRecord::GetData() const {
    // Static because the caller receives a reference.
    static const std::wstring kEmpty;
    return kEmpty;
}

void RadioButtonRecord::GetRect(RECT& rect) const {
    rect.left = x_;
    rect.top = y_;
    rect.right = x_ + width_;
    rect.bottom = y_ + height_;
}

void RadioButtonRecord::GetScaledRect(RECT& rect) const {
    GetRect(rect);
    ScaleInstallerRect(rect);
}
