/*
 * Turns chunks of a raw deflate stream into blocks of at most 64 KiB for a sink. Reset must
 * succeed before the first Feed of a stream; zlib's state then carries over from one chunk to the
 * next.
 */
#include "stubs/setup/decoder/Inflater.h"

namespace {
constexpr uint32_t kOutputBlock = 64 * 1024;
// Negative window bits: a raw stream, without the zlib header and trailer.
constexpr int kRawWindowBits = -MAX_WBITS;
}  // namespace

Inflater::~Inflater() {
    if (initialized_)
        inflateEnd(&stream_);
}

bool Inflater::Reset() {
    ended_ = false;
    if (output_.empty())
        output_.resize(kOutputBlock);
    // A later stream reuses the memory zlib already holds.
    if (initialized_)
        return inflateReset(&stream_) == Z_OK;
    stream_ = {};
    initialized_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK;
    return initialized_;
}

Inflater::Status Inflater::Feed(const uint8_t* input, uint32_t length, const Sink& sink) {
    if (ended_)
        return Status::kEnd;
    stream_.next_in = const_cast<Bytef*>(input);
    stream_.avail_in = length;
    // One chunk can fill the output several times: 150 KiB of output reaches the sink as 64, 64
    // and 22 KiB. Room left over with no input remaining ends the round.
    for (;;) {
        stream_.next_out = output_.data();
        stream_.avail_out = static_cast<uInt>(output_.size());
        int rc = inflate(&stream_, Z_NO_FLUSH);
        uint32_t produced = static_cast<uint32_t>(output_.size() - stream_.avail_out);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR)
            return Status::kDamaged;
        if (rc == Z_MEM_ERROR)
            return Status::kOutOfMemory;
        if (produced && !sink(output_.data(), produced))
            return Status::kSinkFailed;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            return Status::kEnd;
        }
        // Z_BUF_ERROR only says that no progress was possible: all input is used.
        if (stream_.avail_in == 0 && stream_.avail_out != 0)
            return Status::kOk;
        // Reached when the output ended exactly at a full block and the extra call found nothing
        // more.
        if (rc == Z_BUF_ERROR && produced == 0)
            return Status::kOk;
    }
}
