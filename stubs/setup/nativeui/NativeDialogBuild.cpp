// The build of a dialog's controls and the ControlHost operations.
#include "stubs/setup/nativeui/NativeDialog.h"

#include "stubs/setup/nativeui/CollapsibleGroups.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogFrame.h"
#include "stubs/setup/nativeui/GlassHost.h"
#include "stubs/setup/nativeui/NativeControl.h"

namespace {

constexpr int32_t kControlVisible = 0x1;

// A window's own WS_VISIBLE: while the dialog does not redraw (WM_SETREDRAW
// FALSE clears the dialog's WS_VISIBLE), IsWindowVisible answers false for
// every child.
bool HasOwnVisibleStyle(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

bool AnswersButton(HWND window) { return (SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0; }

// Compares the class name without regard to case. The 16-character buffer cuts longer names short,
// but a cut name still has 15 characters and cannot equal "Button"; when the query fails the name
// stays empty and the answer is false.
bool IsButtonWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpiW(name, L"Button") == 0;
}

// No redrawing and the brush cache on hold for the build; both given back
// on every way out, a control that throws included.
class BuildScope {
public:
    BuildScope(HWND window, BackgroundBrushCache& brushes) : window_(window), brushes_(brushes) {
        SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
        brushes_.BeginBuilding();
    }
    ~BuildScope() {
        brushes_.EndBuilding();
        SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        // Turning redraw back on repaints nothing by itself, so the window, its frame and its
        // children are all invalidated here.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
    // A copy would end the build twice and switch redrawing back on too early.
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    HWND window_;
    BackgroundBrushCache& brushes_;
};

}  // namespace

// Rebuilds every control from record_: the old controls go first, then the rows are read, the new
// controls are made depth first, and only then are they linked, shown, subscribed and given focus.
// Does nothing without a window.
void NativeDialog::BuildControls() {
    HWND window = GetHwnd();
    if (!window)
        return;
    BuildScope scope(window, brushes_);

    if (groups_)
        groups_->Clear();
    // Unsubscribing comes before destruction, while all the old controls still exist. Both come
    // before reader_ loads again, because the old controls hold pointers to its records.
    ReleaseControls();
    DestroyControls();

    RECT reference = {0, 0, record_.GetWidth(), record_.GetHeight()};
    GlassHost glass(dbSupport_, reference, !spawned_);
    reader_->Load(record_, &glass);

    std::vector<ControlRecord*> topLevel;
    reader_->FindChildren(topLevel, nullptr);
    // Each parent is followed at once by its whole subtree, so controls_ lists a parent before its
    // children and those before the next top-level control.
    for (ControlRecord* record : topLevel) {
        if (NativeControl* control = CreateControl(record, nullptr))
            CreateChildren(control);
    }

    // Z order: the controls that are no tab stops go below every tab stop,
    // keeping their creation order.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        if (!(*it)->IsTabStop())
            (*it)->SendToBottom();
    }
    // Links the controls into a ring that ElectDefault walks: with three controls the links are 0
    // to 1, 1 to 2 and 2 to 0, and a single control points to itself. The modulo is never reached
    // with an empty list.
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i]->SetNext(controls_[(i + 1) % controls_.size()].get());
    // Showing must come before GiveFocus, which takes the first control only when its WS_VISIBLE
    // bit is set.
    for (const auto& control : controls_) {
        if (!control->StaysHidden() && (control->GetAttributes() & kControlVisible))
            control->Show(true);
    }
    for (const auto& control : controls_)
        control->SubscribeEvents();
    accelerators_.Build();

    tooltips_.Clear();
    for (const auto& control : controls_) {
        // A control whose tooltip is empty at this moment gets no entry. The entry stores the
        // window rather than the text, which GetTooltipText looks up when asked.
        if (control->HasTooltip() && control->GetWindow() && !control->GetTooltip().empty())
            tooltips_.AddEntry(control->GetWindow());
    }
    tooltips_.Create(window, [this](size_t index) { return GetTooltipText(index); });

    if (groups_) {
        std::vector<NativeControl*> list;
        list.reserve(controls_.size());
        for (const auto& control : controls_)
            list.push_back(control.get());
        groups_->Setup(list);
    }

    bool defaultGetsFocus = true;
    GiveFocus(defaultGetsFocus);
    if (defaultControl_)
        ElectDefault(defaultControl_, defaultGetsFocus);
}

// Tries the first control, then the next tab stop, and passes over anything that answers as a
// button. If the first is a button and the next an edit field, the edit field gets the focus; if
// both are buttons, defaultGetsFocus stays true and ElectDefault lets the default control take it.
void NativeDialog::GiveFocus(bool& defaultGetsFocus) {
    defaultGetsFocus = true;
    if (controls_.empty())
        return;
    HWND first = controls_.front()->GetWindow();
    if (!first)
        return;
    const LONG style = GetWindowLongW(first, GWL_STYLE);
    if (HasOwnVisibleStyle(first) && IsWindowEnabled(first) && (style & WS_TABSTOP) && !AnswersButton(first)) {
        SetFocus(first);
        defaultGetsFocus = false;
        return;
    }
    // The search wraps around and can return the starting window when there is no other tab stop,
    // hence the comparison with first.
    HWND next = GetNextDlgTabItem(GetHwnd(), first, FALSE);
    if (next && next != first && !AnswersButton(next)) {
        SetFocus(next);
        defaultGetsFocus = false;
    }
}

// Walks the ring until a control accepts the default role, giving up after one full round.
// Starting at control 1 of three, it asks 1, 2 and 0. start must not be null.
void NativeDialog::ElectDefault(NativeControl* start, bool takeFocus) {
    NativeControl* control = start;
    do {
        if (control->MakeDefault(takeFocus))
            return;
        control = control->GetNext();
    } while (control && control != start);
}

NativeControl* NativeDialog::CreateControl(ControlRecord* record, NativeControl* parent) {
    if (!record)
        return nullptr;
    std::unique_ptr<NativeControl> made = ControlFactory::CreateControl(record, this, parent, creators_);
    if (!made)
        return nullptr;
    // The raw pointer stays valid after the move and when controls_ grows, since the vector moves
    // only the owning pointers.
    NativeControl* control = made.get();
    control->SetRecord(record);
    // In the list before Create, so that a throwing Create leaves nothing
    // unowned behind.
    controls_.push_back(std::move(made));
    control->Create();
    control->Init();

    HWND window = control->GetWindow();
    // PreTranslateMessage repaints the windows collected here when a key turns on the keyboard
    // cues on Windows XP.
    if (window && control->UsesTextStyleColor() && IsButtonWindow(window)) {
        const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
        if ((type & 9) == 9 || (type & 3) == 3)  // automatic radio button, automatic check box
            checkBoxes_.push_back(window);
    }
    // Children pass through here too, so the Cancel and default controls may sit at any depth.
    // Without a match the pointers stay null; if several records match, the last one made wins.
    if (record->GetName() == record_.GetControlCancel())
        cancelControl_ = control;
    if (record->GetName() == record_.GetControlDefault())
        defaultControl_ = control;
    if (window && control->IsBackgroundSource())
        brushes_.Add(window);
    return control;
}

// A control's own child records take precedence. Only when it supplies none are the tables
// searched for rows under its record, the main reader first and then those added by
// AddTableReader.
void NativeDialog::CreateChildren(NativeControl* control) {
    std::vector<ControlRecord*> records;
    control->GetChildRecords(records);
    if (records.empty() && control->GetRecord()) {
        reader_->FindChildren(records, control->GetRecord());
        for (const auto& reader : extraReaders_)
            reader->FindChildren(records, control->GetRecord());
    }
    for (ControlRecord* record : records) {
        if (NativeControl* child = CreateControl(record, control)) {
            control->AddChild(child);
            CreateChildren(child);
        }
    }
}

void NativeDialog::ReleaseControls() {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        (*it)->UnsubscribeEvents();
    accelerators_.Release();
}

// The raw pointers and window handles are dropped before the controls they refer to. Controls are
// popped from the back, so children die before their parents, and the extra readers go last
// because controls may still refer to their records.
void NativeDialog::DestroyControls() {
    cancelControl_ = nullptr;
    defaultControl_ = nullptr;
    brushes_.Clear();
    checkBoxes_.clear();
    tooltips_.Clear();
    while (!controls_.empty())
        controls_.pop_back();
    extraReaders_.clear();
}

void NativeDialog::DisableControls() {
    for (const auto& control : controls_) {
        if (control->CanDisable())
            control->Enable(false);
    }
}

NativeControl* NativeDialog::FindControlByWindow(HWND window) const {
    // Without this check a null window would match the first control that has no window.
    if (!window)
        return nullptr;
    for (const auto& control : controls_) {
        if (control->GetWindow() == window)
            return control.get();
    }
    return nullptr;
}

std::wstring NativeDialog::GetTooltipText(size_t index) {
    NativeControl* control = FindControlByWindow(tooltips_.GetEntryWindow(index));
    return control ? control->GetTooltip() : std::wstring();
}

// Registers the window as a background and redraws the visible transparent controls lying wholly
// inside it. For an area from 0 to 100, a control from 10 to 50 equals its intersection and is
// redrawn; one from 90 to 120 is cut to 90 to 100 and is left alone.
void NativeDialog::AddBackgroundWindow(NativeControl* control) {
    HWND background = control ? control->GetWindow() : nullptr;
    if (!background)
        return;
    brushes_.Add(background);
    RECT area = {};
    GetWindowRect(background, &area);
    for (const auto& other : controls_) {
        HWND window = other->GetWindow();
        if (!window || window == background || !other->IsTransparent() || !other->IsVisible())
            continue;
        RECT own = {};
        GetWindowRect(window, &own);
        RECT inside = {};
        IntersectRect(&inside, &own, &area);
        if (EqualRect(&inside, &own))
            other->Redraw();
    }
}

void NativeDialog::SetCaptionElement(VisualElement* element) { frame_->SetCaptionElement(element); }

bool NativeDialog::AddAccelerator(BYTE fVirt, WORD key, WORD commandId, HWND window) {
    return accelerators_.Add(fVirt, key, commandId, window);
}

// The dialog keeps ownership. The pointer survives further calls but dies with the next
// DestroyControls, so it must not be kept across a rebuild.
ControlTableReader* NativeDialog::AddTableReader() {
    extraReaders_.push_back(std::make_unique<ControlTableReader>(dbSupport_));
    return extraReaders_.back().get();
}

void NativeDialog::ShowBalloonTip(NativeControl* control, const std::wstring& title, const std::wstring& text,
                                  int icon) {
    if (control)
        tooltips_.ShowBalloon(GetHwnd(), control->GetWindow(), title, text, icon);
}
