#pragma once
// What the tests of the static controls and buttons share: a dialog
// stand-in that answers its children's colour messages as the dialog does
// (transparent controls get the background brush, text-style controls their
// colour), a host that registers background windows in its brush cache,
// picture and icon files as bytes, and a fixture that opens a real package
// and builds its controls through the control factory.
//
// The Binary file cache is the process's: every test names its Binary rows
// differently, or it would get another test's file.
#include "stubs/setup/controls/generic/ButtonLabelPainter.h"
#include "stubs/setup/controls/generic/GenericButtonControl.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace controls_test {

// Reflects like the test dialog, but answers WM_CTLCOLORSTATIC and
// WM_CTLCOLORBTN itself for the controls it knows: a transparent control
// gets a transparent text background and the brush cache's brush, a control
// that uses its style's colour gets that text colour. A fixed brush, when
// set, answers for every other child.
class ColourDialogWindow : public control_test::TestDialogWindow {
public:
    std::vector<NativeControl*> controls;
    BackgroundBrushCache* brushes = nullptr;
    HBRUSH otherBrush = nullptr;

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// Registers background windows in its brush cache, as the dialog does.
class BrushHost : public FakeControlHost {
public:
    void AddBackgroundWindow(NativeControl* control) override;
};

// Counts the messages of chosen numbers that reach a window, as a second
// subclass.
class MessageCounter : public WindowBase {
public:
    explicit MessageCounter(UINT message) : message_(message) {}
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == message_)
            ++count;
        return false;
    }
    int count = 0;

private:
    UINT message_;
};

// A plain check box on the button base whose label the painter draws on
// WM_PAINT, as the check box does.
class TestCheckBox : public GenericButtonControl {
public:
    TestCheckBox(ControlHost* host, DWORD style) : GenericButtonControl(host, nullptr), style_(style) {}
    void Create() override;
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    ButtonLabelPainter painter;
    bool boxOnRight = false;

private:
    DWORD style_;
};

// A 24-bit BMP file of width x height whose pixel (x, y) (top-down) is
// colour(x, y).
std::vector<uint8_t> MakeBmp(int width, int height, const std::function<COLORREF(int, int)>& colour);
std::vector<uint8_t> MakeSolidBmp(int width, int height, COLORREF colour);

// Inserts a Control row (Help empty).
bool InsertControl(UiTestPackage& package, const std::wstring& dialog, const std::wstring& name,
                   const std::wstring& type, int x, int y, int width, int height, int attributes,
                   const wchar_t* property, const wchar_t* text, const wchar_t* next = nullptr);
// Inserts a Dialog row whose first control is first.
bool InsertDialog(UiTestPackage& package, const std::wstring& name, int width, int height, const std::wstring& first);
bool InsertBinary(UiTestPackage& package, const std::wstring& name, std::vector<uint8_t> bytes);

// Scale 16, GDI+, a package the test fills before OpenPackage, and the
// controls built from it on a colour dialog window.
class PackageControlsTest : public ImageTest {
public:
    // <build folder>\ui-shots\controls\<name>.png, the folders created.
    static std::wstring ShotPath(const wchar_t* name);

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the package, loads its text styles and its dialog's records,
    // sets the run's state (dispatcher, database, Binary reads) and opens
    // the dialog window at the dialog's scaled size.
    void OpenPackage(const std::wstring& dialog, DWORD exStyle = 0);
    // The control of that record built through the factory (record,
    // Create, Init, shown when Visible, SubscribeEvents); null when the
    // factory builds none.
    NativeControl* Build(const std::wstring& name);
    // Every record of the chain built in chain order, the background
    // sources registered and the default control made default; then the
    // window is painted.
    void BuildAll(const std::wstring& defaultControl);
    // The window's rectangle in dialog client coordinates.
    RECT RectInDialog(HWND window) const;

    std::unique_ptr<UiTestPackage> package_ = std::make_unique<UiTestPackage>();
    EventDispatcher dispatcher_;
    TextStyleCache styles_;
    BackgroundBrushCache brushes_;
    BrushHost host_;
    ColourDialogWindow dialog_;
    std::unique_ptr<DialogRecord> dialogRecord_;
    ControlTableReader* reader_ = nullptr;
    std::vector<std::unique_ptr<NativeControl>> controls_;
    std::unique_ptr<control_test::ScopedUiState> uiState_;
    int scaleBefore_ = 16;
};

}  // namespace controls_test
