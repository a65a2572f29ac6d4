#pragma once
// Decodes the data of one member into an output file: reads it through the
// archive reader in chunks, decrypts WinZip AES members, inflates deflated
// ones, and checks the size, the CRC and the authentication code. Buffers are
// kept from member to member.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include "stubs/setup/decoder/AesCtrDecryptor.h"
#include "stubs/setup/decoder/ArchiveReader.h"
#include "stubs/setup/decoder/CngAlgorithms.h"
#include "stubs/setup/decoder/Inflater.h"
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

    // Decodes entry into out. progress (may be null) is asked IsCancelled
    // before each chunk and gets Update(done) after each block written, done
    // being the running byte count of the whole extraction.
    Result Decode(const ZipEntry& entry, OutputFile& out, IByteProgress* progress, uint64_t& done);

private:
    Result OpenCipher(const ZipEntry& entry, uint64_t dataOffset);

    const ArchiveReader& reader_;
    CngAlgorithms& algorithms_;
    const std::string& password_;
    AesCtrDecryptor decryptor_;
    Inflater inflater_;
    std::vector<uint8_t> buffer_;
};
