#pragma once
// The layout step of a dialog's control reader (and of a tab host's pages)
// that gathers the image-drawn controls into DirectUIHost controls named
// "HOST_0", "HOST_1", ... and, on a glass dialog (TW_EXTEND_GLASS), turns
// the texts and icons on the glass band into their glass kinds and makes one
// host cover the band. Pure: it only rewrites records. One object per
// rewriting, on the UI thread.
#include "stubs/setup/nativeui/ControlLayoutHook.h"
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

class MsiDbSupport;

class GlassHost : public ControlLayoutHook {
public:
    // reference: (0, 0, Width, Height) of the dialog, or a tab host's own
    // rectangle, in installer units. glass: true only for a dialog that is
    // not modal. dbSupport is not owned and may be null (no glass, no
    // image-drawn group boxes).
    GlassHost(MsiDbSupport* dbSupport, const RECT& reference, bool glass);

    // Rewrites the chain in place: glass kinds, members' Parent, and one
    // made-up host record (handed over in added) inserted before each
    // group's first member; "HOST_GLASS" at the front when the band is not
    // empty and no group formed. True when a record was inserted; false for
    // an empty chain.
    bool Transform(std::vector<ControlRecord*>& chain, std::vector<std::unique_ptr<ControlRecord>>& added) override;

    // The glass band in installer units: (0, 0, reference width, n) for
    // TW_EXTEND_GLASS n > 0, the whole reference size for -1; empty without
    // the glass flag or for any other value (not a number included).
    RECT GetGlassRect() const;
    // True for a type marked for an own host ("ImageButton",
    // "ImageCheckBox") unless it lies wholly inside the glass band.
    bool NeedsOwnHost(const ControlRecord& record) const;
    // A visible, enabled "DirectUIHost" record of that name over rect.
    static std::unique_ptr<ControlRecord> MakeHostRecord(const std::wstring& dialog, const std::wstring& name,
                                                         const RECT& rect);

private:
    struct Group {
        std::vector<ControlRecord*> members;
        bool hasOwnHostMember = false;
    };

    void ApplyGlassKinds(std::vector<ControlRecord*>& chain) const;
    std::vector<Group> FormGroups(const std::vector<ControlRecord*>& chain) const;
    RECT HostRectOf(const Group& group) const;

    MsiDbSupport* dbSupport_;
    RECT reference_;
    bool glass_;
    std::wstring dialog_;
    std::vector<RECT> hostRects_;
    size_t topmost_ = 0;
    // The glass band, read when made and again by Transform.
    RECT band_ = {};
};
