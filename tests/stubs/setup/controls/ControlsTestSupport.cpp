/*
 * Turns rows that a test puts into a package into live controls on a real window, and takes them
 * down again. The rows go in first; OpenPackage then opens the database, loads the dialog and
 * control records and wires the host, and Build or BuildAll creates windows from those records.
 * The host and the dialog window share one brush cache: the host adds background windows to it,
 * and the window's colour handler takes its brushes from it. controls_ owns the controls while the
 * dialog keeps raw pointers to them, so TearDown follows a fixed order.
 */
#include "tests/stubs/setup/controls/ControlsTestSupport.h"

#include "platform/ui/ReflectNotifications.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include <cstring>
#include <gtest/gtest.h>

namespace controls_test {

bool ColourDialogWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result) {
    // For both messages wParam is the device context and lParam the child window; the brush
    // returned in result paints the child's background.
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND child = reinterpret_cast<HWND>(lParam);
        for (NativeControl* control : controls) {
            if (control->GetWindow() != child)
                continue;
            // The text colour is set before the background is chosen, so it holds for transparent
            // and opaque controls alike.
            if (control->UsesTextStyleColor())
                SetTextColor(dc, control->GetTextColor());
            // Without a brush cache a transparent control is answered like an opaque one, with the
            // dialog's face colour.
            if (control->IsTransparent() && brushes) {
                SetBkMode(dc, TRANSPARENT);
                result = reinterpret_cast<LRESULT>(brushes->GetBrush(dc, child));
                return true;
            }
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            return true;
        }
        // Reached only for a child that no listed control owns. With no fixed brush set, the
        // message goes on to the base window.
        if (otherBrush) {
            SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<LRESULT>(otherBrush);
            return true;
        }
    }
    return TestDialogWindow::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void BrushHost::AddBackgroundWindow(NativeControl* control) {
    FakeControlHost::AddBackgroundWindow(control);
    // The cache is given the control's window, so the control must have been created before it is
    // registered.
    if (brushes && control)
        brushes->Add(control->GetWindow());
}

void TestCheckBox::Create() {
    RECT rect = {};
    // Without a record the rectangle stays empty and the button is created with no size.
    if (record_)
        record_->GetScaledRect(rect);
    CreateButtonWindow(host_ ? host_->GetWindow() : nullptr, GetText(), &rect, WS_CHILD | WS_VISIBLE | style_, 0);
}

bool TestCheckBox::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_PAINT)
        painter.Paint(window, boxOnRight, false);  // the button paints the box after it
    return GenericButtonControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

std::vector<uint8_t> MakeBmp(int width, int height, const std::function<COLORREF(int, int)>& colour) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;  // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride * height);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    // The zero fill also supplies the padding bytes, which the pixel loop never writes.
    std::vector<uint8_t> bytes(file.bfSize, 0);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    for (int y = 0; y < height; ++y) {
        // A positive height stores the bottom row first, so y is turned over: with a height of 20,
        // row 0 of the picture goes to stored row 19.
        uint8_t* row = bytes.data() + file.bfOffBits + static_cast<size_t>(stride) * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            // 24-bit pixels are stored blue, green, red, the reverse of the byte order in a
            // COLORREF.
            row[x * 3] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    return bytes;
}

std::vector<uint8_t> MakeSolidBmp(int width, int height, COLORREF colour) {
    return MakeBmp(width, height, [colour](int, int) { return colour; });
}

bool InsertControl(UiTestPackage& package, const std::wstring& dialog, const std::wstring& name,
                   const std::wstring& type, int x, int y, int width, int height, int attributes,
                   const wchar_t* property, const wchar_t* text, const wchar_t* next) {
    return package.Insert(L"Control",
                          {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                           L"Property", L"Text", L"Control_Next"},
                          {dialog, name, type, x, y, width, height, attributes, property, text, next});
}

bool InsertDialog(UiTestPackage& package, const std::wstring& name, int width, int height, const std::wstring& first) {
    return package.Insert(L"Dialog",
                          {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                           L"Control_First"},
                          {name, 50, 50, width, height, 3, name, first});
}

bool InsertBinary(UiTestPackage& package, const std::wstring& name, std::vector<uint8_t> bytes) {
    return package.Insert(L"Binary", {L"Name", L"Data"}, {name, UiValue::MakeStream(std::move(bytes))});
}

void PackageControlsTest::SetUp() {
    ImageTest::SetUp();
    // The scale is shared beyond this fixture, so the old value is kept for TearDown to put back.
    scaleBefore_ = GetInstallerUnitScale();
    SetInstallerUnitScale(16);
    dispatcher_.LoadEventNames();
}

void PackageControlsTest::TearDown() {
    // Every control stops listening before the first one is destroyed, so no event can reach a
    // half-dismantled set.
    for (auto& control : controls_)
        control->UnsubscribeEvents();
    // Last built first: under Wine, destroying a transparent text after the
    // picture beneath it was destroyed never returned (measured).
    while (!controls_.empty())
        controls_.pop_back();
    dialog_.controls.clear();
    brushes_.Clear();
    dialog_.DestroyWindow();
    // The run's state and the dialog record were given the package's database pointer, so both go
    // before the package does.
    uiState_.reset();
    reader_ = nullptr;
    host_.readers.clear();
    dialogRecord_.reset();
    package_.reset();
    SetInstallerUnitScale(scaleBefore_);
}

void PackageControlsTest::OpenPackage(const std::wstring& dialog, DWORD exStyle) {
    // A failed ASSERT here leaves only this function and the test runs on, which is why Build
    // copes with a missing reader.
    ASSERT_TRUE(package_->Open());
    MsiDbSupport* db = package_->Db();
    // Packages without TextStyle rows load nothing; the controls keep the dialog font.
    styles_.Load(db, 96);
    UiState state;
    state.dispatcher = &dispatcher_;
    state.dbSupport = db;
    state.binaryDbSupport = db;
    uiState_ = std::make_unique<control_test::ScopedUiState>(state);
    ASSERT_TRUE(CreateBinaryFolder());

    dialogRecord_ = std::make_unique<DialogRecord>(db);
    ASSERT_TRUE(dialogRecord_->Load(dialog));
    // Multiplying before dividing keeps the precision: at scale 16 a width of 372 units gives 372
    // * 16 / 12 = 496 pixels.
    const int width = dialogRecord_->GetWidth() * GetInstallerUnitScale() / 12;
    const int height = dialogRecord_->GetHeight() * GetInstallerUnitScale() / 12;
    ASSERT_TRUE(dialog_.Open(40, 40, width, height, dialog.c_str()));
    // Pixels are read from the screen: nothing may cover the window.
    SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (exStyle)
        SetWindowLongW(dialog_, GWL_EXSTYLE, GetWindowLongW(dialog_, GWL_EXSTYLE) | static_cast<LONG>(exStyle));
    SendMessageW(dialog_, WM_SETFONT, reinterpret_cast<WPARAM>(styles_.GetFont(L"")), FALSE);
    dialog_.brushes = &brushes_;

    host_.window = dialog_;
    host_.dbSupport = db;
    host_.dispatcher = &dispatcher_;
    host_.textStyles = &styles_;
    host_.brushes = &brushes_;
    reader_ = host_.AddTableReader();
    ASSERT_TRUE(reader_->Load(*dialogRecord_));
}

NativeControl* PackageControlsTest::Build(const std::wstring& name) {
    ControlRecord* record = reader_ ? reader_->Find(name) : nullptr;
    EXPECT_NE(nullptr, record) << "no record " << testing::PrintToString(name);
    if (!record)
        return nullptr;
    std::unique_ptr<NativeControl> control = ControlFactory::CreateControl(record, &host_, nullptr);
    if (!control)
        return nullptr;
    // The raw pointer stays valid after the move and when the vector grows, since only the owning
    // pointers are moved.
    NativeControl* raw = control.get();
    controls_.push_back(std::move(control));
    // Listed before Create, so that colour messages sent while the window comes up already find
    // their control.
    dialog_.controls.push_back(raw);
    raw->SetRecord(record);
    raw->Create();
    raw->Init();
    if (!raw->IsTabStop())
        raw->SendToBottom();
    if ((record->GetAttributes() & 0x1) && !raw->StaysHidden())
        raw->Show(true);
    raw->SubscribeEvents();
    return raw;
}

void PackageControlsTest::BuildAll(const std::wstring& defaultControl) {
    std::vector<NativeControl*> built;
    for (ControlRecord* record : reader_->GetChain()) {
        if (NativeControl* control = Build(record->GetName()))
            built.push_back(control);
    }
    // Links the controls in a ring, in build order: of nine, index 8 gets (8 + 1) % 9 = 0, the
    // first. Records for which the factory built nothing are left out. It needs a second pass
    // because a control's successor is built after it.
    for (size_t i = 0; i < built.size(); ++i)
        built[i]->SetNext(built[(i + 1) % built.size()]);
    for (NativeControl* control : built) {
        if (control->IsBackgroundSource())
            host_.AddBackgroundWindow(control);
    }
    // A name that no built control has, such as the empty one, leaves the host without a default
    // control.
    for (NativeControl* control : built) {
        if (control->GetRecord()->GetName() == defaultControl) {
            host_.defaultControl = control;
            control->MakeDefault(false);
        }
    }
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
}

std::wstring PackageControlsTest::ShotPath(const wchar_t* name) {
    std::wstring path = ScreenshotPath(name);
    const std::wstring root = path.substr(0, path.rfind(L"\\screenshots\\")) + L"\\ui-shots";
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the call also fails when the folder already exists.
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\controls").c_str(), nullptr);
    return root + L"\\controls\\" + name + L".png";
}

RECT PackageControlsTest::RectInDialog(HWND window) const {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // A null source window means screen coordinates; the count of 2 maps both corners of the
    // rectangle.
    MapWindowPoints(nullptr, dialog_.GetHwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace controls_test
