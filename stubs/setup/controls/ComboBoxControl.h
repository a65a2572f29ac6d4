#pragma once
// The ComboBox control: a "COMBOBOX" window whose items are the package's
// ComboBox rows for the control's own property, either editable
// (CBS_DROPDOWN) or, with ComboList (0x20000), a pure drop-down list, listed
// alphabetically (CBS_SORT) unless Sorted (0x10000) keeps the rows' Order.
// Choosing an item sets the property to the item's Value and starts the
// control's ControlEvent rows; typing in the edit box sets it on every
// change. With custom colours (TW_CONTROL_VISUAL_STYLE) the control paints
// itself: a flat fill, a one-pixel border, its own chevron and, for a list,
// the selected text, with fill and border fading in 12 frames between the
// normal and the hover colours.
//
// DdxLoad, DdxSave and UpdateFromProperty also run on publisher and
// installer threads. They reach the window only through messages, and the
// items that the window's item data point at are guarded: the window is
// emptied before the items are freed, the items are complete before any
// item data is set, and the UI thread copies a chosen Value under the lock
// before it uses it.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/ComboItemReader.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/StaticControlBase.h"
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ComboBoxControl : public StaticControlBase, private FrameAnimationTimer, private FrameAnimationListener {
public:
    // Posted by the control to itself after a choice in an editable combo:
    // the window text becomes the property's value (the system has written
    // the item's display text meanwhile).
    static constexpr UINT kMsgShowPropertyValue = WM_USER + 700;

    static constexpr int32_t kAttributeRtlReading = 0x20;
    static constexpr int32_t kAttributeRightAligned = 0x40;
    static constexpr int32_t kAttributeSorted = 0x10000;
    static constexpr int32_t kAttributeComboList = 0x20000;
    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_GROUP |
    // WS_TABSTOP | CBS_HASSTRINGS | CBS_AUTOHSCROLL, before the type bits.
    static constexpr DWORD kComboStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_GROUP |
                                         WS_TABSTOP | CBS_HASSTRINGS | CBS_AUTOHSCROLL;
    static constexpr int kFadeFrames = 12;
    static constexpr int kFadeFrameRate = 35;

    ComboBoxControl(ControlHost* host, NativeControl* parent);
    // Stops the fade, destroys the window while this map still serves it,
    // then gives the edit box and the list back and frees the brushes.
    ~ComboBoxControl() override;

    // kComboStyle through the attribute adjustment, then CBS_DROPDOWNLIST
    // with ComboList (else CBS_DROPDOWN) and CBS_SORT without Sorted; the
    // window ("ComboBox", no identifier, the dialog's font) at the scaled
    // rectangle mapped through the parent control. Nothing when it has a
    // window already or the window cannot be made.
    void Create() override;
    // StaticControlBase::Init (font); the visual style; the first "{n}" of
    // the text as the edit box's limit (editable combos only); with custom
    // colours the fade is ready and the frame recomputed and redrawn.
    void Init() override;
    // Empties the window, reads the rows of the record's own Property (not
    // the Indirect one; bound), adds each item's formatted Text (its
    // formatted Value when that is empty) with the item as item data, then
    // UpdateFromProperty. True. Loads of one control come one at a time
    // (the dialog's TwDdxLoad runs do not overlap).
    bool DdxLoad() override;
    // An editable combo publishes SetProperty (5005) with its window text
    // under GetPropertyName; a list does nothing. True.
    bool DdxSave() override;
    // Nothing while the control saves. Otherwise a list selects the first
    // item whose formatted Value equals the property's value exactly (none:
    // the selection stays); an editable combo shows the value. True.
    bool UpdateFromProperty() override;

    bool CanDisable() override { return true; }
    bool HasTooltip() override { return true; }
    bool HasText() override { return true; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // State for tests and the hooks.
    bool IsListOnly() const { return listOnly_; }
    bool IsStyled() const { return styled_; }
    bool IsHovered() const { return hovered_; }
    const FrameAnimation& GetFade() const { return fade_; }
    ControlVisualStyle& GetVisualStyle() { return visualStyle_; }
    // The Value of the item at a window index (copied under the lock);
    // false when there is no such item.
    bool GetItemValue(int index, std::wstring& value);
    // The colour of a part (ControlVisualStyle::Fill or Border) as the
    // control paints it now: disabled, hover, normal or faded between.
    uint32_t GetStateColor(int part);
    // The number of cached brushes (one per colour asked for).
    size_t GetBrushCount() const { return brushes_.size(); }

private:
    class EditHook;
    class ListHook;

    bool ProcessOwnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // item's Value when it is one of the current items (under the lock).
    bool CopyValue(const ListItem* item, std::wstring& value);
    // Reflected notifications.
    void OnSelChange();
    // Posts kMsgShowPropertyValue, marking the save as pending until it runs.
    void PostShowPropertyValue();
    void OnShowPropertyValue();
    // Visual style.
    bool ProcessStyledMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnPaint();
    void OnNcPaint();
    LRESULT OnCtlColorEdit(HDC dc, HWND edit);
    LRESULT OnCtlColorListBox(HDC dc, HWND list);
    void OnMouseMove();
    void OnMouseLeave();
    // The edit box's hover and the list's end of capture.
    void OnEditMouseMove();
    void OnEditMouseLeave();
    void OnListCaptureLost();
    // Fades back unless the cursor is still inside the combo's window.
    void FadeOutUnlessInside();
    void FadeIn();
    void RedrawFrames();
    bool IsFocused();
    bool IsDropped();
    HBRUSH GetBrush(COLORREF colour);
    HWND GetDialogWindow() const;
    COMBOBOXINFO GetInfo() const;

    // FrameAnimationTimer and FrameAnimationListener: the fade's timer id is
    // its address; each frame redraws the frames.
    void Start(UINT intervalMs, FrameAnimation* animation) override;
    void Stop(FrameAnimation* animation) override;
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation*) override { RedrawFrames(); }
    void OnStop(FrameAnimation*, bool) override {}

    ComboItemReader itemReader_;
    // Guards the reader's items: the UI thread reads them through the
    // window's item data while a publisher thread may reload them.
    std::mutex itemsLock_;
    // Above zero while the control publishes its own property.
    std::atomic<int> saving_{0};
    // Above zero while the control sets its own selection or text: the
    // notifications that causes are not the user's choice.
    std::atomic<int> loading_{0};
    // An editable combo's edit box shows the chosen item's text until the
    // posted show-value message puts its Value there: no save meanwhile.
    std::atomic<bool> showPending_{false};
    ControlVisualStyle visualStyle_;
    bool styled_ = false;
    std::unique_ptr<EditHook> editHook_;
    std::unique_ptr<ListHook> listHook_;
    bool hovered_ = false;
    FrameAnimation fade_;
    bool listOnly_ = false;
    std::map<COLORREF, ScopedBrush> brushes_;
};
