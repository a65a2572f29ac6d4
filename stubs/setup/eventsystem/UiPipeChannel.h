#pragma once
// One end of the pipe between the UI process (server) and the execute process
// (client): a message-mode pipe "\\.\pipe\ToServer" + suffix carrying UTF-16
// texts without terminator, one message each, numbers as decimal text.
// Fixed words: "CLOSE" (acknowledgement and end of exchange) and "more data".
// Pipe errors are never raised: a broken pipe gives empty answers.
//
// Forwarding one installer message (client, Forward): type as unsigned
// decimal -> "CLOSE"; text -> the answer as signed decimal. The terminate
// exchange (Shutdown): "218103808" -> "CLOSE"; result -> "CLOSE"; "CLOSE",
// whose read ends when the server closes its end.
#include "platform/core/Holders.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class UiPipeChannel {
public:
    static constexpr uint32_t kTerminateType = 0x0D000000;
    // Result of an execute phase whose process sent no final result.
    static constexpr uint32_t kNoResult = 1603;
    // Joins the record fields of a files-in-use message.
    static constexpr wchar_t kFieldSeparator[] = L"{&^&}";

    UiPipeChannel();
    // Shutdown, then releases the lock.
    ~UiPipeChannel();
    UiPipeChannel(const UiPipeChannel&) = delete;
    UiPipeChannel& operator=(const UiPipeChannel&) = delete;

    // Names the peer before Open. A client refuses a server whose process id
    // differs; a server refuses (disconnects and waits again for) a client
    // whose process id differs and, when process is given, stops waiting for
    // a client once that process has ended. 0 checks no id. The handle stays
    // the caller's and must outlive the channel's reads.
    void ExpectPeer(DWORD processId, HANDLE process);

    // Server: creates the only instance of the pipe (local clients only, open
    // to the current user, Administrators and SYSTEM); false when it exists
    // already or cannot be made. Client: opens the existing pipe at
    // identification level; false when it is missing or its server is not the
    // expected process. An open channel answers true at once.
    bool Open(bool server, const std::wstring& suffix);
    bool IsOpen() const { return isOpen_; }
    bool IsServer() const { return isServer_; }
    // A pipe handle is held (opened and not shut down).
    bool HasPipe() const { return pipe_.IsValid(); }
    // "\\.\pipe\ToServer" + suffix.
    std::wstring MakePipeName() const;

    // Writes text as one message and reads one message as the answer; empty
    // when not open or the write or read fails.
    std::wstring Transact(const std::wstring& text);
    // Reads one message (a server first waits for its client unless
    // afterWrite) in 1024-byte chunks; each chunk's text ends at its first NUL.
    // Empty on a failed connection or read or an empty message;
    // LastReadFailed tells a failure from an empty message.
    std::wstring ReadMessage(bool afterWrite);
    bool LastReadFailed() const { return readFailed_; }
    // Server: reads one request into text (cleared first). True exactly when
    // it is "CLOSE"; false also when not open or the read fails.
    bool ReadRequest(std::wstring& text);
    // Writes text as one message and waits until the peer read it; nothing is
    // read back. False when not open or the write fails.
    bool Post(const std::wstring& text);
    bool SendClose();
    // Transact of "CLOSE": ends the peer's serving loop.
    std::wstring RequestClose();

    // The whole-exchange lock; recursive, so an owner may hold it around
    // Forward or Shutdown.
    void Lock();
    void Unlock();

    // Client: forwards one installer message under the lock and returns the
    // server's answer (0 when it is empty, not a number, or the pipe broke).
    int Forward(uint32_t type, const std::wstring& text);
    // Client: asks for the held-back command-line arguments; empty on failure.
    std::wstring RequestMoreData();
    // The record fields of a files-in-use message as they travel.
    static std::wstring JoinRecordFields(const std::vector<std::wstring>& fields);

    // Records the installation's result for Shutdown to send.
    void SetFinalResult(uint32_t result);
    bool IsResultPending() const { return resultPending_; }
    uint32_t GetFinalResult() const { return finalResult_; }
    // Client: sends a pending final result (the terminate exchange) once.
    // Both ends: closes the pipe. Later operations behave as on a broken pipe.
    void Shutdown();

    // Server: waits for one request of held-back arguments (its content is
    // not examined) and posts args as the answer. False when the client is
    // lost first.
    bool AnswerMoreData(const std::wstring& args);

    struct ServeResult {
        uint32_t result = kNoResult;  // the final result received, else kNoResult
        bool resultReceived = false;  // a terminate exchange came
        bool peerLost = false;        // a read or write failed before "CLOSE"
    };
    // Answers the client's message type (unsigned), text (already joined)
    // pair; the value goes back as signed decimal.
    using MessageHandler = std::function<int(uint32_t type, const std::wstring& text)>;
    // Server: serves forwarded messages until the client sends "CLOSE" in
    // place of a type or text, or the client is lost. Close the channel
    // (Shutdown) afterwards: the client's last read ends then.
    ServeResult Serve(const MessageHandler& handler);

private:
    bool Connect();
    bool WriteRaw(const void* data, DWORD bytes, bool flush);
    bool ReadChunk(DWORD& bytesRead, DWORD& error);
    bool WaitIo(OVERLAPPED& io, BOOL started, DWORD& transferred, HANDLE also);

    CRITICAL_SECTION lock_;
    bool isOpen_ = false;
    bool isServer_ = false;
    bool connected_ = false;
    bool readFailed_ = false;
    std::wstring suffix_;
    ScopedHandle pipe_;
    ScopedHandle ioEvent_;
    DWORD peerId_ = 0;
    HANDLE peerProcess_ = nullptr;
    std::vector<wchar_t> buffer_;
    uint32_t finalResult_ = 0;
    bool resultPending_ = false;
};
