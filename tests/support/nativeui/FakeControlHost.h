/*
 * Getters read public fields anew on each call, so a test can change what a control sees at any
 * moment. Calls that record append to public vectors without checking for duplicates, so a test
 * can compare both the order and the number of calls. The pointers in the fields and in the
 * records are borrowed; only the table readers belong to the host.
 */
#pragma once
// A ControlHost for control tests: hands out what the test gives it, owns the
// readers it is asked for, and records the calls that a dialog would act on.
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include <memory>
#include <string>
#include <vector>

class FakeControlHost : public ControlHost {
public:
    FakeControlHost() = default;
    ~FakeControlHost() = default;

    HWND window = nullptr;
    MsiDbSupport* dbSupport = nullptr;
    EventDispatcher* dispatcher = nullptr;
    TextStyleCache* textStyles = nullptr;
    BackgroundBrushCache* brushes = nullptr;
    CollapsibleGroups* groups = nullptr;
    NativeControl* defaultControl = nullptr;
    bool busy = false;
    bool modal = false;

    struct Accelerator {
        BYTE fVirt;
        WORD key;
        WORD commandId;
        HWND window;
    };
    struct BalloonTip {
        NativeControl* control;
        std::wstring title;
        std::wstring text;
        int icon;
    };
    std::vector<NativeControl*> backgroundWindows;
    VisualElement* captionElement = nullptr;
    std::vector<Accelerator> accelerators;
    // Held through unique_ptr so that the raw pointers handed out earlier stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<ControlTableReader>> readers;
    std::vector<BalloonTip> balloonTips;

    HWND GetWindow() override { return window; }
    MsiDbSupport* GetDbSupport() override { return dbSupport; }
    EventDispatcher* GetDispatcher() override { return dispatcher; }
    TextStyleCache* GetTextStyleCache() override { return textStyles; }
    BackgroundBrushCache* GetBackgroundBrushCache() override { return brushes; }
    bool IsBusy() override { return busy; }
    bool IsModal() override { return modal; }
    NativeControl* GetDefaultControl() override { return defaultControl; }
    void AddBackgroundWindow(NativeControl* control) override { backgroundWindows.push_back(control); }
    // Only the latest element is kept; a second call replaces the first, unlike the vectors.
    void SetCaptionElement(VisualElement* element) override { captionElement = element; }
    bool AddAccelerator(BYTE fVirt, WORD key, WORD commandId, HWND target) override {
        accelerators.push_back(Accelerator{fVirt, key, commandId, target});
        return true;
    }
    ControlTableReader* AddTableReader() override {
        // dbSupport is read at this moment, so it has to be set before a control asks for a
        // reader.
        readers.push_back(std::make_unique<ControlTableReader>(dbSupport));
        return readers.back().get();
    }
    CollapsibleGroups* GetCollapsibleGroups() override { return groups; }
    void ShowBalloonTip(NativeControl* control, const std::wstring& title, const std::wstring& text,
                        int icon) override {
        balloonTips.push_back(BalloonTip{control, title, text, icon});
    }
};
