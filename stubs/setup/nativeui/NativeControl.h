#pragma once
// The base of every control a dialog builds from a Control row. Three faces
// in one object: the control's own child window (WindowBase; none for
// windowless controls), the control interface through which the dialog, the
// condition and mapping handlers and the factory drive it, and an event
// subscriber for the dialog's data exchange with installer properties
// (TwDdxLoad, TwDdxSave, TwPropertyChanged, TwDlgReset).
//
// Every operation but Create has the default behaviour given with it; leaf
// classes override what they need. OnEvent runs on whatever thread published
// the event and acts on the window from there (the system carries the
// messages to the UI thread).
#include "platform/ui/WindowBase.h"
#include "stubs/setup/eventsystem/ControlConditionHandler.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/nativeui/BalloonTip.h"
#include "stubs/setup/nativeui/TextStylePrefix.h"
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

class ControlHost;
class ControlRecord;
class MsiDbSupport;
class ProgressSink;

class NativeControl : public WindowBase, public EventSubscriber {
public:
    // host: the dialog (not owned); parent: the control whose window is the
    // parent of this one, null for the dialog window.
    NativeControl(ControlHost* host, NativeControl* parent);
    // Removes what SubscribeEvents left on the dispatchers when
    // UnsubscribeEvents did not run, then destroys the own window when it
    // still is one (with this class's map: leaves that need their own
    // handling of the last messages destroy it in their destructor).
    ~NativeControl() override;
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    // Window part: the balloon-tip map, then reflection of child
    // notifications (message + 0x2000 to the child they concern), then a
    // reflected message that reached this control unhandled answers as its
    // original would (DefaultReflectionHandler).
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Enabled (0x2) clear sets WS_DISABLED, set clears it; RTLRO (0x20)
    // WS_EX_RTLREADING, RightAligned (0x40) WS_EX_RIGHT, LeftScroll (0x80)
    // WS_EX_LEFTSCROLLBAR, each set or cleared.
    virtual void AdjustCreateStyles(DWORD& style, DWORD& exStyle);

    // The control interface, in slot order.
    virtual void Create() = 0;
    virtual HWND GetWindow();
    virtual HWND GetDisplayWindow();
    // Parses the text (style, numbers, image), formats the Data text and
    // keeps the property's value as the initial value.
    virtual void Init();
    virtual void SubscribeEvents();
    virtual void UnsubscribeEvents();
    virtual bool DdxLoad();
    virtual bool DdxSave();
    // Publishes SetProperty with the initial value; true.
    virtual bool Reset();
    virtual bool UpdateFromProperty();
    virtual void SetText(const std::wstring& text);
    virtual void SetRecord(ControlRecord* record);
    virtual ControlRecord* GetRecord();
    virtual int32_t GetAttributes();
    virtual int32_t GetExAttributes();
    // The record's Property, or with Indirect (0x8) that property's value.
    virtual std::wstring GetPropertyName();
    virtual bool StaysHidden();
    virtual bool CanDisable();
    virtual bool IsTabStop();
    virtual bool HasTooltip();
    virtual std::wstring GetTooltip();
    virtual bool HasTextStyle();
    virtual bool HasText();
    virtual bool UsesTextStyleColor();
    virtual bool HasImage();
    virtual std::wstring GetText();
    virtual std::wstring GetData();
    virtual COLORREF GetTextColor();
    // The style's font (owned by the text-style cache), or null.
    virtual HFONT GetFont();
    virtual bool IsBackgroundSource();
    virtual bool IsTransparent();
    virtual bool MakeDefault(bool takeFocus);
    virtual void OnFocus(HWND focusWindow);
    virtual bool IsDefault();
    virtual void RemoveDefault();
    virtual void GetChildRecords(std::vector<ControlRecord*>& records);
    virtual void AddChild(NativeControl* child);
    virtual LRESULT OnChildCommand(NativeControl* child, UINT code);
    virtual bool OnPropertyChanged(const std::wstring& property);
    virtual void OnMappedEvent(const Event& event);
    virtual ProgressSink* GetProgressSink();
    virtual void Enable(bool enable);
    virtual void Show(bool show);
    virtual void Animate(bool forward);
    virtual bool IsVisible();
    virtual bool IsEnabled();
    virtual void Redraw();
    virtual void MapToDialog(RECT& rect);
    virtual void MapFromParent(RECT& rect);
    virtual void SendToBottom();
    virtual void Click();
    virtual ControlHost* GetHost();
    virtual bool IsCollapsible();
    virtual NativeControl* GetNext();
    virtual void SetNext(NativeControl* next);
    virtual void NoteControlEvent(const std::wstring& eventName) {}

    // Subscriber part.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"NativeControl"; }

    // What Init parsed, for the leaf classes.
    const TextStylePrefix& GetTextStyle() const { return textStyle_; }
    // The style name of the text, or else the one a "{\Style}" prefix of the
    // Data text gave; what HasTextStyle, GetFont and GetTextColor use.
    const std::wstring& GetStyleName() const;
    const std::wstring& GetDataText() const { return dataText_; }
    const std::wstring& GetInitialValue() const { return initialValue_; }
    NativeControl* GetParentControl() const { return parent_; }
    ControlConditionHandler& GetConditionHandler() { return conditionHandler_; }
    BalloonTip& GetBalloonTip() { return balloonTip_; }

protected:
    const EventId* GetEventIds() const override;
    // The host's database support, or null.
    MsiDbSupport* GetDbSupport() const;
    // The window the own window is a child of: the parent control's, else
    // the host's dialog window.
    HWND GetParentWindow();
    // For the leaves' Create: a window of a class that is not the layer's
    // (EDIT, BUTTON, ...) as WS_CHILD of GetParentWindow at the record's
    // scaled rectangle, its styles passed through AdjustCreateStyles first,
    // subclassed by this object. Null, with nothing left behind, when the
    // control has a window already or the window cannot be made or
    // subclassed.
    HWND CreateSystemWindow(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, UINT id = 0);
    // The event's Value is the host's dialog window.
    bool IsOwnDialog(const Event& event) const;

    ControlHost* host_;
    NativeControl* parent_;
    NativeControl* next_ = nullptr;
    ControlRecord* record_ = nullptr;
    TextStylePrefix textStyle_;
    std::wstring dataText_;
    std::wstring initialValue_;
    ControlConditionHandler conditionHandler_;
    BalloonTip balloonTip_;

private:
    void RemoveConditionSubscription();

    std::wstring dataStyleName_;
    // SubscribeEvents ran and UnsubscribeEvents did not: the destructor
    // removes what is left on the dispatchers.
    bool subscribed_ = false;
    // Where the condition handler was registered for property changes; the
    // run's state may be cleared before the control goes.
    EventDispatcher* conditionDispatcher_ = nullptr;
};
