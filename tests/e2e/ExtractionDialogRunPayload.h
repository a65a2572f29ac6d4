#pragma once
// Payloads written at test time for the extraction and JAR runs: data files
// made in a scratch folder, and the built setup.exe with a payload of
// entries over them (tools/payload/write_payload.py, run on the host).
#include "tests/support/ScratchFolder.h"
#include <cstdint>
#include <string>

namespace extractionrun {

// The package of tests/bootstrapper-fixtures/run (setuprun::kProductCode).
std::wstring RunPackage();
// The built decoder.dll.
std::wstring DecoderLibrary();

// One payload entry as JSON, with the leading "," that joins it to the list.
std::string FileEntry(const std::string& name, int group, int kind, const std::string& file);
std::string ZipFolderEntry(const std::string& name, int group, int kind, const std::string& folder);
// The decoder entry (group 2, kind 8) over the built decoder.dll.
std::string DecoderEntry();

class PayloadWriter {
public:
    std::wstring File(const std::wstring& relative) const { return folder_.File(relative); }
    std::string HostPath(const std::wstring& path) const;

    // relative (below the folder, folders made) with size bytes that no
    // compressor shrinks, written in large blocks.
    bool WriteNoise(const std::wstring& relative, uint64_t size, uint32_t seed);
    bool WriteText(const std::wstring& relative, const std::string& text);
    bool Copy(const std::wstring& from, const std::wstring& relative);

    // setup-<name>.exe: the setup with a payload of id (32 hex digits),
    // footer flags, the settings entry (settings: lines joined by "\r\n", its
    // first line "[GeneralOptions]") and entries (FileEntry texts).
    std::wstring Write(const std::string& name, const std::wstring& id, unsigned flags, const std::string& settings,
                       const std::string& entries);

private:
    ScratchFolder folder_;
};

}  // namespace extractionrun
