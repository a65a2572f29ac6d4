#pragma once
// Small controls for the condition and mapping tests: a record made in code,
// a STATIC-window control that records
// what the handlers ask of it, a plain top-level window to host such
// controls, and a screenshot of it.
#include "platform/ui/WindowBase.h"
#include "tests/stubs/setup/eventsystem/FakeProgressSink.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <windows.h>
#include <string>
#include <vector>

class MappingTestRecord : public ControlRecord {
public:
    MappingTestRecord(std::wstring dialogName, std::wstring controlName, std::wstring propertyName = std::wstring())
        : dialog(std::move(dialogName)), name(std::move(controlName)), property(std::move(propertyName)) {}

    const std::wstring& GetDialog() const override { return dialog; }
    const std::wstring& GetName() const override { return name; }
    const std::wstring& GetParent() const override { return empty; }
    const std::wstring& GetProperty() const override { return property; }
    const std::wstring& GetType() const override { return type; }
    void GetRect(RECT& out) const override { out = rect; }
    void GetScaledRect(RECT& out) const override { out = rect; }
    int32_t GetAttributes() const override { return attributes; }
    int32_t GetExAttributes() const override { return 0; }
    const std::wstring& GetText() const override { return text; }
    const std::wstring& GetData() const override { return empty; }
    const std::wstring& GetTooltip() const override { return empty; }

    std::wstring dialog;
    std::wstring name;
    std::wstring property;
    std::wstring type = L"Text";
    std::wstring text;
    std::wstring empty;
    RECT rect = {10, 10, 310, 30};
    int32_t attributes = 0x3;  // Visible, Enabled
};

// Records the operations of the condition and mapping handlers ("Show",
// "Hide", "Enable", "Disable", "MakeDefault", "Animate forward", "Animate
// backward", "Mapped <id> <Arg1>", "Note <event>") and still does what the
// base does. Create makes a visible STATIC child of the host's window.
class MappingTestControl : public NativeControl {
public:
    MappingTestControl(ControlHost* host, const std::wstring& dialog, const std::wstring& name,
                const std::wstring& property = std::wstring());
    ~MappingTestControl() override = default;

    void Create() override;
    bool StaysHidden() override { return staysHidden; }
    ProgressSink* GetProgressSink() override { return sink; }
    void Show(bool show) override;
    void Enable(bool enable) override;
    bool MakeDefault(bool takeFocus) override;
    void Animate(bool forward) override;
    void OnMappedEvent(const Event& event) override;
    void NoteControlEvent(const std::wstring& eventName) override;

    // WS_VISIBLE of the own window (the host window itself may be hidden).
    bool HasVisibleStyle() const;
    std::wstring ReadWindowText() const;

    MappingTestRecord record;
    ProgressSink* sink = nullptr;
    bool staysHidden = false;
    std::vector<std::wstring> calls;
};

// A plain top-level window of the window layer.
class MappingTestHost : public WindowBase {
public:
    // A bordered popup shown at (40, 40), 360 x 240, without activation.
    HWND CreateShown(const wchar_t* title);
    ~MappingTestHost() override;
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return false;
    }
};

// Dispatches what is waiting in the calling thread's queue.
void PumpMessages();
// What the screen shows of the window's client area, as
// <build>\screenshots\<name>.png; the path written, empty on failure.
std::wstring SaveWindowShot(HWND window, const std::wstring& name);
