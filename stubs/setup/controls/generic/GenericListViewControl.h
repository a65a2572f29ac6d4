#pragma once
// The base of every control whose own window is a list view
// ("SysListView32"): the list window, the exchange between the selected rows
// and the control's property (several values joined by the separator), the
// start of the control's ControlEvent run when the user selects a row, an
// optional background picture from the dialog's background, and the themed
// border. Each leaf creates its window (Create) through CreateListViewWindow
// and tells the base a row's value through GetRowValue.
//
// Threads: UpdateFromProperty may run on a publisher thread (TwDdxLoad,
// TwPropertyChanged) and works on the window through messages; the
// selection notifications are handled on the UI thread. The suppression
// counter is up while the control itself changes the selection.
#include "stubs/setup/controls/generic/VisualStyleBorder.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <cstdint>
#include <string>

class GenericListViewControl : public NativeControl {
public:
    GenericListViewControl(ControlHost* host, NativeControl* parent);
    ~GenericListViewControl() override;

    // The border's handlers, the custom-draw handler, the balloon tip, then
    // a reflected message nobody took answers as its original would. The
    // list's own children (header, label edit) are not reflected: the list
    // view handles them. Leaves put their own handlers in front.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // NativeControl's adjustment; then LVS_SORTASCENDING unless Sorted
    // (0x10000); TW_ControlEx bit 0x2 clears WS_BORDER, bit 0x4 clears
    // LVS_SINGLESEL.
    void AdjustCreateStyles(DWORD& style, DWORD& exStyle) override;

    // NativeControl::Init; the visual style loaded and attached to the
    // border (the frame recomputed when it has custom colours); the
    // control's font on the list; the background picture.
    void Init() override;
    // Selects exactly the rows whose formatted value equals one of the
    // property's pieces (split at the separator, empty pieces kept), with
    // the suppression counter up throughout. True.
    bool UpdateFromProperty() override;
    // The base rule or TW_ControlEx bit 0x2000 (background picture).
    bool HasTextStyle() override;

    // The user changed the selection: nothing while suppressed; when the
    // dialog is busy the selection is put back from the property; otherwise
    // StoreSelection and the control's ControlEvent run (save flag set).
    void OnItemSelected();
    // As OnItemSelected without the suppression test and the store.
    void PublishItemEvents();
    // Publishes SetProperty (property name, the unformatted values of the
    // selected rows joined by the separator; empty for none).
    void StoreSelection();
    // TW_ControlEx.Data when not empty, else ",".
    std::wstring GetValueSeparator();

    // The row's LVIS_SELECTED state; leaves may answer otherwise (check
    // marks).
    virtual bool IsItemSelected(int row);
    // Sets or clears the row's LVIS_SELECTED bit only, scrolling it into
    // view first when selecting.
    virtual void SelectItem(int row, bool select);
    // The row's value (unformatted) when the row carries one; false for a
    // row without a value. The base knows no rows: false.
    virtual bool GetRowValue(int row, std::wstring& value);

    // With TW_ControlEx bit 0x2000: the dialog's background under the list
    // as the list's tiled background image (the list owns the bitmap).
    void ApplyBackgroundImage();
    // "explorer" theme and LVS_EX_DOUBLEBUFFER on Windows Vista and later,
    // when UxTheme.dll (System32, loaded once and kept) has SetWindowTheme.
    // Nothing for a null window.
    static void ApplyExplorerTheme(HWND window);

    // For the border: the list view's own procedure.
    LRESULT CallOriginalWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(message, wParam, lParam);
    }

    HWND GetListWindow() const { return listWindow_; }
    int GetRowCount() const;
    ControlVisualStyle& GetVisualStyle() { return visualStyle_; }
    VisualStyleBorder<GenericListViewControl>& GetBorder() { return border_; }
    bool IsSuppressed() const { return suppression_.load() > 0; }

    static constexpr int32_t kAttributeSorted = 0x10000;
    static constexpr int32_t kExAttributeNoBorder = 0x2;
    static constexpr int32_t kExAttributeMultiSelect = 0x4;
    static constexpr int32_t kExAttributeBackgroundImage = 0x2000;

protected:
    // Raises the suppression counter for its scope.
    class SuppressionScope {
    public:
        explicit SuppressionScope(GenericListViewControl& control) : control_(control) { ++control_.suppression_; }
        ~SuppressionScope() { --control_.suppression_; }
        SuppressionScope(const SuppressionScope&) = delete;
        SuppressionScope& operator=(const SuppressionScope&) = delete;

    private:
        GenericListViewControl& control_;
    };

    // For the leaves' Create: a "SysListView32" child of parent with the
    // given styles, text and rectangle, themed, with the parent's font,
    // subclassed into this control and kept as the list window. Null, with
    // nothing left behind, when the control has a window already or the
    // window cannot be made or subclassed.
    HWND CreateListViewWindow(HWND parent, const wchar_t* text, const RECT& rect, DWORD style, DWORD exStyle);
    // The record's scaled rectangle, mapped to the dialog through the parent
    // control when there is one.
    RECT GetCreateRect();
    // Starts the control's ControlEvent run; the busy rule of
    // OnItemSelected.
    void StartItemEvents(bool store);

    // The list window's lParam of row, or 0.
    LPARAM GetRowParam(int row) const;

private:
    HWND listWindow_ = nullptr;
    std::atomic<int32_t> suppression_{0};
    VisualStyleBorder<GenericListViewControl> border_;
    ControlVisualStyle visualStyle_;
};
