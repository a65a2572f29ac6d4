#include "platform/core/IconFromIconFile.h"
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 6;       // reserved, type, count
constexpr size_t kEntrySize = 16;       // one directory entry of the file
constexpr size_t kGroupEntryHead = 12;  // the part a resource's group entry shares with it
constexpr uint32_t kIconFormat = 0x00030000;
// No icon image is larger; the limit keeps the size arithmetic below in range.
constexpr int32_t kMaxImageSide = 4096;

uint16_t ReadWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadDword(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

bool IsPng(const uint8_t* image, uint32_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof(kSignature) && std::memcmp(image, kSignature, sizeof(kSignature)) == 0;
}

// A DIB image holds its header, colour table, colour bits and mask bits
// inside its bytes. The system is not relied on to check that: a header that
// claims more than the entry holds gives no icon. PNG images are left to the
// system's decoder, which reads only the bytes it is given.
bool DibImageFits(const uint8_t* image, uint32_t size) {
    if (size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, image, sizeof(header));
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size || header.biPlanes != 1)
        return false;
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (width <= 0 || width > kMaxImageSide || height <= 0 || height > 2 * kMaxImageSide)
        return false;
    const uint32_t bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    uint64_t colours = header.biClrUsed;
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (colours > 256)
        return false;
    uint64_t masks = 0;
    if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER))
        masks = 3 * sizeof(DWORD);
    else if (header.biCompression != BI_RGB)
        return false;
    // The height counts the colour rows and the mask rows together.
    const uint64_t rows = static_cast<uint64_t>(height) / 2;
    const uint64_t colourStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    const uint64_t needed = header.biSize + masks + colours * sizeof(RGBQUAD) + (colourStride + maskStride) * rows;
    return needed <= size;
}

bool ImageFits(const uint8_t* bytes, size_t size, const uint8_t* entry) {
    const uint32_t imageSize = ReadDword(entry + 8);
    const uint32_t offset = ReadDword(entry + 12);
    if (imageSize == 0 || offset < kHeaderSize || offset > size || imageSize > size - offset)
        return false;
    const uint8_t* image = bytes + offset;
    return IsPng(image, imageSize) || DibImageFits(image, imageSize);
}

}  // namespace

HICON IconFromIconFile(const uint8_t* bytes, size_t size, int pixels) {
    if (!bytes || pixels <= 0 || size < kHeaderSize)
        return nullptr;
    const uint16_t reserved = ReadWord(bytes);
    const uint16_t type = ReadWord(bytes + 2);
    const size_t count = ReadWord(bytes + 4);
    if (reserved != 0 || type != 1 || count == 0 || count * kEntrySize > size - kHeaderSize)
        return nullptr;
    const uint8_t* entries = bytes + kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
        if (!ImageFits(bytes, size, entries + i * kEntrySize))
            return nullptr;
    }

    // The directory as a resource's icon group holds it, so that the system's
    // own choice of the best image applies. Ids are the entry's index plus 1:
    // the lookup answers 0 when it fails, which must not pick the first image.
    std::vector<uint8_t> group(kHeaderSize + count * (kGroupEntryHead + sizeof(uint16_t)));
    std::memcpy(group.data(), bytes, kHeaderSize);
    uint8_t* out = group.data() + kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out, entries + i * kEntrySize, kGroupEntryHead);
        const uint16_t id = static_cast<uint16_t>(i + 1);
        out[kGroupEntryHead] = static_cast<uint8_t>(id & 0xFF);
        out[kGroupEntryHead + 1] = static_cast<uint8_t>(id >> 8);
        out += kGroupEntryHead + sizeof(uint16_t);
    }
    const int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, pixels, pixels, LR_DEFAULTCOLOR);
    if (id < 1 || static_cast<size_t>(id) > count)
        return nullptr;
    const uint8_t* entry = entries + static_cast<size_t>(id - 1) * kEntrySize;
    const uint32_t imageSize = ReadDword(entry + 8);
    const uint32_t offset = ReadDword(entry + 12);
    // The system takes a non-const pointer but only reads the image.
    return CreateIconFromResourceEx(const_cast<PBYTE>(bytes + offset), imageSize, TRUE, kIconFormat, pixels, pixels,
                                    LR_DEFAULTCOLOR);
}

HICON IconFromIconFile(const std::vector<uint8_t>& bytes, int pixels) {
    return IconFromIconFile(bytes.data(), bytes.size(), pixels);
}
