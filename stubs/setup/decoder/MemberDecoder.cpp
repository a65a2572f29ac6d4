/*
 * Decodes one member from the archive into an output file and checks the result. Decode finds the
 * data through the local header, sets up decryption and inflating as the entry needs, and lets
 * Pump move the chunks: read, decrypt, inflate, sink. The sink writes by itself or passes blocks
 * to writer_, which then writes, and reports progress, on its own thread. Size, CRC and
 * authentication code are checked after the last byte, so damage may show only once output has
 * been written.
 */
#include "stubs/setup/decoder/MemberDecoder.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include "stubs/setup/decoder/LocalHeader.h"
#include "stubs/setup/decoder/ZipFormat.h"
#include <zlib.h>
#include <algorithm>

namespace {

constexpr uint32_t kChunk = 64 * 1024;
constexpr uint32_t kMaxSaltLength = 16;

// Meant for failed reads only: kOk would come out as kDamaged.
MemberDecoder::Result FromHeader(LocalHeader::ReadResult result) {
    return result == LocalHeader::ReadResult::kReadFailed ? MemberDecoder::Result::kReadFailed
                                                          : MemberDecoder::Result::kDamaged;
}

}  // namespace

MemberDecoder::MemberDecoder(const ArchiveReader& reader, CngAlgorithms& algorithms, const std::string& password)
    : reader_(reader), algorithms_(algorithms), password_(password), buffer_(kChunk) {}

// Reads the salt and the password verifier in front of the encrypted data and prepares decryptor_,
// which must happen before Pump decrypts. With a 16-byte salt and a 2-byte verifier that is 18
// bytes.
MemberDecoder::Result MemberDecoder::OpenCipher(const ZipEntry& entry, uint64_t dataOffset) {
    if (!algorithms_.Open())
        return Result::kCryptoFailed;
    uint8_t head[kMaxSaltLength + zip::kAesVerifierSize];
    uint32_t saltLength = AesCtrDecryptor::SaltLength(entry.aesStrength);
    if (!reader_.ReadAt(dataOffset, head, saltLength + zip::kAesVerifierSize))
        return Result::kReadFailed;
    switch (decryptor_.Init(algorithms_, password_, entry.aesStrength, head, head + saltLength)) {
    case AesCtrDecryptor::Result::kOk:
        return Result::kOk;
    case AesCtrDecryptor::Result::kWrongPassword:
        return Result::kWrongPassword;
    default:
        return Result::kCryptoFailed;
    }
}

MemberDecoder::Result MemberDecoder::CheckPassword(const ZipEntry& entry) {
    if (!entry.aes)
        return Result::kOk;
    LocalHeader header;
    LocalHeader::ReadResult read = LocalHeader::Read(reader_, entry, header);
    if (read != LocalHeader::ReadResult::kOk)
        return FromHeader(read);
    return OpenCipher(entry, header.dataOffset);
}

// position and failure are references: position ends just behind the data, where Decode reads the
// authentication code, and failure is set by the sink while Pump runs.
MemberDecoder::Result MemberDecoder::Pump(const ZipEntry& entry, uint64_t& position, uint64_t remaining,
                                          bool deflated, const Inflater::Sink& sink, const Result& failure,
                                          MemberProgress* progress) {
    // Stored data for a writer is read straight into its buffers, a buffer
    // at a time: under Wine every read is a system call of its own.
    const bool direct = writer_ && !deflated;
    // At least one round, so that an empty member still asks for a cancel.
    do {
        if (progress && !progress->BeforeChunk())
            return Result::kCancelled;
        uint8_t* buffer = buffer_.data();
        uint32_t room = kChunk;
        // A null buffer can also mean that the progress asked to stop. Decode replaces this result
        // with the writer's own status.
        if (direct && !(buffer = writer_->Claim(room)))
            return Result::kWriteFailed;
        uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(remaining, room));
        if (length == 0)
            break;
        if (!reader_.ReadAt(position, buffer, length))
            return Result::kReadFailed;
        // Decrypted in place, so a directly claimed buffer holds plain bytes before the sink
        // queues it.
        if (entry.aes && !decryptor_.Decrypt(buffer, length))
            return Result::kCryptoFailed;
        position += length;
        remaining -= length;
        // kEnd does not stop the loop: the remaining bytes are still read and decrypted, so
        // position reaches the end of the data.
        if (deflated) {
            Inflater::Status status = inflater_.Feed(buffer, length, sink);
            if (status == Inflater::Status::kSinkFailed)
                return failure;
            if (status == Inflater::Status::kOutOfMemory)
                return Result::kOutOfMemory;
            if (status == Inflater::Status::kDamaged) {
                DecoderLog(entry.name + L": the deflate stream is damaged");
                return Result::kDamaged;
            }
        } else if (!sink(buffer, length)) {
            return failure;
        }
    } while (remaining);

    return Result::kOk;
}

MemberDecoder::Result MemberDecoder::Decode(const ZipEntry& entry, OutputFile& out, MemberProgress* progress) {
    LocalHeader header;
    LocalHeader::ReadResult read = LocalHeader::Read(reader_, entry, header);
    if (read != LocalHeader::ReadResult::kOk)
        return FromHeader(read);

    uint64_t position = header.dataOffset;
    uint64_t remaining = entry.compressedSize;
    if (entry.aes) {
        Result cipher = OpenCipher(entry, position);
        if (cipher != Result::kOk)
            return cipher;
        uint32_t head = AesCtrDecryptor::SaltLength(entry.aesStrength) + zip::kAesVerifierSize;
        position += head;
        // compressedSize includes the salt, the verifier and the trailing authentication code. For
        // 128 bytes with an 18-byte head and a 10-byte code, 100 bytes of data remain.
        remaining -= head + zip::kAesAuthCodeSize;
    }
    const bool deflated = entry.DataMethod() == zip::kMethodDeflated;
    if (deflated && !inflater_.Reset())
        return Result::kOutOfMemory;

    uint64_t written = 0;
    uint32_t crc = crc32(0, nullptr, 0);
    Result failure = Result::kOk;
    const bool direct = writer_ && !deflated;
    Inflater::Sink sink = [&](const uint8_t* data, uint32_t length) {
        // Refuses a block that would exceed the recorded size before it is written. With a size of
        // 100000 and 65536 bytes done, at most 34464 more are accepted. written never passes the
        // size, so the subtraction cannot wrap.
        if (length > entry.uncompressedSize - written) {
            failure = Result::kDamaged;
            return false;
        }
        written += length;
        if (direct) {
            // The data was read into the writer's buffer.
            writer_->Filled(length);
            return true;
        }
        if (writer_) {
            // The writer's status tells why it refused the block.
            if (!writer_->Put(data, length)) {
                failure = Result::kWriteFailed;
                return false;
            }
            return true;
        }
        if (!out.Write(data, length)) {
            failure = Result::kWriteFailed;
            return false;
        }
        crc = crc32(crc, data, length);
        if (progress && !progress->Written(written)) {
            failure = Result::kCancelled;
            return false;
        }
        return true;
    };

    // Stored data is summed on this thread, inflated data on the writing one.
    if (writer_)
        writer_->Begin(out, progress, !deflated);
    Result result = Result::kOk;
    try {
        result = Pump(entry, position, remaining, deflated, sink, failure, progress);
    } catch (...) {
        uint32_t ignored = 0;
        DWORD error = 0;
        // The writer may still be using out, so it must finish before the exception leaves and the
        // caller can destroy the file.
        if (writer_)
            writer_->Finish(ignored, error);
        throw;
    }
    if (writer_) {
        // Every path waits here: the writer uses out until Finish returns.
        DWORD error = 0;
        BlockWriter::Status status = writer_->Finish(crc, error);
        // Even after a good Pump the last blocks may fail while Finish waits. Damage or a cancel
        // found by Pump is kept, as it explains the end better than the writer's status.
        if (result == Result::kOk || result == Result::kWriteFailed) {
            if (status == BlockWriter::Status::kWriteFailed) {
                result = Result::kWriteFailed;
                // The last error belongs to a thread, and the write failed on another one, so the
                // code is carried over for the caller.
                SetLastError(error);
            } else if (status == BlockWriter::Status::kStopped) {
                result = Result::kCancelled;
            }
        }
    }
    if (result != Result::kOk)
        return result;

    if (deflated && !inflater_.Ended()) {
        DecoderLog(entry.name + L": the deflate stream is cut short");
        return Result::kDamaged;
    }
    // The sink refuses surplus bytes, so a difference here means too few.
    if (written != entry.uncompressedSize) {
        DecoderLog(entry.name + L": the decoded size differs from the stored size");
        return Result::kDamaged;
    }
    // crc comes from Finish when there is a writer, otherwise from the sink.
    if (entry.HasCrc() && crc != entry.crc) {
        DecoderLog(entry.name + L": CRC mismatch");
        return Result::kDamaged;
    }
    if (entry.aes) {
        uint8_t code[zip::kAesAuthCodeSize];
        // Pump has moved position past the data: a start of 1000, a head of 18 and 100 data bytes
        // put the code at 1118.
        if (!reader_.ReadAt(position, code, sizeof(code)))
            return Result::kReadFailed;
        if (!decryptor_.CheckAuthCode(code)) {
            DecoderLog(entry.name + L": the authentication code does not match");
            return Result::kDamaged;
        }
    }
    return Result::kOk;
}
