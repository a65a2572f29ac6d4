/*
 * Unpacks archives through the decoder library, or adds up the size of their contents.
 * ExtractArchives gets the library from the extractor, opens each archive in a job of its own, has
 * one DecoderWorker run these jobs together with the plain entries, and then starts the JAR phase
 * for the folders noted on the way. GetArchivesContentSize plans and opens archives in the same
 * way but only asks for their sizes. PlanArchive serves both and also fills in the job's own
 * fields.
 */
#include "stubs/setup/bootstrapper/DecoderArchiveExtraction.h"

#include "platform/core/FileUtil.h"
#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/DecoderJob.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

#include <memory>

using namespace PayloadFormat;

namespace {

RcString WithBackslash(const RcString& folder) {
    // An empty folder stays empty; with a backslash added it would mean the root of the current
    // drive.
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

bool IsReportedKind(uint32_t kind) {
    return kind == kKindPrerequisiteArchive || kind == kKindPrerequisiteFolderArchive;
}

// A file that cannot be queried counts as 0 bytes. The two halves are joined to 64 bits: high 1
// and low 0 give 4294967296.
uint64_t SizeOnDisk(const RcString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Where one archive comes from and goes to.
struct ArchivePlan {
    RcString archivePath;
    uint64_t offset = 0;
    uint64_t size = 0;
    IByteFilter* filter = nullptr;
    RcString targetFolder;
    uint32_t kind = 0;
};

// index counts payload entries when fromPayload is true and the extractor's name values otherwise.
// Besides returning the plan, this writes the entry index, group, report path and origin into job.
ArchivePlan PlanArchive(PayloadExtractor& extractor, int index, bool fromPayload, DecoderJob& job,
                        bool forSizeOnly) {
    ArchivePlan plan;
    if (fromPayload) {
        const PayloadEntry& entry = extractor.GetEntry(index);
        plan.kind = entry.kind;
        job.entryIndex = index;
        job.group = entry.group;
        const RcString path = extractor.GetTargetFolder(entry.kind) + entry.name;
        if (IsReportedKind(entry.kind)) job.reportPath = path;
        plan.archivePath = extractor.GetPackageFilePath();
        // The archive is read in place inside the package file, so its offset is turned into a
        // position in that file and its size limits the range.
        plan.offset = static_cast<uint64_t>(extractor.GetFooter().Position(entry.offset));
        plan.size = entry.size;
        plan.filter = (entry.flags & kEntryInverted) ? extractor.GetByteFilter() : nullptr;
        // Taken from the joined path, so a subfolder in the entry name is kept: "sub\a.7z" is
        // unpacked into "sub" below the target folder.
        plan.targetFolder = FileUtil::GetFolderPart(path);
    } else {
        const PayloadNameValue& value = extractor.GetNameValue(index);
        plan.kind = value.kind;
        // Marks that no payload entry belongs to this job.
        job.entryIndex = -1;
        job.group = 0;
        plan.archivePath = extractor.GetPackageFolder() + value.name;
        plan.size = SizeOnDisk(plan.archivePath);
        if (IsReportedKind(value.kind)) job.reportPath = extractor.GetTargetFolder(value.kind) + value.name;
        if (value.kind == kKindFilesArchive || value.kind == kKindPackageArchive) {
            plan.targetFolder = WithBackslash(extractor.GetExtractionFolder()) + extractor.GetArchiveSubfolder();
        } else if (IsPrerequisiteKind(value.kind)) {
            plan.targetFolder = extractor.GetTargetFolder(value.kind);
        } else {
            plan.targetFolder = extractor.GetExtractionFolder();
        }
    }
    job.fromPayload = fromPayload;
    // A size query writes no files and so names no folder; the other values are the same as for an
    // extraction.
    if (forSizeOnly) plan.targetFolder = RcString();
    return plan;
}

void LogRefused(const RcString& archive, int answer) {
    RcString text;
    text.Format(L"The decoder library refused the archive %s (%d)", archive.GetString(), answer);
    LogIfOn(text.GetString());
}

}  // namespace

// Returns the first failure. All archives are opened before the worker starts, so one refused
// archive ends the call before any plain entry is handled.
int DecoderArchiveExtraction::ExtractArchives(PayloadExtractor& extractor, const std::vector<int>& plainEntries,
                                              const std::vector<int>& archives,
                                              const ExtractionCallbacks* callbacks, bool fromPayload) {
    IByteProgress* progress = callbacks ? callbacks->progress : nullptr;
    RcString decoderPath;
    ScopedHandle decoderLock;
    // Without archives the decoder is not needed, and the worker below handles just the plain
    // entries.
    if (!archives.empty()) {
        const int result = extractor.ExtractDecoder(decoderPath, decoderLock);
        if (result != kExtractOk) return result;
    }

    // Declared after the lock: the jobs give up the library before the lock goes.
    std::vector<std::unique_ptr<DecoderJob>> jobs;
    std::vector<RcString> jarFolders;
    for (int index : archives) {
        jobs.push_back(std::make_unique<DecoderJob>(library_));
        DecoderJob& job = *jobs.back();
        if (!library_.Load(decoderPath, job.Archive())) return kExtractNoDecoder;
        const ArchivePlan plan = PlanArchive(extractor, index, fromPayload, job, false);
        const int answer = library_.InitExtraction(job.Archive(), plan.archivePath, plan.offset, plan.size,
                                                   plan.filter, plan.targetFolder, extractor.GetPassword());
        if (answer != static_cast<int>(DecoderInitResult::kAccepted)) {
            LogRefused(fromPayload ? extractor.GetEntry(index).name : plan.archivePath, answer);
            return kExtractTargetUnusable;
        }
        // Comes after the acceptance check, so this call creates no folder for a refused archive.
        FileUtil::CreateFolderPath(plan.targetFolder, true, &extractor.CreatedFolders());
        if (extractor.GetUnpackJars() && plan.kind == kKindFilesArchive) jarFolders.push_back(plan.targetFolder);
        if (progress) job.contentSize = library_.GetTotalFilesSize(job.Archive());
    }

    std::vector<DecoderWorkerJob*> borrowed;
    // The worker gets plain pointers; jobs keeps ownership and must stay filled until Run returns.
    for (const auto& job : jobs) borrowed.push_back(job.get());
    DecoderWorker worker(extractor, plainEntries, std::move(borrowed));
    int result = worker.Run(callbacks);
    jobs.clear();
    // The JAR phase runs only after a successful extraction, and its result then becomes the
    // result of the whole call.
    if (result == kExtractOk && !jarFolders.empty()) {
        result = RunJarPhase(std::move(jarFolders), callbacks ? callbacks->postProgress : nullptr);
    }
    return result;
}

// A failure at any archive gives -1 and drops the sum so far: sizes 300 and 200 give 500, but -1
// if a third archive is refused.
int64_t DecoderArchiveExtraction::GetArchivesContentSize(PayloadExtractor& extractor,
                                                         const std::vector<int>& archives, bool fromPayload) {
    RcString decoderPath;
    ScopedHandle decoderLock;
    if (extractor.ExtractDecoder(decoderPath, decoderLock) != kExtractOk) return -1;
    int64_t total = 0;
    for (int index : archives) {
        // Lives for one round, so each archive's job is gone before the next is opened.
        DecoderJob job(library_);
        if (!library_.Load(decoderPath, job.Archive())) return -1;
        const ArchivePlan plan = PlanArchive(extractor, index, fromPayload, job, true);
        const int answer = library_.InitExtraction(job.Archive(), plan.archivePath, plan.offset, plan.size,
                                                   plan.filter, plan.targetFolder, extractor.GetPassword());
        if (answer != static_cast<int>(DecoderInitResult::kAccepted)) {
            LogRefused(plan.archivePath, answer);
            return -1;
        }
        total += static_cast<int64_t>(library_.GetTotalFilesSize(job.Archive()));
    }
    return total;
}

// Runs the unpacker on its own thread and blocks until it ends. The thread's exit code is returned
// as the extraction result.
int DecoderArchiveExtraction::RunJarPhase(std::vector<RcString> folders, IItemProgress* progress) {
    if (jarUnpacker_ == nullptr) {
        LogIfOn(L"No JAR unpacker in this build: the .pack files stay as they are");
        return kExtractOk;
    }
    // Lives on this stack frame while the thread uses it, which is why the wait below has no time
    // limit.
    JarUnpackState state;
    state.folders = std::move(folders);
    state.progress = progress;
    ScopedHandle startEvent;
    if (progress) {
        startEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!startEvent) return kExtractOutOfMemory;
        state.startEvent = startEvent.Get();
        // Handed over before ShowModal, which is the call that sets the event.
        progress->SetReadyEvent(startEvent.Get());
    }
    ScopedHandle thread(CreateThread(nullptr, 0, jarUnpacker_, &state, 0, nullptr));
    if (!thread) return kExtractOutOfMemory;
    // Shows the phase and sets the start event once it is on screen.
    if (progress) progress->ShowModal();
    WaitForSingleObject(thread.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeThread(thread.Get(), &code)) code = 0;
    return static_cast<int>(code);
}
