#pragma once
// Icon files made from bytes in the tests: square 32-bit images of one colour
// each, in the .ico layout (directory, then the images as DIBs with their
// masks), and the same images as a module's icon resources.
#include <windows.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TestIconImage {
    int pixels;
    COLORREF colour;
};

// One image: BITMAPINFOHEADER (height doubled for the mask), the colour rows
// (opaque BGRA) and an all-zero AND mask.
inline std::vector<uint8_t> MakeIconImage(const TestIconImage& image) {
    const int side = image.pixels;
    const size_t maskStride = static_cast<size_t>((side + 31) / 32) * 4;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = side;
    header.biHeight = side * 2;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<uint8_t> bytes(sizeof(header));
    std::memcpy(bytes.data(), &header, sizeof(header));
    for (int i = 0; i < side * side; ++i) {
        bytes.push_back(GetBValue(image.colour));
        bytes.push_back(GetGValue(image.colour));
        bytes.push_back(GetRValue(image.colour));
        bytes.push_back(0xFF);
    }
    bytes.resize(bytes.size() + maskStride * static_cast<size_t>(side), 0);
    return bytes;
}

inline void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutDword(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    std::memcpy(&out[at], &value, sizeof(value));
}

// Directory entry i starts at 6 + 16 * i: width, height, colours, reserved,
// planes, bits, bytes (offset 8) and image offset (offset 12).
constexpr size_t kTestIconEntry = 16;
inline size_t TestIconEntryAt(size_t index) { return 6 + kTestIconEntry * index; }

inline std::vector<uint8_t> MakeIconFile(const std::vector<TestIconImage>& images) {
    std::vector<uint8_t> file(6 + kTestIconEntry * images.size(), 0);
    PutWord(file, 2, 1);
    PutWord(file, 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const std::vector<uint8_t> image = MakeIconImage(images[i]);
        const size_t entry = TestIconEntryAt(i);
        file[entry] = static_cast<uint8_t>(images[i].pixels & 0xFF);
        file[entry + 1] = static_cast<uint8_t>(images[i].pixels & 0xFF);
        PutWord(file, entry + 4, 1);
        PutWord(file, entry + 6, 32);
        PutDword(file, entry + 8, static_cast<uint32_t>(image.size()));
        PutDword(file, entry + 12, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

// Writes the images as icon group groupId of the executable file at path
// (RT_ICON ids 1, 2, ...). True when the resources were written.
inline bool AddIconResource(const std::wstring& path, WORD groupId, const std::vector<TestIconImage>& images) {
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    std::vector<uint8_t> group(6 + 14 * images.size(), 0);
    PutWord(group, 2, 1);
    PutWord(group, 4, static_cast<uint16_t>(images.size()));
    bool ok = true;
    for (size_t i = 0; i < images.size() && ok; ++i) {
        std::vector<uint8_t> image = MakeIconImage(images[i]);
        const WORD id = static_cast<WORD>(i + 1);
        ok = UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                             image.data(), static_cast<DWORD>(image.size())) != FALSE;
        const size_t entry = 6 + 14 * i;
        group[entry] = static_cast<uint8_t>(images[i].pixels & 0xFF);
        group[entry + 1] = static_cast<uint8_t>(images[i].pixels & 0xFF);
        PutWord(group, entry + 4, 1);
        PutWord(group, entry + 6, 32);
        PutDword(group, entry + 8, static_cast<uint32_t>(image.size()));
        PutWord(group, entry + 12, id);
    }
    if (ok)
        ok = UpdateResourceW(update, RT_GROUP_ICON, MAKEINTRESOURCEW(groupId),
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), group.data(),
                             static_cast<DWORD>(group.size())) != FALSE;
    return EndUpdateResourceW(update, ok ? FALSE : TRUE) != FALSE && ok;
}

// The width and height of an icon's colour bitmap (its mask's when it has
// none, the mask then holding both halves).
inline SIZE IconSize(HICON icon) {
    SIZE size = {0, 0};
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap = {};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap)) {
        size = {bitmap.bmWidth, bitmap.bmHeight};
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof(bitmap), &bitmap)) {
        size = {bitmap.bmWidth, bitmap.bmHeight / 2};
    }
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

// The colour at the centre of the icon drawn at its own size on white.
inline COLORREF IconCentreColour(HICON icon, int pixels) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, pixels, pixels);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, pixels, pixels};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(memory, 0, 0, icon, pixels, pixels, 0, nullptr, DI_NORMAL);
    const COLORREF colour = GetPixel(memory, pixels / 2, pixels / 2);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return colour;
}
