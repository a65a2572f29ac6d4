/*
 * Copies a window's rectangle from the screen into a bitmap and writes it as a PNG file without an
 * image library. The pixels become rows of RGB bytes, which are wrapped in an uncompressed zlib
 * stream and then in checksummed chunks. Tests get a path from ScreenshotPath and hand it to
 * SaveWindowShot; an empty path, meaning no build folder, makes the save return false. Under Wine
 * a global test environment first sets a registry option so that captions are drawn.
 */
#include "tests/platform/ui/WindowShot.h"

#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WineCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Without a window manager Wine leaves captions black unless it decorates
// windows itself; the X11 driver reads the option when it starts, that is
// before the first window of the process.
class DecoratedCaptions : public testing::Environment {
public:
    void SetUp() override {
        if (!RunningUnderWine())
            return;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        const wchar_t value[] = L"N";
        // The size is in bytes and includes the terminating null: two characters of two bytes, 4
        // in all.
        RegSetValueExW(key, L"Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
        RegCloseKey(key);
    }
};

// Registered during static initialisation, so SetUp runs before the first test. The test framework
// takes ownership of the object.
testing::Environment* const decorated = testing::AddGlobalTestEnvironment(new DecoratedCaptions);

// CRC-32 as PNG uses it, one bit at a time. The inversion at both ends lets an earlier result be
// passed as crc to continue over more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    // Highest byte first: 0x00000102 is written as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    // Taken after the length because the checksum covers the type and the data only. The four type
    // bytes are there even for an empty chunk such as IEND.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, Crc32(&png[start], png.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t offset = 0;
    // Runs at least once, so empty input still gets the final block a stream needs.
    do {
        // A stored block has a 16-bit length: 100000 bytes become blocks of 65535 and 34465, and
        // only the second is marked last. The length is followed by its complement.
        const size_t length = std::min<size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(offset),
                   raw.begin() + static_cast<ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // The Adler-32 checksum of the uncompressed bytes, which ends a zlib stream.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed first, so that happens even after a short write; buffered data can still
    // fail to reach the disk at this point.
    return fclose(file) == 0 && written;
}

}  // namespace

std::wstring ScreenshotPath(const std::wstring& name) {
    const std::wstring build = BuildDir();
    if (build.empty())
        return std::wstring();
    const std::wstring folder = build + L"\\screenshots";
    // The result is ignored because the folder usually exists; if it cannot be made, opening the
    // file fails later.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

bool SaveWindowShot(HWND window, const std::wstring& path) {
    RECT rect = {};
    if (path.empty() || !GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A null window means the whole screen, which matches the screen coordinates of GetWindowRect
    // and includes the frame. Whatever covers the window is copied too.
    ClientDC screen(nullptr);
    MemoryDC memory(screen);
    ScopedBitmap bitmap(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!screen.IsValid() || !memory.IsValid() || !bitmap.Get() || !bits)
        return false;
    {
        SelectGuard select(memory, bitmap.Get());
        if (!BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY))
            return false;
    }
    // GDI may hold drawing back, so it must finish before the pixels are read directly through
    // bits.
    GdiFlush();

    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes a pixel: 100 by 50 pixels need 50 * 301 = 15050
    // bytes.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            // The bitmap stores blue, green, red and an unused byte; PNG wants red first.
            raw.push_back(row[x * 4 + 2]);
            raw.push_back(row[x * 4 + 1]);
            raw.push_back(row[x * 4 + 0]);
        }
    }
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", {});
    return WriteFileBytes(path, png);
}
