#pragma once
// The "DirectUIHost" control: one element-host window (title "DirectUIHost")
// in which the image-drawn controls it adopts draw their elements. The
// control's window and the host's are one window. A host spanning the
// dialog's width from its top left corner on a TW_EXTEND_GLASS dialog also
// carries the glass-extender element. UI thread only.
#include "stubs/setup/controls/generic/ElementHostOwner.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/ImageHolder.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <vector>

class DirectUIHostControl : public NativeControl, public ElementHostOwner {
public:
    DirectUIHostControl(ControlHost* host, NativeControl* parent);
    // Disables the window when it still exists, clears the extender images,
    // then destroys the host window.
    ~DirectUIHostControl() override;

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN through the attribute
    // adjustment, hidden, at the scaled rectangle (mapped to the dialog when
    // there is a parent control), a child of the dialog window.
    void Create() override;
    // True while none of its elements is visible.
    bool StaysHidden() override;
    bool IsTransparent() override { return true; }
    void AddChild(NativeControl* child) override;

    ElementHost* GetElementHost() override { return &elementHost_; }
    void RunOnHostThread(const std::function<void()>& work) override;
    // The sent message of RunOnHostThread (lParam the work); then the base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    const std::vector<NativeControl*>& GetChildren() const { return children_; }
    ImageHolder& GetImageHolder() { return images_; }

    // Whether a host of that rectangle (dialog client pixels) carries the
    // glass extender: the property is set and the rectangle starts at (0, 0)
    // and is exactly as wide as the dialog's client area.
    static bool IsGlassExtender(bool extendGlassSet, const RECT& rect, int dialogClientWidth);

private:
    ElementHost elementHost_;
    std::vector<NativeControl*> children_;
    ImageHolder images_;
};
