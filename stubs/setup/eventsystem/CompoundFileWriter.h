#pragma once
// Writes a new structured-storage (compound) file: its class and its streams
// at the root. The file is complete after Commit; a writer destroyed before
// that leaves whatever the storage wrote, which the caller deletes.
#include <windows.h>
#include <objbase.h>
#include <cstdint>
#include <string>
#include <vector>
#include <wrl/client.h>

class CompoundFileWriter {
public:
    CompoundFileWriter() = default;
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    // Creates (replaces) the file at path with the class id. The storage's
    // failure code on failure.
    HRESULT Create(const std::wstring& path, const CLSID& classId);
    // A new root stream named exactly name (no encoding here) with bytes.
    HRESULT WriteStream(const std::wstring& name, const std::vector<uint8_t>& bytes);
    // Commits and closes the file.
    HRESULT Commit();

private:
    Microsoft::WRL::ComPtr<IStorage> storage_;
};
