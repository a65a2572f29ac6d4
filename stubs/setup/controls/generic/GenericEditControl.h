#pragma once
// The base of the plain edits (Edit, PathEdit, MaskedEdit): the "EDIT"
// window's creation, the read-only flag, the font, the "{n}" text limit and
// the save of the text to the control's property on every change. The
// property exchange itself is EditControlBase's; the window needs CR LF line
// ends, so the line-break flag is on. Leaves create their window with
// CreateEditWindow and their own styles.
#include "stubs/setup/nativeui/EditControlBase.h"
#include <windows.h>
#include <string>

class GenericEditControl : public EditControlBase {
public:
    GenericEditControl(ControlHost* host, NativeControl* parent);
    // Destroys the window while this class's map still serves it.
    ~GenericEditControl() override;

    // The base rules, then ES_READONLY with the extended attribute 0x1.
    void AdjustCreateStyles(DWORD& style, DWORD& exStyle) override;
    // NativeControl::Init; then the style font (when there is one, redrawn)
    // and, when the text gave a numeric index in braces, EM_LIMITTEXT with
    // the first one. The window text comes from the property.
    void Init() override;

    // The reflected EN_CHANGE goes to OnChange (answer 0); other reflected
    // messages get the default handling.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // DdxSave unless the change came from loading. Exceptions are presented
    // with the dialog as owner.
    void OnChange();

    // An "EDIT" child of parent without identifier at rect (null: all zeros)
    // with the parent's font, subclassed into this object. The window, or
    // null (nothing left behind) when the control has one already or it
    // cannot be made or subclassed.
    HWND CreateEditWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style, DWORD exStyle);
    // The same for a "COMBOBOX" window subclassed into control (a combo-box
    // control, which is not an edit): the window is control's own window.
    static HWND CreateComboBoxWindow(NativeControl& control, HWND parent, const std::wstring& text,
                                     const RECT* rect, DWORD style, DWORD exStyle);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP |
    // ES_AUTOHSCROLL and WS_EX_CLIENTEDGE: where every plain edit starts.
    static constexpr DWORD kEditStyle = 0x46030080;
    static constexpr DWORD kEditExStyle = WS_EX_CLIENTEDGE;
    static constexpr int32_t kExAttributeReadOnly = 0x1;

protected:
    // kEditStyle and kEditExStyle passed through AdjustCreateStyles.
    void GetPlainStyles(DWORD& style, DWORD& exStyle);
    // CreateEditWindow on the dialog window at the record's scaled rectangle
    // mapped through the parent control, empty text.
    HWND CreateEditAt(DWORD style, DWORD exStyle);
    // The dialog window of the host, or null.
    HWND GetDialogWindow() const;
};
