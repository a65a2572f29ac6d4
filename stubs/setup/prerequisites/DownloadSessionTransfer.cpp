// The transfer of an open HTTP or FTP answer into the partial file, the
// reconnection after a drop, and placing the finished file.
#include "stubs/setup/prerequisites/DownloadSession.h"

#include "platform/core/FileUtil.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"
#include "stubs/setup/prerequisites/FullAccessDescriptor.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

#include <climits>
#include <memory>

namespace {

bool IsDropError(DWORD error) {
    return error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_CONNECTION_ABORTED ||
           error == ERROR_INTERNET_CONNECTION_RESET || error == ERROR_INTERNET_DISCONNECTED;
}

int ClampToInt(uint64_t value) {
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

uint64_t FileSizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// Reconnections in a row that brought no new byte before the download gives up.
constexpr int kFruitlessReconnects = 3;

}  // namespace

IBootstrapperProgress* DownloadSession::Progress() const {
    return owner.progress_;
}

HANDLE DownloadSession::CreatePartialFile(bool append) const {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, FALSE};
    ScopedSecurityDescriptor descriptor;
    if (owner.grantEveryone_ && !append) descriptor = MakeFullAccessDescriptor();
    attributes.lpSecurityDescriptor = descriptor.Get();
    HANDLE file = CreateFileW(partial, GENERIC_READ | GENERIC_WRITE, 0, descriptor.Get() ? &attributes : nullptr,
                              append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && append) {
        detail::LastErrorKeeper keep;
        SetFilePointer(file, 0, nullptr, FILE_END);
    }
    return file;
}

DWORD DownloadSession::Transfer() {
    IBootstrapperProgress* progress = owner.progress_;
    if (progress) progress->Begin(1, ClampToInt(remoteSize), target);
    if (IsCancelled()) return kDownloadCancelled;
    DWORD error = FileUtil::CreateFolderPath(FileUtil::GetFolderPart(partial), true);
    if (error) {
        ReportError(nullptr, error);
        return error;
    }
    ScopedHandle file(CreatePartialFile(resumeOffset > 0));
    if (!file) {
        error = GetLastError();
        if (IsCancelled()) return kDownloadCancelled;
        ReportError(nullptr, error);
        return error;
    }
    if (progress) progress->Step(ClampToInt(resumeOffset));
    std::unique_ptr<char[]> buffer(new char[kTransferBlockSize]);
    int fruitless = 0;
    uint64_t sizeAtReconnect = resumeOffset;
    // After a read more data is most likely waiting: take it without asking
    // (IRF_NO_WAIT never waits) and ask only when nothing was there. Under
    // Wine each query is a socket round trip through the server, which
    // halved the throughput; and a plain read larger than what is there
    // would wait for the whole block, beyond the reach of Cancel.
    bool queryFirst = true;
    for (;;) {
        DWORD available = 0;
        DWORD read = 0;
        if (queryFirst) {
            error = QueryAvailable(available);
            if (!error && available != 0) {
                DWORD want = std::min<DWORD>(available, kTransferBlockSize);
                error = Call(AsyncKind::Read, [&] {
                    return InternetReadFile(request.Get(), buffer.get(), want, &read) != FALSE;
                });
            }
        } else {
            INTERNET_BUFFERSW block{};
            block.dwStructSize = sizeof(block);
            block.lpvBuffer = buffer.get();
            block.dwBufferLength = kTransferBlockSize;
            bool done = false;
            error = Call(AsyncKind::Read, [&] {
                done = InternetReadFileExW(request.Get(), &block, IRF_NO_WAIT, reinterpret_cast<DWORD_PTR>(this)) !=
                       FALSE;
                return done;
            });
            // A read that went pending only waited for data: its completion
            // reports no count and the length still holds the buffer's size.
            read = done ? block.dwBufferLength : 0;
            if (!error && read == 0) {
                queryFirst = true;
                continue;
            }
            available = read;
        }
        queryFirst = error != 0 || read == 0;
        if (error == static_cast<DWORD>(kDownloadCancelled)) return error;
        bool ended = !error && (available == 0 || read == 0);
        if (ended) {
            uint64_t size = FileSizeOf(file.Get());
            if (remoteSize == 0 || size >= remoteSize) break;
            // Wine ends a dropped body cleanly: the size shows the drop.
            error = ERROR_INTERNET_CONNECTION_ABORTED;
            if (!reconnectAllowed) {
                ReportError(nullptr, kDownloadTruncated);
                return kDownloadTruncated;
            }
        }
        if (error) {
            if (!IsDropError(error) || !reconnectAllowed) {
                ReportError(nullptr, error);
                return error;
            }
            uint64_t size = FileSizeOf(file.Get());
            fruitless = size > sizeAtReconnect ? 0 : fruitless + 1;
            sizeAtReconnect = size;
            if (fruitless > kFruitlessReconnects) {
                ReportError(nullptr, kDownloadTruncated);
                return kDownloadTruncated;
            }
            error = Reconnect(file.Get());
            if (error) {
                if (error != static_cast<DWORD>(kDownloadCancelled)) ReportError(nullptr, error);
                return error;
            }
            continue;
        }
        DWORD written = 0;
        if (!WriteFile(file.Get(), buffer.get(), read, &written, nullptr) || written != read) {
            error = GetLastError();
            ReportError(nullptr, error);
            return error;
        }
        if (progress) progress->Step(static_cast<int>(written));
        while (progress && progress->IsPaused() && !completed && !IsCancelled()) {
            GetDownloaderSeams().sleep(10);
        }
        if (IsCancelled()) return kDownloadCancelled;
    }
    file.Close();
    CloseRequest();
    return PlaceTarget();
}

DWORD DownloadSession::Reconnect(HANDLE file) {
    CloseRequest();
    FlushFileBuffers(file);
    uint64_t size = FileSizeOf(file);
    resumeOffset = owner.resume_ ? size : 0;
    DWORD error = OpenMirrors(L"GET");
    if (error) return error;
    if (size != 0 && resumeOffset != size) return ERROR_INTERNET_TIMEOUT;
    return 0;
}

DWORD DownloadSession::PlaceTarget() {
    DeleteFileW(target);
    if (!MoveFileW(partial, target)) {
        if (!CopyFileW(partial, target, FALSE)) {
            DWORD error = GetLastError();
            ReportError(nullptr, error);
            return error;
        }
        DeleteFileW(partial);
    }
    if (owner.progress_) owner.progress_->End(1, 0);
    return 0;
}
