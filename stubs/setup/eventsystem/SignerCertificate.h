#pragma once
// The certificate that signed a file, as the installer's signature check
// (MsiGetFileSignatureInformationW with an invalid hash fatal) reports it.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

struct SignerCertificate {
    // The whole certificate as encoded (DER).
    std::vector<uint8_t> encoded;
    // The serial number in the certificate's own order (least significant
    // byte first: reversed from openssl's text).
    std::vector<uint8_t> serial;
};

// The check's HRESULT; with S_OK (the signature verified) certificate is
// filled, otherwise it is left empty.
HRESULT ReadSignerCertificate(const std::wstring& path, SignerCertificate& certificate);

// Appends the signer's serial number bytes to bytes when the check succeeds;
// returns the check's HRESULT.
HRESULT GetSignerSerialNumber(const std::wstring& path, std::vector<uint8_t>& bytes);

// The bytes in order as lower-case hexadecimal numbers without leading
// zeros or separators: 0A FF gives "aff", 00 01 gives "01".
std::wstring FormatSerialText(const std::vector<uint8_t>& bytes);
