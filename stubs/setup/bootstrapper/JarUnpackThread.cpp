/*
 * Hands a job's folders, progress receiver and start event to a JarUnpacker and runs it; an
 * exception is caught here, since it must not leave a thread routine, and ends as kFailed.
 */
#include "stubs/setup/bootstrapper/JarUnpackThread.h"

#include "platform/core/ExceptionPresenter.h"
#include "stubs/setup/bootstrapper/DecoderArchiveExtraction.h"
#include "stubs/setup/prerequisites/JarUnpacker.h"

DWORD WINAPI RunJarUnpackerThread(void* state) {
    try {
        const auto& jobs = *static_cast<const JarUnpackState*>(state);
        std::vector<std::wstring> folders;
        for (const RcString& folder : jobs.folders)
            folders.push_back(folder.Std());
        JarUnpacker unpacker(std::move(folders), jobs.progress, jobs.startEvent);
        return static_cast<DWORD>(unpacker.Run());
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return JarUnpacker::kFailed;
}
