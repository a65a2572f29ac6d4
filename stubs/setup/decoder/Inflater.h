#pragma once
// Decodes one raw deflate stream (a deflated member's data) fed in chunks.
#include <zlib.h>
#include <cstdint>
#include <functional>
#include <vector>

class Inflater {
public:
    enum class Status {
        kOk,          // the input was used up; more may follow
        kEnd,         // the stream ended (bytes after its end are ignored)
        kDamaged,     // the data is not a valid deflate stream
        kSinkFailed,  // the sink refused a block
        kOutOfMemory,
    };
    // Receives each decoded block; false stops the decoding.
    using Sink = std::function<bool(const uint8_t* data, uint32_t length)>;

    Inflater() = default;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Starts a new stream. False when zlib cannot allocate its state.
    bool Reset();
    // Decodes length bytes of input and hands the output to sink.
    Status Feed(const uint8_t* input, uint32_t length, const Sink& sink);
    bool Ended() const { return ended_; }

private:
    z_stream stream_ = {};
    bool initialized_ = false;
    bool ended_ = false;
    std::vector<uint8_t> output_;
};
