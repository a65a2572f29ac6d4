#include "stubs/setup/decoder/ExtractionContext.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include "stubs/setup/decoder/MemberDecoder.h"
#include "stubs/setup/decoder/MemberPath.h"
#include "stubs/setup/decoder/OutputFile.h"
#include "stubs/setup/decoder/TargetFolder.h"
#include <vector>

namespace {

// WinZip AES passwords are hashed as UTF-8 bytes.
std::string ToUtf8(const wchar_t* text) {
    std::string out;
    if (!text || !*text)
        return out;
    int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1)
        return out;
    out.resize(count);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], count, nullptr, nullptr);
    out.resize(count - 1);
    return out;
}

std::wstring ParentOf(const std::wstring& relative) {
    size_t slash = relative.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
}

std::wstring ErrorText(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

DecoderExtractResult Failed(const std::wstring& why) {
    DecoderLog(why);
    return DecoderExtractResult::kFailed;
}

}  // namespace

DecoderInitResult ExtractionContext::Init(const DecoderContext& record) {
    ArchiveReader reader(record.archiveFile, record.archiveOffset, record.archiveSize, record.filter);
    if (!reader.Open()) {
        bool badHandle = record.archiveFile == nullptr || record.archiveFile == INVALID_HANDLE_VALUE;
        DecoderLog(L"the archive cannot be opened" + ErrorText(GetLastError()));
        return badHandle ? DecoderInitResult::kBadArgument : DecoderInitResult::kReadFailed;
    }
    DecoderInitResult result = archive_.Open(reader);
    if (result != DecoderInitResult::kAccepted)
        return result;

    password_ = ToUtf8(record.password);
    for (const ZipEntry& entry : archive_.Entries()) {
        if (!entry.aes)
            continue;
        // One member is enough: the 2-byte verifier lets a wrong password
        // through once in 65536 tries, and the authentication code of each
        // member catches that while it is decoded.
        if (password_.empty()) {
            DecoderLog(L"the archive is encrypted and no password was given");
            return DecoderInitResult::kPasswordMissing;
        }
        MemberDecoder decoder(reader, algorithms_, password_);
        switch (decoder.CheckPassword(entry)) {
        case MemberDecoder::Result::kOk:
            return DecoderInitResult::kAccepted;
        case MemberDecoder::Result::kWrongPassword:
            DecoderLog(L"the password does not match the archive");
            return DecoderInitResult::kPasswordWrong;
        case MemberDecoder::Result::kReadFailed:
            return DecoderInitResult::kReadFailed;
        case MemberDecoder::Result::kCryptoFailed:
            DecoderLog(L"the system's AES or HMAC-SHA1 provider is not available");
            return DecoderInitResult::kUnsupported;
        default:
            DecoderLog(L"the local header of " + entry.name + L" is damaged");
            return DecoderInitResult::kNotAnArchive;
        }
    }
    return DecoderInitResult::kAccepted;
}

DecoderExtractResult ExtractionContext::ExtractAll(const DecoderContext& record) {
    ArchiveReader reader(record.archiveFile, record.archiveOffset, record.archiveSize, record.filter);
    if (!reader.Open())
        return Failed(L"the archive cannot be opened" + ErrorText(GetLastError()));
    TargetFolder target;
    if (!target.Open(record.targetFolder, kDecoderTargetFolderChars))
        return Failed(L"no usable target folder");

    const std::vector<ZipEntry>& entries = archive_.Entries();
    std::vector<std::wstring> paths(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!ToMemberPath(entries[i].name, paths[i]) || (paths[i].empty() && !entries[i].directory))
            return Failed(L"refused member name \"" + entries[i].name + L"\"");
    }

    if (!target.CreateRoot())
        return Failed(L"cannot create " + target.Display() + ErrorText(GetLastError()));
    uint64_t needed = archive_.TotalFilesSize();
    uint64_t available = 0;
    if (target.FreeBytes(available) && available < needed &&
        !(record.spaceCheck && record.spaceCheck->CheckSpace(record.targetFolder, needed)))
        return Failed(L"not enough disk space in " + target.Display());

    // The archive is one item to the viewer: no ReportFile per member, since
    // a viewer closes its current item at each ReportFile and the updates
    // below count from the archive's first byte.
    IByteProgress* progress = record.progress;
    if (progress)
        progress->BeginItem(needed);
    MemberDecoder decoder(reader, algorithms_, password_);
    uint64_t done = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        const std::wstring& path = paths[i];
        if (entry.directory) {
            if (!target.CreateFolders(path))
                return Failed(L"cannot create the folder " + path + ErrorText(GetLastError()));
            continue;
        }
        if (!target.CreateFolders(ParentOf(path)))
            return Failed(L"cannot create the folder of " + path + ErrorText(GetLastError()));
        OutputFile out;
        if (!out.Create(target.FullPath(path)))
            return Failed(L"cannot create " + path + ErrorText(GetLastError()));
        switch (decoder.Decode(entry, out, progress, done)) {
        case MemberDecoder::Result::kOk:
            break;
        case MemberDecoder::Result::kCancelled:
            DecoderLog(L"cancelled at " + path);
            return DecoderExtractResult::kCancelled;
        case MemberDecoder::Result::kReadFailed:
            return Failed(L"cannot read the data of " + path + ErrorText(GetLastError()));
        case MemberDecoder::Result::kWriteFailed:
            return Failed(L"cannot write " + path + ErrorText(GetLastError()));
        case MemberDecoder::Result::kWrongPassword:
            return Failed(L"the password does not match " + path);
        default:
            return Failed(L"cannot decode " + path);
        }
        if (!out.Commit(entry.modifiedTime))
            return Failed(L"cannot put " + path + L" in place" + ErrorText(GetLastError()));
    }
    return DecoderExtractResult::kSucceeded;
}
