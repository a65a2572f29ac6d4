/*
 * Carries a push button from its window's creation to its click. Create makes a window without
 * text, Init adds what the attributes ask for, and SubscribeEvents ties its visibility to the path
 * selection when one of its rows needs that. A click, by hand or through Click, comes back as a
 * reflected BN_CLICKED and ends in OnClicked, which starts the publisher. MakeDefault gives this
 * button the default look and has the other controls drop theirs through RemoveDefault.
 */
#include "stubs/setup/controls/PushButtonControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/ResetDefaultButtons.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <vector>

namespace {

constexpr int32_t kAttributeBitmap = 0x40000;
constexpr int32_t kAttributeIcon = 0x80000;
constexpr int32_t kAttributeIconSizes = 0x600000;
constexpr int32_t kAttributeElevationShield = 0x800000;

constexpr DWORD kPushButtonStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP | BS_MULTILINE | BS_PUSHBUTTON;
// Pins the combined value, so a change to the flags above stops the build.
static_assert(kPushButtonStyle == 0x46032000, "push button style");

}  // namespace

PushButtonControl::PushButtonControl(ControlHost* host, NativeControl* parent) : GenericButtonControl(host, parent) {}

void PushButtonControl::Create() {
    DWORD style = kPushButtonStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window becomes a child of the dialog even when the control has a parent control, so the
    // rectangle must be brought into dialog coordinates before creation.
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

void PushButtonControl::Init() {
    GenericButtonControl::Init();
    // A local copy: the size bits dropped below reach the image call only, and GetAttributes still
    // answers with the full value. For example, 0x680000 becomes 0x80000 here away from 96 dpi.
    int32_t attributes = GetAttributes();
    if (HasImage()) {
        const std::wstring& name = textStyle_.GetImageName();
        // An empty name stays an empty path, so the prefix is never put before nothing.
        const std::wstring path =
            name.empty() ? std::wstring() : PathUtil::AddLongPathPrefix(GetBinaryFilePath(name));
        // Away from 96 dpi no fixed icon size applies: the icon fits the window.
        if (GetNativeUiSeams().screenDpi() != 96)
            attributes &= ~kAttributeIconSizes;
        SetButtonImage(path, attributes);
    }
    if (attributes & kAttributeElevationShield) {
        EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
        // The question is published only for a button that has the shield attribute, and a missing
        // dispatcher counts as no.
        if (dispatcher && dispatcher->Publish(Event(EventIds::TwIsElevationReq)))
            SetElevationShield(GetHwnd());
    }
}

void PushButtonControl::SubscribeEvents() {
    GenericButtonControl::SubscribeEvents();
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    if (!record_ || !dispatcher)
        return;
    EventPublisher publisher(GetDbSupport(), dispatcher);
    publisher.LoadRows(record_->GetDialog(), record_->GetName());
    for (const ControlEventEntry& entry : publisher.GetEntries()) {
        if (entry.event.Id != EventIds::SelectionBrowse)
            continue;
        EventSubscriber* handler =
            selectionBrowsePairs_.Adopt(CreateAttributeHandler(EventIds::SelectionPathOn, L"Visible", this));
        std::vector<EventId> ids;
        // One handler serves all the derived ids. When there are none, SelectionPathOn itself is
        // the single id, so the loop below always subscribes something.
        if (!dispatcher->GetDerivedEvents(EventIds::SelectionPathOn, ids) || ids.empty())
            ids.assign(1, EventIds::SelectionPathOn);
        for (EventId id : ids)
            selectionBrowsePairs_.Subscribe(dispatcher, id, handler);
        break;
    }
}

void PushButtonControl::UnsubscribeEvents() {
    GenericButtonControl::UnsubscribeEvents();
    UnsubscribeControl(selectionBrowsePairs_);
}

// HasText and HasImage are exact opposites: either image bit, such as 0x40000 alone, turns the
// text off.
bool PushButtonControl::HasText() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) == 0; }

bool PushButtonControl::HasImage() { return (GetAttributes() & (kAttributeBitmap | kAttributeIcon)) != 0; }

bool PushButtonControl::MakeDefault(bool takeFocus) {
    // Leaves before anything has changed, so a refused button does not cost the present default
    // its look.
    if (!GetHwnd() || !IsEnabled())
        return false;
    SetButtonType(BS_DEFPUSHBUTTON);
    // The dialog answers DM_SETDEFID itself; the look above does not depend
    // on it (the window has no identifier).
    if (HWND dialog = GetDialogWindow())
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(GetHwnd())), 0);
    ResetDefaultButtons(this);
    if (takeFocus)
        SetFocus(GetHwnd());
    else
        RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return true;
}

void PushButtonControl::RemoveDefault() {
    if (!GetHwnd())
        return;
    if (GetButtonType() == BS_DEFPUSHBUTTON)
        SetButtonType(BS_PUSHBUTTON);
    RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// BM_CLICK makes the button notify its parent with BN_CLICKED, so a click from code takes the same
// way through ProcessWindowMessage as one by mouse.
void PushButtonControl::Click() {
    if (GetHwnd())
        SendMessageW(GetHwnd(), BM_CLICK, 0, 0);
}

bool PushButtonControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        result = 0;
        return true;
    }
    return GenericButtonControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

// Called from the window procedure: exceptions are caught here so that none unwinds through the
// system's message dispatch.
void PushButtonControl::OnClicked() {
    try {
        if (!record_ || !host_)
            return;
        EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
        // Refused while a run of the same dialog goes on: the click does nothing.
        publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
    }
    TW_CATCH_AND_PRESENT(GetDialogWindow())
}
