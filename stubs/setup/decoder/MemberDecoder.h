#pragma once
// Decodes the data of one member into an output file: reads it through the
// archive reader in chunks, decrypts WinZip AES members, inflates deflated
// ones, and checks the size, the CRC and the authentication code. Buffers are
// kept from member to member; one decoder serves one thread.
#include "stubs/setup/decoder/AesCtrDecryptor.h"
#include "stubs/setup/decoder/BlockWriter.h"
#include "stubs/setup/decoder/ArchiveReader.h"
#include "stubs/setup/decoder/CngAlgorithms.h"
#include "stubs/setup/decoder/Inflater.h"
#include "stubs/setup/decoder/MemberProgress.h"
#include "stubs/setup/decoder/OutputFile.h"
#include "stubs/setup/decoder/ZipEntry.h"
#include <cstdint>
#include <string>
#include <vector>

class MemberDecoder {
public:
    enum class Result {
        kOk,
        kReadFailed,
        kDamaged,        // bad header, bad data, wrong size, CRC or authentication code
        kWrongPassword,  // the AES verifier does not match
        kWriteFailed,
        kCryptoFailed,   // the system's cryptography is missing or failed
        kOutOfMemory,
        kCancelled,
    };

    // password is UTF-8; algorithms are opened on first use.
    MemberDecoder(const ArchiveReader& reader, CngAlgorithms& algorithms, const std::string& password);

    // Reads the AES salt and verifier of entry and checks the password
    // against them; kOk for a member that is not encrypted.
    Result CheckPassword(const ZipEntry& entry);

    // Decodes entry into out, reporting to progress (may be null) before
    // each chunk and after each block written.
    Result Decode(const ZipEntry& entry, OutputFile& out, MemberProgress* progress);

    // Hands the writes and the CRC of the following members to writer
    // (null: done here), which must outlive its use.
    void UseWriter(BlockWriter* writer) { writer_ = writer; }

private:
    Result OpenCipher(const ZipEntry& entry, uint64_t dataOffset);
    // Reads, decrypts and inflates the data into sink; failure is the
    // sink's reason for a refusal. position ends past the data.
    Result Pump(const ZipEntry& entry, uint64_t& position, uint64_t remaining, bool deflated,
                const Inflater::Sink& sink, const Result& failure, MemberProgress* progress);

    const ArchiveReader& reader_;
    CngAlgorithms& algorithms_;
    const std::string& password_;
    AesCtrDecryptor decryptor_;
    Inflater inflater_;
    std::vector<uint8_t> buffer_;
    BlockWriter* writer_ = nullptr;
};
