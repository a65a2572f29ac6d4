/*
 * Keeps the collapsible sections of one dialog by name and lets at most one of them animate at a
 * time. Setup builds the sections first and has them sort the dialog's windows afterwards;
 * SetExpanded and SetVisible then look a section up and pass the request on. A toggle comes back
 * through OnToggle, which notes the section in animating_ when animation is on, and the
 * FrameAnimation then drives that section through OnStart, OnFrame and OnStop. Until OnStop or
 * Clear resets animating_, further toggles are refused.
 */
#include "stubs/setup/nativeui/CollapsibleGroups.h"

#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"

#include <cstdlib>
#include <cwchar>

namespace {

// wcstol stops at the first character that is no digit, so "1" and "01" both count as one; an
// empty value reads as 0 and gives false.
bool PropertyIsOne(MsiDbSupport* dbSupport, const wchar_t* name) {
    if (!dbSupport)
        return false;
    const std::wstring value = dbSupport->GetProperty(name);
    return std::wcstol(value.c_str(), nullptr, 10) == 1;
}

bool IsWizardButton(const std::wstring& name) {
    for (const wchar_t* button : {L"Next", L"Back", L"Cancel", L"Install", L"Finish"}) {
        if (name == button)
            return true;
    }
    return false;
}

}  // namespace

CollapsibleGroups::CollapsibleGroups(MsiDbSupport* dbSupport, HWND dialog, FrameAnimationTimer* timer)
    : dialog_(dialog),
      animate_(PropertyIsOne(dbSupport, L"TW_COLLAPSIBLE_GROUP_ANIMATE")),
      adjustHost_(PropertyIsOne(dbSupport, L"TW_COLLAPSIBLE_GROUP_ADJUST_HOST")),
      animation_(FrameAnimation::kDefaultFrameRate, 10, false, timer, this) {}

CollapsibleGroups::~CollapsibleGroups() {
    Clear();
}

void CollapsibleGroups::Setup(const std::vector<Control>& controls) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (!it->window)
            continue;
        // Filled from all controls with a window, collapsible or not. When the dialog resizes,
        // fixed_ stays empty and GetMovePolicy answers kMove for every window.
        if (!adjustHost_ && IsWizardButton(it->name))
            fixed_.insert(it->window);
        // The name is tested before a section is made, because the constructor already subclasses
        // the window.
        if (!it->collapsible || sections_.count(it->name) != 0)
            continue;
        // The host base is private, so the conversion has to happen here; inside make_unique it
        // would not compile.
        auto section = std::make_unique<CollapsibleSection>(static_cast<CollapsibleSectionHost*>(this), it->window, it->painter);
        if (!animate_)
            section->HideAtSetup();
        sections_.emplace(it->name, std::move(section));
    }
    // A second pass, because CollectWindows asks GetMovePolicy: fixed_ must be complete, or a
    // button met later in the walk would be moved.
    for (auto& entry : sections_)
        entry.second->CollectWindows();
}

void CollapsibleGroups::Setup(const std::vector<NativeControl*>& controls) {
    std::vector<Control> list;
    for (NativeControl* control : controls) {
        if (!control)
            continue;
        const ControlRecord* record = control->GetRecord();
        list.push_back({record ? record->GetName() : std::wstring(), control->GetWindow(), control->IsCollapsible(),
                        nullptr});
    }
    Setup(list);
}

void CollapsibleGroups::Clear() {
    if (animating_)
        animation_.Stop();  // the section ends its animation before it goes
    animating_ = nullptr;
    sections_.clear();
    fixed_.clear();
}

CollapsibleSection* CollapsibleGroups::FindSection(const std::wstring& name) const {
    auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : it->second.get();
}

void CollapsibleGroups::SetExpanded(const std::wstring& name, bool expand) {
    if (CollapsibleSection* section = FindSection(name))
        section->SetExpanded(expand);
}

void CollapsibleGroups::SetVisible(const std::wstring& name, bool visible) {
    if (CollapsibleSection* section = FindSection(name))
        section->SetVisible(visible);
}

bool CollapsibleGroups::IsExpanded(const std::wstring& name) {
    CollapsibleSection* section = FindSection(name);
    return section && section->IsExpanded();
}

bool CollapsibleGroups::OnToggle(CollapsibleSection* section, bool expanding, int change) {
    if (animating_)
        return false;
    if (animate_) {
        animating_ = section;
        expanding_ = expanding;
        // Only the size is kept. The direction comes from playing the frames forward or backward.
        change_ = change < 0 ? -change : change;
    }
    return true;
}

int CollapsibleGroups::GetMovePolicy(HWND window) {
    return fixed_.count(window) != 0 ? CollapsibleSection::kKeep : CollapsibleSection::kMove;
}

void CollapsibleGroups::InvalidateDialogRect(const RECT& rect) {
    UINT flags = RDW_INVALIDATE | RDW_ALLCHILDREN;
    if (!animate_)
        flags |= RDW_ERASE;
    RedrawWindow(dialog_, &rect, nullptr, flags);
}

void CollapsibleGroups::OnStart(FrameAnimation*) {
    if (animating_)
        animating_->BeginAnimation(expanding_);
}

void CollapsibleGroups::OnFrame(FrameAnimation* animation) {
    // Multiplied before dividing, to keep the integer result exact: with change_ 120 and a last
    // frame of 8, frame 3 gives 360 / 8 = 45 pixels open, and the last frame gives the full 120.
    if (animating_)
        animating_->ApplyAnimationOffset(change_ * animation->GetCurrentFrame() / animation->GetLastFrame());
}

void CollapsibleGroups::OnStop(FrameAnimation*, bool) {
    CollapsibleSection* section = animating_;
    // Cleared before EndAnimation, which tells the painter: a toggle asked for from there is then
    // not refused by OnToggle.
    animating_ = nullptr;
    if (section)
        section->EndAnimation();
}
