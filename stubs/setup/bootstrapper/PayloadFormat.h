#pragma once
// Byte layout of the payload that a build tool appends to setup.exe: the
// entries' data, the file table, the name/value table and a 74-byte footer
// that ends in the magic. All integers are unsigned 32-bit little-endian;
// every stored offset X lies at file position base + X.
#include <cstddef>
#include <cstdint>

namespace PayloadFormat {

// The magic "VADORIRADO", kept complemented: the footer search reads the
// whole file, so setup.exe's own image (code, data, debug information) must
// never hold the plain bytes.
constexpr unsigned char kMagicComplement[] = {0xA9, 0xBE, 0xBB, 0xB0, 0xAD, 0xB6, 0xAD, 0xBE, 0xBB, 0xB0};
constexpr size_t kMagicLength = 10;
// True when the kMagicLength bytes at p are the magic.
inline bool IsMagicAt(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < kMagicLength; ++i)
        if (static_cast<unsigned char>(~b[i]) != kMagicComplement[i])
            return false;
    return true;
}
constexpr size_t kFooterSize = 74;
constexpr size_t kMagicOffset = 64;       // within the footer
constexpr size_t kIdLength = 32;
constexpr uint32_t kFormatVersion = 100;
constexpr size_t kEntryHeadSize = 24;
constexpr size_t kNameValueHeadSize = 8;

// The footer search reads windows of this size, each starting this many
// bytes further from the end than the last (they overlap by more than a magic).
constexpr uint32_t kSearchWindow = 1024;
constexpr uint32_t kSearchStep = 1014;

// Entry flags.
constexpr uint32_t kEntryKeep = 0x1;
constexpr uint32_t kEntryInverted = 0x2;
// Bytes at the head of an inverted entry that are stored complemented.
constexpr uint32_t kInvertedHead = 512;

// Footer flags.
enum PayloadFlags : uint32_t {
    kFlagExternalFiles = 0x1,
    kFlagHasSettings = 0x2,
    kFlagVerifyMd5 = 0x4,
    kFlagPackageInArchive = 0x8,
    kFlagExtractOnly = 0x10,
    kFlagDecodeExternal = 0x40,
    kFlagPatch = 0x80,
    kFlagUserLanguageFirst = 0x100,
    kFlagSettingsEntry = 0x200,
    kFlagRelatedLanguage1 = 0x400,
    kFlagRelatedLanguage2 = 0x800,
    kFlagPasswordProtected = 0x1000,
    kFlagNoRelaunch = 0x2000,
};

// Which extraction step takes an entry.
enum PayloadGroup : uint32_t {
    kGroupSettings = 0,
    kGroupPackage = 1,
    kGroupDecoder = 2,
    kGroupPackageArchive = 3,
    kGroupLanguages = 5,
    kGroupFiles = 7,
    kGroupFilesArchive = 8,
    kGroupInstanceTransforms = 9,
    kGroupInstanceTemplates = 10,
    kGroupFirstSelectable = 100,
};

// What an entry (or an external file) is.
enum PayloadEntryKind : uint32_t {
    kKindPackage = 0,
    kKindSettings = 3,
    kKindPrerequisite = 4,
    kKindPrerequisiteFolderFile = 5,
    kKindFilesArchive = 6,
    kKindPackageArchive = 7,
    kKindDecoder = 8,
    kKindPrerequisiteArchive = 9,
    kKindPrerequisiteFolderArchive = 10,
    kKindNamedFile = 11,
    kKindLanguage = 12,
    kKindInstanceTemplate = 16,
    kKindTemplateTransform = 18,
    kKindAppx = 19,
    kKindFirstInstanceTransform = 20,
};

// Archives are decoded by the decoder library; every other kind is copied.
inline bool IsArchiveKind(uint32_t kind) {
    return kind == kKindFilesArchive || kind == kKindPackageArchive ||
           kind == kKindPrerequisiteArchive || kind == kKindPrerequisiteFolderArchive;
}
// Kinds placed in the prerequisite folder while one is set.
inline bool IsPrerequisiteKind(uint32_t kind) {
    return kind == kKindPrerequisite || kind == kKindPrerequisiteFolderFile ||
           kind == kKindPrerequisiteArchive || kind == kKindPrerequisiteFolderArchive;
}

}  // namespace PayloadFormat
