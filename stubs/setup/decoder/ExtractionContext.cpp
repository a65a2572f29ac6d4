#include "stubs/setup/decoder/ExtractionContext.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include "stubs/setup/decoder/MemberDecoder.h"
#include "stubs/setup/decoder/MemberJob.h"
#include "stubs/setup/decoder/MemberWorkers.h"
#include "stubs/setup/decoder/MemberPath.h"
#include "stubs/setup/decoder/TargetFolder.h"
#include "stubs/setup/decoder/WorkerCount.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// How often the records of a member still running are replayed to the
// viewer, and so the longest time before a cancel is seen.
constexpr DWORD kReplayMilliseconds = 30;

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

std::wstring ErrorText(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

DecoderExtractResult Failed(const std::wstring& why) {
    DecoderLog(why);
    return DecoderExtractResult::kFailed;
}

DecoderExtractResult Cancelled(const std::wstring& path) {
    DecoderLog(L"cancelled at " + path);
    return DecoderExtractResult::kCancelled;
}

DecoderExtractResult Outcome(const MemberJob& job, const std::wstring& path) {
    std::wstring error = ErrorText(job.Error());
    switch (job.FailedStage()) {
    case MemberJob::Stage::kFolder:
        return Failed(L"cannot create the folder of " + path + error);
    case MemberJob::Stage::kCreate:
        return Failed(L"cannot create " + path + error);
    case MemberJob::Stage::kDecode:
        break;
    }
    switch (job.Outcome()) {
    case MemberDecoder::Result::kOk:
        return DecoderExtractResult::kSucceeded;
    case MemberDecoder::Result::kCancelled:
        return Cancelled(path);
    case MemberDecoder::Result::kReadFailed:
        return Failed(L"cannot read the data of " + path + error);
    case MemberDecoder::Result::kWriteFailed:
        return Failed(L"cannot write " + path + error);
    case MemberDecoder::Result::kWrongPassword:
        return Failed(L"the password does not match " + path);
    default:
        return Failed(L"cannot decode " + path);
    }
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

    // Folder members are made here in member order; every file member is a
    // job for the decoding threads.
    std::vector<std::unique_ptr<MemberJob>> jobs;
    std::vector<size_t> jobOf(entries.size(), SIZE_MAX);
    bool encrypted = false;
    MemberWorkers workers(reader, algorithms_, password_);
    if (!workers.Prepare())
        return Failed(L"cannot create an event" + ErrorText(GetLastError()));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory)
            continue;
        encrypted = encrypted || entries[i].aes;
        jobOf[i] = jobs.size();
        jobs.push_back(
            std::make_unique<MemberJob>(entries[i], paths[i], target, workers.StopFlag(), workers.WakeEvent()));
    }
    // The threads share the providers, so they are opened before any starts.
    if (encrypted && !algorithms_.Open())
        return Failed(L"the system's AES or HMAC-SHA1 provider is not available");
    unsigned count = ChooseWorkerCount(ProcessorsOfThisProcess(), jobs.size(), AvailableMemory());
    if (!jobs.empty() && !workers.Start(jobs, count))
        return Failed(L"cannot start a decoding thread");

    // The archive is one item to the viewer: no ReportFile per member, since
    // a viewer closes its current item at each ReportFile and the updates
    // below count from the archive's first byte. Members that end early are
    // reported when their turn comes, so the calls are those of one thread
    // decoding member after member.
    IByteProgress* progress = record.progress;
    if (progress)
        progress->BeginItem(needed);
    uint64_t done = 0;
    std::vector<uint64_t> records;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        const std::wstring& path = paths[i];
        if (entry.directory) {
            if (!target.CreateFolders(path))
                return Failed(L"cannot create the folder " + path + ErrorText(GetLastError()));
            continue;
        }
        MemberJob& job = *jobs[jobOf[i]];
        for (;;) {
            // Read before the records are taken: once no thread runs, none adds any.
            bool lastLook = workers.Running() == 0;
            bool ended = job.TakeRecords(records);
            for (uint64_t r : records) {
                bool cancel = r == MemberJob::kCancelQuestion ? progress && progress->IsCancelled()
                                                              : progress && progress->Update(done + r);
                if (cancel)
                    return Cancelled(path);
            }
            if (ended)
                break;
            if (lastLook) {
                job.Abandon();
                continue;
            }
            // A member that stalls still sees a cancel in time.
            if (!workers.WaitForNews(kReplayMilliseconds) && records.empty() && progress && progress->IsCancelled())
                return Cancelled(path);
        }
        if (DecoderExtractResult result = Outcome(job, path); result != DecoderExtractResult::kSucceeded)
            return result;
        if (!job.MoveIntoPlace())
            return Failed(L"cannot put " + path + L" in place" + ErrorText(GetLastError()));
        done += entry.uncompressedSize;
    }
    return DecoderExtractResult::kSucceeded;
}
