/*
 * Supplies three control classes for test dialogs, each over a plain system window.
 * LookupFlowCreator maps a control class to a Make function, which constructs the control for its
 * host; the window appears only with the later Create. A click on the button comes back to it as a
 * reflected message and leads through Click into an EventPublisher run for the button's dialog and
 * name.
 */
#include "tests/support/nativeui/TestFlowControls.h"

#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"

namespace flow_test {

TestPushButton::TestPushButton(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}

void TestPushButton::Create() {
    CreateSystemWindow(L"BUTTON", GetText().c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0);
}

void TestPushButton::Click() {
    // Without a record or a host nothing is published and neither counter moves.
    if (!record_ || !host_)
        return;
    EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
    if (publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName()))
        ++accepted;
    else
        ++refused;
}

bool TestPushButton::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    // Only click notices are taken; other reflected commands go on to the base class.
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        Click();
        result = 0;
        return true;
    }
    return NativeControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

TestSaveEdit::TestSaveEdit(ControlHost* host, NativeControl* parent) : EditControlBase(host, parent) {
    SetLineBreakFlag(true);
}

void TestSaveEdit::Create() { CreateSystemWindow(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE); }

TestStaticText::TestStaticText(ControlHost* host, NativeControl* parent) : StaticControlBase(host, parent) {}

void TestStaticText::Create() { CreateSystemWindow(L"STATIC", GetText().c_str(), SS_LEFT, 0); }

namespace {

// One function per control class, with the signature the lookup returns.
template <class Control>
std::unique_ptr<NativeControl> Make(const ControlCreation& creation) {
    return std::make_unique<Control>(creation.host, creation.parent);
}

}  // namespace

ControlCreator LookupFlowCreator(ControlClass controlClass) {
    switch (controlClass) {
    case ControlClass::PushButtonControl: return &Make<TestPushButton>;
    case ControlClass::EditControl: return &Make<TestSaveEdit>;
    case ControlClass::TextControl: return &Make<TestStaticText>;
    default: return nullptr;
    }
}

}  // namespace flow_test
