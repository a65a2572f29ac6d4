#pragma once
// One end of a setup pipe: a message-mode named pipe "\\.\pipe\ToServer" +
// suffix carrying UTF-16 texts without terminator, one message each. Every
// message written is answered by one message read. Pipe errors are never
// raised: a broken pipe gives empty answers. One thread at a time.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"

#include <cstdint>
#include <vector>

class PipeChannel {
public:
    // Largest message read, in bytes.
    static constexpr uint32_t kMaxMessageBytes = 32656;

    PipeChannel();
    ~PipeChannel();
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    static RcString MakePipeName(const RcString& suffix);

    // Creates the server end (one instance, local clients only, open to the
    // current user, Administrators and SYSTEM; fails when a pipe of that name
    // exists already) or opens the client end of an existing pipe. True when
    // the channel is open; an open channel answers true at once.
    bool Open(bool server, const RcString& suffix);
    bool IsOpen() const { return open_; }
    bool IsServer() const { return isServer_; }
    // The peer answered "CLOSE" to the second number of a pair.
    bool IsPeerClosed() const { return peerClosed_; }

    // Writes the text as one message and reads one message as the answer;
    // empty when the channel is not open or the write or read fails.
    RcString Transact(const RcString& text);
    // Transact of the value in signed decimal.
    RcString SendNumber(int value);
    // SendNumber(a) (answer ignored), then SendNumber(b); an answer of exactly
    // "CLOSE" to b marks the peer closed. Returns the answer to b.
    RcString SendPair(int a, int b);
    // The pair (low 32 bits, high 32 bits) of a 64-bit value.
    RcString SendPair64(uint64_t value);
    RcString SendClose();
    // Writes the text as one message without waiting for an answer; with
    // flush, returns once the peer has read it. False when not open or the
    // write fails.
    bool WriteMessage(const RcString& text, bool flush);

    // Server: waits for a client unless one is connected, reads one message
    // and parses it as a decimal number. False when the channel is not open,
    // the read fails or is empty, or the message is exactly "CLOSE". Nothing
    // is answered.
    bool ReceiveNumber(int& value);
    // Reads one message of at most kMaxMessageBytes (a server first waits for
    // a client unless afterWrite); the text ends after its last whole
    // character. Empty on a failed connection or read, an empty message, or a
    // longer message (which is drained so the exchange stays in step).
    RcString ReadMessage(bool afterWrite);

private:
    bool open_ = false;
    bool isServer_ = false;
    RcString suffix_;
    ScopedHandle pipe_;
    std::vector<uint8_t> buffer_;
    bool peerClosed_ = false;
};
