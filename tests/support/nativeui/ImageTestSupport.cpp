/*
 * Four groups of helpers serve the image tests. MakeGif assembles a GIF byte by byte, with
 * EncodeSolidFrame and CodeWriter producing the pixel data. The bitmap and window helpers end in
 * SavePng, which needs GDI+ running, as ImageTest::SetUp makes sure. PumpMessagesFor keeps windows
 * alive while time passes. The fake system is one static state that the seams read at each call,
 * so a test can change the answers while the seams are installed.
 */
#include <gtest/gtest.h>

#include "tests/support/nativeui/ImageTestSupport.h"

#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cstdio>

const COLORREF kGifPalette[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};

// A fatal failure in SetUp keeps the test body from running, so no test draws without GDI+.
void ImageTest::SetUp() { ASSERT_NE(0u, GdiplusSession::Instance()) << "GDI+ did not start"; }

namespace {

// GIF stores the low byte first: 300 (0x012C) goes out as 2C 01. Bits above the sixteenth are
// dropped.
void PutLe16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// LSB-first code packer of GIF's LZW stream.
class CodeWriter {
public:
    // Bits fill each byte from the bottom, and a code may straddle two bytes. The 3-bit codes 4,
    // 1, 1 give 0x4C, then 0x00, whose first bit is the last bit of the third code.
    void Put(unsigned code, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used_ == 0)
                bytes_.push_back(0);
            if (code & (1u << i))
                bytes_.back() |= static_cast<uint8_t>(1u << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// A solid frame without real compression: a clear code before every pair of
// pixels keeps the table from growing past 3-bit codes.
std::vector<uint8_t> EncodeSolidFrame(int pixels, uint8_t index) {
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears, 5 ends, and the first
    // free table entry is 6. The index must therefore stay within 0 to 3.
    constexpr unsigned kClear = 4;
    constexpr unsigned kEnd = 5;
    CodeWriter writer;
    // After a clear, the first pixel adds no table entry and the second adds at most entry 6, so
    // the decoder stays at 3 bits. Three pixels of colour 1 become 4 1 1 4 1 5, which is 18 bits
    // in 3 bytes.
    for (int i = 0; i < pixels; i += 2) {
        writer.Put(kClear, 3);
        writer.Put(index, 3);
        if (i + 1 < pixels)
            writer.Put(index, 3);
    }
    writer.Put(kEnd, 3);
    return writer.Bytes();
}

}  // namespace

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(out, width);
    PutLe16(out, height);
    out.push_back(0x91);  // global colour table of 4 entries, 2-bit colour resolution
    out.push_back(0);     // background index
    out.push_back(0);     // aspect ratio
    for (COLORREF colour : kGifPalette) {
        out.push_back(GetRValue(colour));
        out.push_back(GetGValue(colour));
        out.push_back(GetBValue(colour));
    }
    const char loop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
    // The block contains zero bytes, so its length comes from sizeof; the 1 taken off is the
    // literal's own terminator.
    out.insert(out.end(), loop, loop + sizeof(loop) - 1);
    for (const GifFrame& frame : frames) {
        // This tests whether a delay is present, not its value: a delay of 0 still writes the
        // extension.
        if (frame.delay) {
            out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});  // disposal: leave in place
            PutLe16(out, *frame.delay);
            out.insert(out.end(), {0x00, 0x00});
        }
        out.push_back(0x2C);
        PutLe16(out, 0);
        PutLe16(out, 0);
        PutLe16(out, width);
        PutLe16(out, height);
        out.push_back(0);  // no local colour table, not interlaced
        out.push_back(2);  // LZW minimum code size
        const std::vector<uint8_t> data = EncodeSolidFrame(width * height, frame.colourIndex);
        // A length byte allows at most 255 data bytes per sub-block, and the zero byte after the
        // loop ends the chain. A 100 x 16 frame encodes to 901 bytes, split into 255, 255, 255 and
        // 136.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t chunk = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<uint8_t>(chunk));
            out.insert(out.end(), data.begin() + at, data.begin() + at + chunk);
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes, so
    // a write error may show up only here.
    return fclose(file) == 0 && written;
}

BitmapPtr MakeSolidImage(int width, int height, Gdiplus::ARGB colour) {
    BitmapPtr image(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    Gdiplus::Graphics graphics(image.get());
    graphics.Clear(Gdiplus::Color(colour));
    return image;
}

Gdiplus::ARGB PixelAt(Gdiplus::Bitmap* image, int x, int y) {
    Gdiplus::Color colour;
    image->GetPixel(x, y, &colour);
    return colour.GetValue();
}

HBITMAP MakeDibSection(int width, int height, uint32_t** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, so pixel (x, y) is bits[y * width + x]; at width
    // 10, (3, 2) is bits[23].
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint32_t*>(pixels);
    return bitmap;
}

std::wstring ScreenshotPath(const wchar_t* name) {
    std::wstring folder = BuildDir();
    if (folder.empty())
        folder = L".";
    folder += L"\\screenshots";
    // Creates only the last level; the failure for a folder that already exists is ignored on
    // purpose.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

bool SavePng(Gdiplus::Bitmap* image, const std::wstring& path) {
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // size counts bytes and covers the strings behind the structures too, so count * sizeof would
    // be too small. MimeType points into this buffer.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0)
            return image->Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

bool SaveBitmapPngTo(HBITMAP bitmap, const std::wstring& path) {
    Gdiplus::Bitmap image(bitmap, nullptr);
    return image.GetLastStatus() == Gdiplus::Ok && SavePng(&image, path);
}

bool SaveWholeWindowPng(HWND window, const std::wstring& path) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The window DC has its origin at the corner of the frame, which matches the size from
    // GetWindowRect.
    HDC source = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(source);
    ScopedBitmap shot(CreateCompatibleBitmap(source, width, height));
    HGDIOBJ old = SelectObject(memory, shot.Get());
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before GDI+ reads it below.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return SaveBitmapPngTo(shot.Get(), path);
}

COLORREF WindowPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

void PumpMessagesFor(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const DWORD now = GetTickCount();
        // The signed difference survives the wrap of the tick count: end 0x10 and now 0xFFFFFFF0
        // leave 32 ms. The queue is emptied before this check, so even 0 ms serves waiting
        // messages once.
        if (static_cast<LONG>(end - now) <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
}

FakeSystemState& FakeSystem() {
    static FakeSystemState state;
    return state;
}

// The comma expression resets the state before the seams are installed. Nothing resets it at the
// end of the scope, so counters can still be read then.
ScopedFakeSystem::ScopedFakeSystem() : guard_((FakeSystem() = FakeSystemState(), Seams())) {}

NativeUiSeams ScopedFakeSystem::Seams() {
    NativeUiSeams seams;
    seams.milliseconds = [] { return FakeSystem().now; };
    seams.screenDpi = [] { return FakeSystem().dpi; };
    seams.highContrastOn = [] {
        ++FakeSystem().highContrastAsks;
        return FakeSystem().highContrast;
    };
    seams.hasAdminRights = [] {
        ++FakeSystem().adminAsks;
        return FakeSystem().admin;
    };
    seams.uxThemeLoads = [] {
        ++FakeSystem().uxThemeAsks;
        return FakeSystem().uxThemeLoads;
    };
    seams.windowsVistaOrLater = [] { return FakeSystem().vista; };
    seams.windows7OrLater = [] { return FakeSystem().windows7; };
    seams.createTaskbarList = [](ITaskbarList3** list) -> HRESULT {
        FakeSystemState& state = FakeSystem();
        // Failed attempts count too, because the counter moves before the result is checked.
        ++state.taskbarCreations;
        *list = nullptr;
        if (FAILED(state.taskbarResult))
            return state.taskbarResult;
        if (state.taskbar) {
            // The caller gets its own reference to release; the test keeps the one it holds.
            state.taskbar->AddRef();
            *list = state.taskbar;
        }
        // With the default state there is no taskbar object, so creation fails even though
        // taskbarResult is S_OK.
        return state.taskbar ? S_OK : E_NOINTERFACE;
    };
    seams.compositionEnabled = [] { return FakeSystem().composition; };
    seams.extendFrameIntoClientArea = [](HWND window, const MARGINS* margins) -> HRESULT {
        // The margins are copied, as the caller's structure may be gone when the test looks.
        FakeSystem().glassExtensions.emplace_back(window, *margins);
        return S_OK;
    };
    return seams;
}
