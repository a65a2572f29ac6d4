/*
 * Holds the helpers that turn msiexec-style options into settings: log letters become bits, log
 * paths become absolute, and properties live in a map keyed by exact name.
 */
#include "stubs/setup/SessionSettings.h"
#include "platform/core/PathUtil.h"

namespace {

struct LetterBit {
    wchar_t letter;
    uint32_t bit;
};

const LetterBit kLogLetters[] = {
    {L'i', LogModeInfo},         {L'w', LogModeWarning},      {L'e', LogModeError},
    {L'a', LogModeActionStart},  {L'r', LogModeActionRecord}, {L'u', LogModeUser},
    {L'c', LogModeCommonData},   {L'm', LogModeOutOfMemory},  {L'o', LogModeOutOfDisk},
    {L'p', LogModeProperties},   {L'v', LogModeVerbose},      {L'x', LogModeExtraDebug},
    {L'+', LogModeAppend},       {L'!', LogModeFlushEachLine}, {L'*', LogModeAll},
};

}  // namespace

// Bits already set stay set, unknown letters are ignored and case matters. For example "ix" adds
// 0x1 and 0x800, giving 0x801; "*" adds just its own bit 0x4000, not those of the other letters.
void ParseLogModes(const std::wstring& text, uint32_t& bits) {
    for (const LetterBit& entry : kLogLetters) {
        if (text.find(entry.letter) != std::wstring::npos)
            bits |= entry.bit;
    }
}

std::wstring ResolveLogPath(const std::wstring& text) {
    std::wstring path = PathUtil::Normalize(text);
    // The size test guards path[1]. "C:\a.log" is kept, while "a.log" goes to the executable's
    // folder.
    bool absolute = path.size() > 1 && (path.compare(0, 2, L"\\\\") == 0 || path[1] == L':');
    if (!absolute) {
        std::wstring folder;
        PathUtil::ExtractParent(PathUtil::GetModulePath(), folder);
        PathUtil::MakeAbsolute(path, folder);
    }
    return PathUtil::AddLongPathPrefix(path);
}

void SessionSettings::SetProperty(const std::wstring& name, const std::wstring& value) {
    properties[name] = value;
}

std::wstring SessionSettings::GetProperty(const std::wstring& name) const {
    auto found = properties.find(name);
    // An absent name and a stored empty value look the same to the caller.
    return found == properties.end() ? std::wstring() : found->second;
}

bool SessionSettings::HasClientProcessId() const {
    return !GetProperty(L"CLIENTPROCESSID").empty();
}

std::wstring SessionSettings::GetOriginalPackageFolder() const {
    const std::wstring& source = originalPackagePath.empty() ? packagePath : originalPackagePath;
    std::wstring folder;
    PathUtil::ExtractParent(PathUtil::Normalize(source), folder);
    return folder;
}
