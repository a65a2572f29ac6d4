/*
 * Builds a setup executable with a payload at test time. The Write* and Copy methods put data
 * files into the scratch folder, and the entry functions turn host paths into JSON fragments.
 * Write joins these fragments behind a settings entry, saves the description with a shell script,
 * and has the host run write_payload.py over the built setup.exe. Data files must therefore exist
 * before Write is called. Failures inside Write are reported as non-fatal test expectations, while
 * the file helpers return false.
 */
#include "tests/e2e/ExtractionDialogRunPayload.h"

#include "platform/core/Holders.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <vector>

namespace extractionrun {

namespace {

// Escapes backslash, quote, CR and LF; all other bytes, UTF-8 included, are copied unchanged. A
// settings line break thus becomes the four characters \r\n inside the JSON string.
std::string JsonText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

void MakeFoldersFor(const std::wstring& path) {
    // Starting at index 3 skips the root "C:\". For C:\a\b\f.bin this creates C:\a, then C:\a\b,
    // and leaves the file name alone. Results are ignored because a folder may already exist; a
    // real failure shows when the file itself is created.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

}  // namespace

std::wstring RunPackage() { return BuildFile(L"fixtures\\run\\product.msi"); }
std::wstring DecoderLibrary() { return BuildFile(L"stubs\\setup\\decoder\\decoder.dll"); }

// The file path is read by the host's Python, so it must be a host path, not a Windows one.
std::string FileEntry(const std::string& name, int group, int kind, const std::string& file) {
    return ",{\"name\": \"" + JsonText(name) + "\", \"group\": " + std::to_string(group) +
           ", \"kind\": " + std::to_string(kind) + ", \"file\": \"" + JsonText(file) + "\"}";
}

std::string ZipFolderEntry(const std::string& name, int group, int kind, const std::string& folder) {
    return ",{\"name\": \"" + JsonText(name) + "\", \"group\": " + std::to_string(group) +
           ", \"kind\": " + std::to_string(kind) + ", \"zip\": {\"dir\": \"" + JsonText(folder) + "\"}}";
}

std::string DecoderEntry() { return FileEntry("decoder.dll", 2, 8, hostbuild::UnixPath(DecoderLibrary())); }

std::string PayloadWriter::HostPath(const std::wstring& path) const { return hostbuild::UnixPath(path); }

bool PayloadWriter::WriteNoise(const std::wstring& relative, uint64_t size, uint32_t seed) {
    const std::wstring path = File(relative);
    MakeFoldersFor(path);
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return false;
    std::vector<uint32_t> block(1 << 18);  // 1 MiB
    // The + 1 keeps seed 0 from giving state 0, which xorshift can never leave. Equal seeds and
    // sizes give equal files.
    uint32_t state = seed * 2654435761u + 1;
    while (size > 0) {
        for (uint32_t& word : block) {  // xorshift32
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            word = state;
        }
        // The minimum is taken in 64 bits before narrowing. 2.5 MiB goes out as 1, 1 and 0.5 MiB;
        // size 0 leaves an empty file.
        const DWORD bytes = static_cast<DWORD>(std::min<uint64_t>(size, block.size() * 4));
        DWORD written = 0;
        if (!WriteFile(file.Get(), block.data(), bytes, &written, nullptr) || written != bytes)
            return false;
        size -= bytes;
    }
    return true;
}

bool PayloadWriter::WriteText(const std::wstring& relative, const std::string& text) {
    const std::wstring path = File(relative);
    MakeFoldersFor(path);
    return hostbuild::WriteBytes(path, text);
}

bool PayloadWriter::Copy(const std::wstring& from, const std::wstring& relative) {
    const std::wstring path = File(relative);
    MakeFoldersFor(path);
    return CopyFileW(from.c_str(), path.c_str(), FALSE) != 0;
}

// The name goes unquoted into the script and is widened byte by byte, so it must be plain ASCII
// without blanks.
std::wstring PayloadWriter::Write(const std::string& name, const std::wstring& id, unsigned flags,
                                  const std::string& settings, const std::string& entries) {
    const std::string unixFolder = HostPath(folder_.Path());
    const std::string unixSource = HostPath(SourceDir());
    const std::string unixSetup = HostPath(BuildFile(L"setup.exe"));
    EXPECT_FALSE(unixFolder.empty() || unixSource.empty() || unixSetup.empty()) << "no host paths";
    const std::string description = "{\"id\": \"" + hostbuild::Utf8(id) + "\", \"flags\": " + std::to_string(flags) +
                                    ", \"entries\": [{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, "
                                    "\"text16\": \"" + JsonText(settings) + "\"}" + entries + "]}";
    const std::wstring wideName(name.begin(), name.end());
    const std::wstring status = File(wideName + L".status");
    // A status left by an earlier call with the same name would otherwise pass for this run's
    // result.
    DeleteFileW(status.c_str());
    // The exit code is written to .partial and then renamed, so .status never appears half
    // written.
    const std::string script = "cd '" + unixFolder + "' && python3 '" + unixSource +
                               "/tools/payload/write_payload.py' --desc " + name + ".json --exe '" + unixSetup +
                               "' --out setup-" + name + ".exe > " + name + ".log 2>&1\n"
                               "echo $? > " + name + ".partial && mv " + name + ".partial " + name + ".status\n";
    EXPECT_TRUE(hostbuild::WriteBytes(File(wideName + L".json"), description));
    EXPECT_TRUE(hostbuild::WriteBytes(File(wideName + L".sh"), script));
    EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/" + name + ".sh", status));
    EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(File(wideName + L".log"));
    return File(L"setup-" + wideName + L".exe");
}

}  // namespace extractionrun
