#pragma once
// Tiny controls for the click-flow test, over system windows, and the
// creator lookup that lets the control factory build them: a push button
// whose click starts its ControlEvent rows as a real button does, an edit
// that saves its text only when the dialog asks (TwDdxSave), and a static
// text.
#include "stubs/setup/nativeui/ControlCreators.h"
#include "stubs/setup/nativeui/EditControlBase.h"
#include "stubs/setup/nativeui/StaticControlBase.h"
#include <windows.h>
#include <atomic>

namespace flow_test {

// BUTTON; a click (BN_CLICKED, reflected by the dialog window) starts the
// control's rows with EventPublisher::StartPublishingWithSave on the UI
// thread and counts whether the run was accepted.
class TestPushButton : public NativeControl {
public:
    TestPushButton(ControlHost* host, NativeControl* parent);

    void Create() override;
    void Click() override;
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
};

// EDIT; typing changes only the window: the text reaches the property when
// the dialog's controls are told to save (DdxSave on TwDdxSave).
class TestSaveEdit : public EditControlBase {
public:
    TestSaveEdit(ControlHost* host, NativeControl* parent);
    void Create() override;
};

// STATIC with the record's text.
class TestStaticText : public StaticControlBase {
public:
    TestStaticText(ControlHost* host, NativeControl* parent);
    void Create() override;
};

// For ControlFactory::CreateControl: "PushButton", "Edit" and "Text" rows
// get the classes above; every other class has no creator.
ControlCreator LookupFlowCreator(ControlClass controlClass);

}  // namespace flow_test
