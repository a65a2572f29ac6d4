#pragma once
// The collapsible sections of one dialog: group boxes whose control
// conditions expand or collapse them. Controls reach it through
// ControlHost::GetCollapsibleGroups. Properties, read when built:
// TW_COLLAPSIBLE_GROUP_ANIMATE 1 animates the toggles (10 frames at 35 per
// second on the given timer), TW_COLLAPSIBLE_GROUP_ADJUST_HOST 1 lets the
// dialog window grow and shrink with them; without it the wizard buttons
// ("Next", "Back", "Cancel", "Install", "Finish") keep their place. UI thread
// only.
#include "stubs/setup/nativeui/CollapsibleSection.h"
#include "stubs/setup/nativeui/FrameAnimation.h"
#include <windows.h>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CollapsibleSectionPainter;
class MsiDbSupport;
class NativeControl;

class CollapsibleGroups : private CollapsibleSectionHost, private FrameAnimationListener {
public:
    // One control as Setup takes it.
    struct Control {
        std::wstring name;
        HWND window;
        bool collapsible;
        CollapsibleSectionPainter* painter;  // may be null
    };

    // timer runs the animation (the dialog's frame); it may be null when
    // animation is off. dbSupport is read here only.
    CollapsibleGroups(MsiDbSupport* dbSupport, HWND dialog, FrameAnimationTimer* timer);
    virtual ~CollapsibleGroups();
    CollapsibleGroups(const CollapsibleGroups&) = delete;
    CollapsibleGroups& operator=(const CollapsibleGroups&) = delete;

    // Builds the sections once the controls exist (controls in creation
    // order, walked from the last; of a repeated name the last control
    // keeps the section).
    void Setup(const std::vector<Control>& controls);
    // The same from the dialog's controls (no painters yet).
    void Setup(const std::vector<NativeControl*>& controls);
    // Destroys every section.
    void Clear();

    // Operations of the controls; a name without a section does nothing
    // (IsExpanded answers false).
    virtual void SetExpanded(const std::wstring& name, bool expand);
    virtual void SetVisible(const std::wstring& name, bool visible);
    virtual bool IsExpanded(const std::wstring& name);

    bool Animates() const { return animate_; }
    CollapsibleSection* FindSection(const std::wstring& name) const;
    FrameAnimation& GetFrameAnimation() { return animation_; }

private:
    bool OnToggle(CollapsibleSection* section, bool expanding, int change) override;
    int GetMovePolicy(HWND window) override;
    void InvalidateDialogRect(const RECT& rect) override;
    FrameAnimation* GetAnimation() override { return animate_ ? &animation_ : nullptr; }
    bool AdjustsHost() override { return adjustHost_; }
    void OnStart(FrameAnimation* animation) override;
    void OnFrame(FrameAnimation* animation) override;
    void OnStop(FrameAnimation* animation, bool interrupted) override;

    HWND dialog_;
    bool animate_;
    bool adjustHost_;
    FrameAnimation animation_;
    std::unordered_map<std::wstring, std::unique_ptr<CollapsibleSection>> sections_;
    std::set<HWND> fixed_;
    CollapsibleSection* animating_ = nullptr;
    bool expanding_ = false;
    int change_ = 0;
    int open_ = 0;
};
