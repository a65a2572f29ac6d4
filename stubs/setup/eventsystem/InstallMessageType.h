#pragma once
// The kind of an installer message: the top byte of the message code. The low
// 24 bits of the code are message-box flags (MB_* bits).
#include <cstdint>

enum class InstallMessageType : uint32_t {
    FatalExit = 0x00000000,
    Error = 0x01000000,
    Warning = 0x02000000,
    User = 0x03000000,
    Info = 0x04000000,
    FilesInUse = 0x05000000,
    OutOfDiskSpace = 0x07000000,
    ActionStart = 0x08000000,
    ActionData = 0x09000000,
    Progress = 0x0A000000,
    CommonData = 0x0B000000,
    Initialize = 0x0C000000,
    Terminate = 0x0D000000,
    ShowDialog = 0x0E000000,
    RmFilesInUse = 0x19000000,
};

constexpr uint32_t kInstallMessageTypeMask = 0xFF000000u;
constexpr uint32_t kInstallMessageFlagsMask = 0x00FFFFFFu;

inline InstallMessageType GetInstallMessageType(uint32_t code) {
    return static_cast<InstallMessageType>(code & kInstallMessageTypeMask);
}
inline uint32_t GetInstallMessageFlags(uint32_t code) { return code & kInstallMessageFlagsMask; }
