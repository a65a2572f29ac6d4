// Reference: Windows' own MD5 (bcrypt) over a file in 64 KiB reads.
//   md5-loop.exe FILE
#include <windows.h>
#include <bcrypt.h>
#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    HANDLE in = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The bcrypt calls return 0 on success, so any other status leads to the error exit; the tests
    // run in order, and the hash is created only once its algorithm is open.
    if (in == INVALID_HANDLE_VALUE || BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) ||
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))
        return 1;
    std::vector<unsigned char> buffer(64 * 1024);
    DWORD got = 0;
    // The digest is built up chunk by chunk, so memory use does not grow with the file.
    while (ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
        BCryptHashData(hash, buffer.data(), got, 0);
    // An MD5 digest has 16 bytes, printed below as 32 lowercase hexadecimal digits.
    unsigned char digest[16];
    BCryptFinishHash(hash, digest, sizeof(digest), 0);
    for (unsigned char b : digest)
        wprintf(L"%02x", b);
    wprintf(L"\n");
    return 0;
}
