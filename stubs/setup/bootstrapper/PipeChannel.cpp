/*
 * Carries UTF-16 texts over a named pipe in message mode, so that one write on one side is one
 * read on the other. Open takes the server or the client end; after that the Send methods go
 * through Transact, which writes one message and then blocks in ReadMessage until the reply
 * arrives. Failures come back as empty texts, so a caller sees no difference between a broken pipe
 * and an empty reply.
 */
#include "stubs/setup/bootstrapper/PipeChannel.h"

#include "platform/core/LocalPipeServer.h"
#include "platform/core/NumberText.h"
#include "platform/core/Printf.h"

#include <cstring>
#include <string>

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\ToServer";
constexpr DWORD kDefaultTimeoutMs = 5000;

HANDLE CreateServerEnd(const RcString& name) {
    return CreateLocalPipeServer(name, PipeChannel::kMaxMessageBytes, kDefaultTimeoutMs, 0);
}

HANDLE OpenClientEnd(const RcString& name) {
    // Identification level only: a server squatting on the name cannot act as us.
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    // A client handle starts in byte mode even on a message pipe. Without this switch two messages
    // could arrive joined, and ReadMessage would not get ERROR_MORE_DATA for a long one.
    if (h != INVALID_HANDLE_VALUE) {
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    }
    return h;
}

}  // namespace

PipeChannel::PipeChannel() : buffer_(2 * kMaxMessageBytes) {}

PipeChannel::~PipeChannel() = default;

RcString PipeChannel::MakePipeName(const RcString& suffix) { return RcString(kPipePrefix) + suffix; }

bool PipeChannel::Open(bool server, const RcString& suffix) {
    // An open channel keeps its role and suffix, even when the arguments now differ.
    if (open_) return true;
    isServer_ = server;
    suffix_ = suffix;
    const RcString name = MakePipeName(suffix);
    pipe_.Reset(server ? CreateServerEnd(name) : OpenClientEnd(name));
    open_ = pipe_.IsValid();
    return open_;
}

bool PipeChannel::WriteMessage(const RcString& text, bool flush) {
    if (!pipe_.IsValid()) return false;
    const DWORD bytes = static_cast<DWORD>(text.GetLength()) * sizeof(wchar_t);
    DWORD written = 0;
    if (!WriteFile(pipe_.Get(), text.GetString(), bytes, &written, nullptr) || written != bytes) return false;
    if (flush) FlushFileBuffers(pipe_.Get());
    return true;
}

RcString PipeChannel::Transact(const RcString& text) {
    if (!WriteMessage(text, false)) return RcString();
    return ReadMessage(true);
}

RcString PipeChannel::SendNumber(int value) { return Transact(RcString(WFormat(L"%d", value))); }

RcString PipeChannel::SendPair(int a, int b) {
    SendNumber(a);
    RcString answer = SendNumber(b);
    if (answer == L"CLOSE") peerClosed_ = true;
    return answer;
}

RcString PipeChannel::SendPair64(uint64_t value) {
    // For example 5,000,000,000 goes out as 705032704, then 1. A low half of 2^31 or more is sent
    // as a negative number, so the receiver has to turn it back into an unsigned 32-bit value.
    return SendPair(static_cast<int>(static_cast<uint32_t>(value)), static_cast<int>(static_cast<uint32_t>(value >> 32)));
}

RcString PipeChannel::SendClose() { return Transact(L"CLOSE"); }

bool PipeChannel::ReceiveNumber(int& value) {
    if (!open_) return false;
    const RcString message = ReadMessage(false);
    // An empty text is a broken or closed pipe, not the number 0.
    if (message.IsEmpty() || message == L"CLOSE") return false;
    value = ParseIntW(message, nullptr, 10);
    return true;
}

RcString PipeChannel::ReadMessage(bool afterWrite) {
    if (!pipe_.IsValid()) return RcString();
    if (!afterWrite && isServer_) {
        // ERROR_PIPE_CONNECTED counts as success: the client came before this call or is still
        // connected from an earlier message.
        if (!ConnectNamedPipe(pipe_.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return RcString();
    }
    DWORD read = 0;
    if (!ReadFile(pipe_.Get(), buffer_.data(), kMaxMessageBytes, &read, nullptr)) {
        if (GetLastError() == ERROR_MORE_DATA) {
            // Each failing read still removes one part of the message. The loop goes on to the
            // last part, since a remainder left in the pipe would be taken for the next answer.
            while (!ReadFile(pipe_.Get(), buffer_.data(), kMaxMessageBytes, &read, nullptr) &&
                   GetLastError() == ERROR_MORE_DATA) {
            }
        }
        return RcString();
    }
    // An odd last byte is dropped: 7 bytes give 3 characters.
    const int chars = static_cast<int>(read / sizeof(wchar_t));
    if (chars == 0) return RcString();
    std::wstring text(static_cast<size_t>(chars), L'\0');
    std::memcpy(&text[0], buffer_.data(), static_cast<size_t>(chars) * sizeof(wchar_t));
    return RcString(std::move(text));
}
