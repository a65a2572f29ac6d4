#pragma once
// One collapsible group box of a dialog: it subclasses the group box's window
// (the section's address rides in the subclass reference data, never in the
// window's user data, which packages and other sections may use), collects the
// dialog's windows by their rectangles and folds or unfolds them. The members
// it hides carry a window property naming the section, so a member hidden by
// anyone else stays hidden when the section opens, and nested sections keep
// their own marks. UI thread only.
#include "platform/core/GdiHolders.h"
#include "platform/ui/WindowBase.h"
#include <windows.h>
#include <vector>

class CollapsibleSection;
class CollapsibleSectionPainter;
class FrameAnimation;

// What a section needs of its manager.
class CollapsibleSectionHost {
public:
    // A toggle is asked for; false when it must be ignored (another section
    // animates). change is the signed height change (negative collapsing).
    virtual bool OnToggle(CollapsibleSection* section, bool expanding, int change) = 0;
    // The move policy of a window below a section.
    virtual int GetMovePolicy(HWND window) = 0;
    // Invalidates a rectangle of the dialog (dialog client coordinates).
    virtual void InvalidateDialogRect(const RECT& rect) = 0;
    // The shared animation, or null when animation is off.
    virtual FrameAnimation* GetAnimation() = 0;
    // The dialog window follows the sections' height changes.
    virtual bool AdjustsHost() = 0;

protected:
    ~CollapsibleSectionHost() = default;
};

class CollapsibleSection : public WindowBase {
public:
    // Move policies of the move list.
    static constexpr int kMove = 0;
    static constexpr int kStretch = 3;
    static constexpr int kKeep = 4;

    // Subclasses window (a child of the dialog). painter may be null; it and
    // host must outlive the section.
    CollapsibleSection(CollapsibleSectionHost* host, HWND window, CollapsibleSectionPainter* painter);
    // Gives the window back and removes the marks this section left.
    ~CollapsibleSection() override;

    HWND GetWindow() const { return window_; }
    // Hides the group box for good (the header is then its painter's
    // business): shows of the section leave it hidden.
    void HideAtSetup();
    // Classifies the dialog's other child windows by their rectangles:
    // containing the section: stretched; inside it: members; at or below its
    // bottom: moved by the host's policy (the smallest gap noted); others are
    // left alone.
    void CollectWindows();

    bool IsExpanded() const { return expanded_; }
    bool IsVisible() const { return visible_; }
    // Folds or unfolds; nothing when the state is already that or the host
    // refuses (animated through the host's animation when it has one).
    void SetExpanded(bool expand);
    // Shows or hides the group box and its members, moving the windows below
    // by the height it occupies (plus the gap to them).
    void SetVisible(bool visible);

    // The animation's hooks (called by the manager).
    void BeginAnimation(bool expanding);
    // One frame: open is the part of the change now open (0 .. |change|).
    void ApplyAnimationOffset(int open);
    void EndAnimation();

    // Moves the move list by d (policies above); the dialog follows when the
    // host adjusts it.
    void MoveWindows(int d);

    // Marked as hidden by section, or null.
    static CollapsibleSection* HiddenBy(HWND window);
    // Read by the tests: what the classification found.
    const std::vector<HWND>& GetMembers() const { return members_; }
    int GetPolicy(HWND window) const;  // -1 when not in the move list
    int GetGap() const { return gap_; }
    // The snapshot is being shown (animation running).
    bool IsAnimating() const { return snapshot_.Get() != nullptr; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct Mover {
        HWND window;
        int policy;
    };

    RECT GetRectInDialog(HWND window) const;
    int GetHeaderHeight() const;
    int GetExpandedHeight() const;
    void ResizeSelf(int height);
    void HideMembers();
    void ShowMembers();
    void ResizeHost(int d);
    void CaptureSnapshot();
    void PaintAnimation(HDC dc);
    void TellPainter();

    CollapsibleSectionHost* host_;
    HWND window_;
    HWND parent_;
    CollapsibleSectionPainter* painter_;
    bool expanded_ = true;
    bool visible_ = true;
    bool hiddenAtSetup_ = false;
    std::vector<HWND> members_;
    std::vector<Mover> moves_;
    int gap_ = -1;
    int expandedHeight_ = 0;  // 0 until collapsed once: the client height
    int change_ = 0;          // of the toggle in progress
    int open_ = 0;            // during animation
    ScopedBitmap snapshot_;
};
