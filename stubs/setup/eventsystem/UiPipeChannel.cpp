#include "stubs/setup/eventsystem/UiPipeChannel.h"

#include "platform/core/LocalPipeServer.h"
#include "platform/core/NumberText.h"
#include "platform/core/Printf.h"

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\ToServer";
constexpr wchar_t kClose[] = L"CLOSE";
constexpr wchar_t kMoreData[] = L"more data";
constexpr DWORD kChunkBytes = 1024;
constexpr DWORD kDefaultTimeoutMs = 5000;
constexpr size_t kShutdownFieldChars = 20;

// Resolved at run time: neither export exists before Vista, where the DACL
// and the one-instance rule are the only guard left.
using PipeProcessIdFn = BOOL(WINAPI*)(HANDLE, PULONG);

PipeProcessIdFn GetKernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<PipeProcessIdFn>(reinterpret_cast<void*>(GetProcAddress(kernel, name)))
                  : nullptr;
}

// False only when the id can be read and is not the expected one.
bool PeerIdMatches(HANDLE pipe, const char* function, DWORD expected) {
    if (expected == 0) return true;
    PipeProcessIdFn query = GetKernelFunction(function);
    if (!query) return true;
    ULONG id = 0;
    if (!query(pipe, &id)) return false;
    return id == expected;
}

// The message types and the final result travel as unsigned decimal; a signed
// text of the same bits ("-536870911") reads the same.
uint32_t ParseUnsigned(const std::wstring& text) { return static_cast<uint32_t>(ParseIntW(text.c_str(), nullptr, 10)); }

class ChannelLock {
public:
    explicit ChannelLock(UiPipeChannel& channel) : channel_(channel) { channel_.Lock(); }
    ~ChannelLock() { channel_.Unlock(); }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

private:
    UiPipeChannel& channel_;
};

}  // namespace

// The lock is made here rather than on first use: two threads forwarding
// their first messages at once would otherwise both initialise it.
UiPipeChannel::UiPipeChannel() : buffer_(kChunkBytes / sizeof(wchar_t) + 1, L'\0') {
    InitializeCriticalSection(&lock_);
}

UiPipeChannel::~UiPipeChannel() {
    Shutdown();
    DeleteCriticalSection(&lock_);
}

void UiPipeChannel::ExpectPeer(DWORD processId, HANDLE process) {
    peerId_ = processId;
    peerProcess_ = process;
}

std::wstring UiPipeChannel::MakePipeName() const { return kPipePrefix + suffix_; }

bool UiPipeChannel::Open(bool server, const std::wstring& suffix) {
    if (isOpen_) return true;
    isServer_ = server;
    suffix_ = suffix;
    const std::wstring name = MakePipeName();
    if (server) {
        // Overlapped, so that waiting for the client can also watch the
        // child's process handle.
        ioEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!ioEvent_) return false;
        pipe_.Reset(CreateLocalPipeServer(name.c_str(), kChunkBytes, kDefaultTimeoutMs, FILE_FLAG_OVERLAPPED));
    } else {
        // Identification level only: a server squatting on the name cannot act as us.
        pipe_.Reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe_) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            SetNamedPipeHandleState(pipe_.Get(), &mode, nullptr, nullptr);
            if (!PeerIdMatches(pipe_.Get(), "GetNamedPipeServerProcessId", peerId_)) {
                pipe_.Reset();
                SetLastError(ERROR_ACCESS_DENIED);
            }
        }
    }
    isOpen_ = pipe_.IsValid();
    return isOpen_;
}

bool UiPipeChannel::WaitIo(OVERLAPPED& io, BOOL started, DWORD& transferred, HANDLE also) {
    if (started) return GetOverlappedResult(pipe_.Get(), &io, &transferred, FALSE) != FALSE;
    const DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) {
        // The count of a partial message read comes only from the result.
        GetOverlappedResult(pipe_.Get(), &io, &transferred, FALSE);
        SetLastError(ERROR_MORE_DATA);
        return false;
    }
    if (error != ERROR_IO_PENDING) return false;
    const HANDLE waits[2] = {io.hEvent, also};
    const DWORD count = also ? 2 : 1;
    if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // The operation must be over before the OVERLAPPED goes away.
        CancelIo(pipe_.Get());
        GetOverlappedResult(pipe_.Get(), &io, &transferred, TRUE);
        SetLastError(ERROR_BROKEN_PIPE);
        return false;
    }
    return GetOverlappedResult(pipe_.Get(), &io, &transferred, FALSE) != FALSE;
}

bool UiPipeChannel::Connect() {
    if (connected_) return true;
    for (;;) {
        OVERLAPPED io = {};
        io.hEvent = ioEvent_.Get();
        ResetEvent(io.hEvent);
        DWORD ignored = 0;
        const BOOL started = ConnectNamedPipe(pipe_.Get(), &io);
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        bool ok = started || error == ERROR_PIPE_CONNECTED;
        if (!ok && error == ERROR_NO_DATA && peerId_ != 0) {
            // Some client came and went before we listened; the expected one may still come.
            DisconnectNamedPipe(pipe_.Get());
            continue;
        }
        if (!ok) ok = WaitIo(io, FALSE, ignored, peerProcess_);
        if (!ok) return false;
        if (PeerIdMatches(pipe_.Get(), "GetNamedPipeClientProcessId", peerId_)) break;
        DisconnectNamedPipe(pipe_.Get());
    }
    connected_ = true;
    return true;
}

bool UiPipeChannel::WriteRaw(const void* data, DWORD bytes, bool flush) {
    if (!pipe_) return false;
    DWORD written = 0;
    bool ok;
    if (isServer_) {
        OVERLAPPED io = {};
        io.hEvent = ioEvent_.Get();
        ResetEvent(io.hEvent);
        const BOOL started = WriteFile(pipe_.Get(), data, bytes, &written, &io);
        ok = WaitIo(io, started, written, nullptr);
    } else {
        ok = WriteFile(pipe_.Get(), data, bytes, &written, nullptr) != FALSE;
    }
    if (!ok || written != bytes) return false;
    if (flush) FlushFileBuffers(pipe_.Get());
    return true;
}

bool UiPipeChannel::ReadChunk(DWORD& bytesRead, DWORD& error) {
    bytesRead = 0;
    bool ok;
    if (isServer_) {
        OVERLAPPED io = {};
        io.hEvent = ioEvent_.Get();
        ResetEvent(io.hEvent);
        const BOOL started = ReadFile(pipe_.Get(), buffer_.data(), kChunkBytes, &bytesRead, &io);
        ok = WaitIo(io, started, bytesRead, nullptr);
    } else {
        ok = ReadFile(pipe_.Get(), buffer_.data(), kChunkBytes, &bytesRead, nullptr) != FALSE;
    }
    error = ok ? ERROR_SUCCESS : GetLastError();
    return ok;
}

std::wstring UiPipeChannel::ReadMessage(bool afterWrite) {
    readFailed_ = true;
    if (!pipe_) return std::wstring();
    if (!afterWrite && isServer_ && !Connect()) return std::wstring();
    std::wstring result;
    for (;;) {
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;
        const bool ok = ReadChunk(bytes, error);
        if (!ok && error != ERROR_MORE_DATA) return std::wstring();
        buffer_[bytes / sizeof(wchar_t)] = L'\0';
        result.append(buffer_.data());
        if (ok) break;
        // ERROR_MORE_DATA: the rest of the message is still in the pipe.
    }
    readFailed_ = false;
    return result;
}

std::wstring UiPipeChannel::Transact(const std::wstring& text) {
    readFailed_ = true;
    if (!WriteRaw(text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), false)) return std::wstring();
    return ReadMessage(true);
}

bool UiPipeChannel::ReadRequest(std::wstring& text) {
    text.clear();
    readFailed_ = true;
    if (!pipe_) return false;
    text = ReadMessage(false);
    return text == kClose;
}

bool UiPipeChannel::Post(const std::wstring& text) {
    return WriteRaw(text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), true);
}

bool UiPipeChannel::SendClose() { return Post(kClose); }

std::wstring UiPipeChannel::RequestClose() { return Transact(kClose); }

void UiPipeChannel::Lock() { EnterCriticalSection(&lock_); }

void UiPipeChannel::Unlock() { LeaveCriticalSection(&lock_); }

int UiPipeChannel::Forward(uint32_t type, const std::wstring& text) {
    ChannelLock hold(*this);
    // The acknowledgement is not examined: a broken pipe shows in the answer.
    Transact(WFormat(L"%u", type));
    const std::wstring answer = Transact(text);
    return ParseIntW(answer.c_str(), nullptr, 10);
}

std::wstring UiPipeChannel::RequestMoreData() { return Transact(kMoreData); }

std::wstring UiPipeChannel::JoinRecordFields(const std::vector<std::wstring>& fields) {
    std::wstring joined;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined += kFieldSeparator;
        joined += fields[i];
    }
    return joined;
}

void UiPipeChannel::SetFinalResult(uint32_t result) {
    ChannelLock hold(*this);
    finalResult_ = result;
    resultPending_ = true;
}

void UiPipeChannel::Shutdown() {
    ChannelLock hold(*this);
    if (resultPending_) {
        // Each number travels in a 20-character field padded with NULs; the
        // reader's text ends at the first NUL.
        std::wstring type(kShutdownFieldChars, L'\0');
        std::wstring result(kShutdownFieldChars, L'\0');
        WFormatToBuffer(&type[0], kShutdownFieldChars, L"%u", kTerminateType);
        WFormatToBuffer(&result[0], kShutdownFieldChars, L"%u", finalResult_);
        Transact(type);
        Transact(result);
        RequestClose();
        resultPending_ = false;
    }
    if (pipe_) pipe_.Reset(INVALID_HANDLE_VALUE);
    connected_ = false;
}

bool UiPipeChannel::AnswerMoreData(const std::wstring& args) {
    std::wstring request;
    ReadRequest(request);
    if (readFailed_) return false;
    return Post(args);
}

UiPipeChannel::ServeResult UiPipeChannel::Serve(const MessageHandler& handler) {
    ServeResult served;
    std::wstring type;
    std::wstring text;
    // Every read and write is checked: a client that died must end the
    // loop, not leave it answering empty requests.
    bool closed = ReadRequest(type);
    while (!closed && !readFailed_) {
        if (!SendClose()) break;
        closed = ReadRequest(text);
        if (closed || readFailed_) break;
        const uint32_t typeValue = ParseUnsigned(type);
        bool written;
        if ((typeValue & 0xFF000000u) == kTerminateType) {
            served.result = ParseUnsigned(text);
            served.resultReceived = true;
            written = SendClose();
        } else {
            written = Post(WFormat(L"%d", handler(typeValue, text)));
        }
        if (!written) break;
        closed = ReadRequest(type);
    }
    served.peerLost = !closed;
    if (!served.resultReceived) served.result = kNoResult;
    return served;
}
