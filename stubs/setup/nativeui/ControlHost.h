#pragma once
// What a control reaches of the dialog it lives in; every dialog window
// implements it for its controls. Called on the UI thread, except IsBusy,
// which reads a flag the publishing thread sets. The objects handed out
// belong to the dialog (the text-style cache to the process).
#include <windows.h>
#include <string>

class BackgroundBrushCache;
class CollapsibleGroups;
class ControlTableReader;
class EventDispatcher;
class MsiDbSupport;
class NativeControl;
class TextStyleCache;
class VisualElement;

class ControlHost {
public:
    // The dialog window.
    virtual HWND GetWindow() = 0;
    // The run's database support.
    virtual MsiDbSupport* GetDbSupport() = 0;
    // The run's event dispatcher.
    virtual EventDispatcher* GetDispatcher() = 0;
    // The process-wide text-style cache.
    virtual TextStyleCache* GetTextStyleCache() = 0;
    // The dialog's background brushes.
    virtual BackgroundBrushCache* GetBackgroundBrushCache() = 0;
    // True while the dialog's control events are being published.
    virtual bool IsBusy() = 0;
    // True for a spawned dialog, false for the host window.
    virtual bool IsModal() = 0;
    // The dialog's default control, or null.
    virtual NativeControl* GetDefaultControl() = 0;
    // Registers the control's window as a background and redraws every
    // visible transparent control lying wholly inside it.
    virtual void AddBackgroundWindow(NativeControl* control) = 0;
    // The window's caption element (the frame answers "caption" inside it and
    // tells it about activation); null removes it.
    virtual void SetCaptionElement(VisualElement* element) = 0;
    // Adds a keyboard accelerator sending commandId to window; false when it
    // cannot be added.
    virtual bool AddAccelerator(BYTE fVirt, WORD key, WORD commandId, HWND window) = 0;
    // A new reader owned by the dialog until it is destroyed; its records are
    // searched for children too.
    virtual ControlTableReader* AddTableReader() = 0;
    // The dialog's collapsible sections.
    virtual CollapsibleGroups* GetCollapsibleGroups() = 0;
    // Shows a balloon tip at the control; icon is a TTI_* value.
    virtual void ShowBalloonTip(NativeControl* control, const std::wstring& title, const std::wstring& text,
                                int icon) = 0;

protected:
    // Hosts are never deleted through this interface.
    ~ControlHost() = default;
};
