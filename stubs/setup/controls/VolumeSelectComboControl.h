#pragma once
// The VolumeSelectCombo control: a drop-down list ("COMBOBOX", text
// "VolumeSelectCombo") of the roots of the logical drives whose type its
// attributes select, in the system's order. It shows the drive its
// property names (the first entry beginning with the value, letters
// compared without case) and writes the chosen root ("Z:\") back into the
// property. It runs no ControlEvent rows.
//
// Threads: UpdateFromProperty also runs on publisher threads and works on
// the window through messages; the selection change comes on the UI thread.
#include "stubs/setup/nativeui/StaticControlBase.h"
#include <windows.h>
#include <cstdint>
#include <string>

class VolumeSelectComboControl : public StaticControlBase {
public:
    static constexpr DWORD kStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
                                    CBS_DROPDOWNLIST | CBS_HASSTRINGS;

    VolumeSelectComboControl(ControlHost* host, NativeControl* parent);

    // The reflected CBN_SELCHANGE of the own window -> OnSelChange (result 0);
    // everything else the standard handling.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // kStyle through the attribute adjustment, at the scaled rectangle mapped
    // through the parent control, on the dialog window.
    void Create() override;
    // StaticControlBase::Init (font); the entries: every logical drive root
    // whose type the attributes select; then UpdateFromProperty.
    void Init() override;
    // The first entry that begins with the property's value (without case);
    // no selection for an empty value. True.
    bool UpdateFromProperty() override;

    void OnSelChange();
    // Busy dialog: the selection put back from the property. Otherwise
    // SetProperty (5005) with the property name and the selected entry's
    // text (empty for none).
    void StoreSelection();

    // The drive types the volume attributes select (0x200000 is removable
    // too); DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR never.
    static bool SelectsDriveType(uint32_t attributes, UINT driveType);
    // The text of the selected entry; empty for none.
    std::wstring GetSelectedText() const;
};
