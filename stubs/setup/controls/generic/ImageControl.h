#pragma once
// The base of the image-drawn controls: no window of their own, one visual
// element drawn by the element host of the parent control (a DirectUI host).
// The control interface acts on the element; showing or hiding it shows the
// host window while any of its elements is visible. UI thread only.
#include "stubs/setup/nativeui/NativeControl.h"
#include <functional>
#include <memory>

class ElementHost;
class ElementHostOwner;
class VisualElement;

class ImageControl : public NativeControl {
public:
    ImageControl(ControlHost* host, NativeControl* parent);
    // Takes the element out of its host (when the host is still there) and
    // deletes it.
    ~ImageControl() override;

    // Null: no window of its own.
    HWND GetWindow() override;
    // The host's window, or null without a host.
    HWND GetDisplayWindow() override;
    // The base, then a non-empty TW_COLOR_DISABLED_TEXT (decimal COLORREF)
    // becomes the element's disabled-text colour.
    void Init() override;
    void SetText(const std::wstring& text) override;
    bool IsTabStop() override { return false; }
    void Enable(bool enable) override;
    // The element's visibility, then the host's window follows its elements.
    void Show(bool show) override;
    // The element's answers; false without an element.
    bool IsVisible() override;
    bool IsEnabled() override;
    void Redraw() override;

    ElementHost* GetElementHost() const { return elementHost_; }
    VisualElement* GetElement() const { return element_.get(); }

protected:
    // The first step of a leaf's Create: the parent's element host and the
    // record's scaled rectangle in the host window's coordinates. False
    // without a host (the control then stays without an element).
    bool PrepareElement(RECT& rect);
    // Attaches the element to the host (Visible 0x1, Enabled 0x2 of the
    // attributes unless given) and keeps it.
    void AttachElement(std::unique_ptr<VisualElement> element, const RECT& rect);
    void AttachElement(std::unique_ptr<VisualElement> element, const RECT& rect, bool visible, bool enabled);
    // The work on the host window's thread (see ElementHostOwner); nothing
    // without a host.
    void RunOnHostThread(const std::function<void()>& work);

private:
    ElementHostOwner* owner_ = nullptr;
    ElementHost* elementHost_ = nullptr;
    std::unique_ptr<VisualElement> element_;
};
