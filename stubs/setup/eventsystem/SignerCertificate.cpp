/*
 * Asks the installer for the certificate behind a file's signature and copies out what callers
 * need. Both readers go through QuerySigner, which fills a CertificateContext; its destructor
 * frees the context, so the encoded bytes and the serial number are copied before the function
 * returns. FormatSerialText works on such a copied serial and needs no context.
 */
#include "stubs/setup/eventsystem/SignerCertificate.h"

#include <wincrypt.h>
#include <msi.h>

#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"

namespace {

// MSI_INVALID_HASH_IS_FATAL: a file whose hash does not match fails.
constexpr DWORD kInvalidHashIsFatal = 1;

// crypt32 is not among the libraries the installer side links: the one
// call it needs (freeing the context msi.dll hands out) is looked up.
class CertificateContext {
public:
    CertificateContext() = default;
    ~CertificateContext() {
        if (!context_)
            return;
        // Loaded only when there is a context to free; the holder keeps the library until the call
        // below is done.
        LibraryHandle crypt32(LoadSystemLibrary(L"crypt32.dll"));
        using FreeProc = BOOL(WINAPI*)(PCCERT_CONTEXT);
        auto freeContext = crypt32.GetFunction<FreeProc>("CertFreeCertificateContext");
        if (freeContext)
            freeContext(context_);
    }
    CertificateContext(const CertificateContext&) = delete;
    CertificateContext& operator=(const CertificateContext&) = delete;

    // Meant for one call per object: a second result would overwrite the first pointer without
    // freeing it.
    PCCERT_CONTEXT* Receive() { return &context_; }
    PCCERT_CONTEXT Get() const { return context_; }

private:
    PCCERT_CONTEXT context_ = nullptr;
};

HRESULT QuerySigner(const std::wstring& path, CertificateContext& context) {
    // The two nulls say that no hash data is wanted.
    return MsiGetFileSignatureInformationW(path.c_str(), kInvalidHashIsFatal, context.Receive(), nullptr, nullptr);
}

void AppendSerial(PCCERT_CONTEXT context, std::vector<uint8_t>& bytes) {
    const CRYPT_INTEGER_BLOB& serial = context->pCertInfo->SerialNumber;
    bytes.insert(bytes.end(), serial.pbData, serial.pbData + serial.cbData);
}

}  // namespace

HRESULT ReadSignerCertificate(const std::wstring& path, SignerCertificate& certificate) {
    CertificateContext context;
    const HRESULT result = QuerySigner(path, context);
    // S_OK without usable certificate data is turned into E_FAIL, so S_OK from here means that
    // both fields were filled.
    if (result != S_OK || !context.Get() || !context.Get()->pCertInfo)
        return result == S_OK ? E_FAIL : result;
    certificate.encoded.assign(context.Get()->pbCertEncoded,
                               context.Get()->pbCertEncoded + context.Get()->cbCertEncoded);
    // AppendSerial adds to what is there, so an earlier serial has to go first.
    certificate.serial.clear();
    AppendSerial(context.Get(), certificate.serial);
    return result;
}

HRESULT GetSignerSerialNumber(const std::wstring& path, std::vector<uint8_t>& bytes) {
    CertificateContext context;
    const HRESULT result = QuerySigner(path, context);
    if (SUCCEEDED(result) && context.Get() && context.Get()->pCertInfo)
        AppendSerial(context.Get(), bytes);
    return result;
}

std::wstring FormatSerialText(const std::vector<uint8_t>& bytes) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    for (uint8_t byte : bytes) {
        // The high digit is written only when it is not zero: 0x3C gives "3c", 0x0A gives "a" and
        // 0x00 gives "0".
        if (byte >= 0x10)
            text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}
