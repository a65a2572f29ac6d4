/*
 * Writes a file under a temporary name and renames it over the target at the end. The order is
 * Create, Write, Close, MoveIntoPlace. A non-empty temporary_ means this object still has a file
 * to remove: Discard deletes by it, and a successful move clears it so that the destructor leaves
 * the finished file alone.
 */
#include "stubs/setup/decoder/OutputFile.h"

namespace {
constexpr int kMaxNameAttempts = 100;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::wstring& target) {
    Discard();
    target_ = target;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::wstring name = target + L".~tw" + std::to_wstring(attempt);
        // CREATE_NEW: a file of that name that is not ours stays untouched.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file_.Reset(h);
            temporary_ = name;
            return true;
        }
        // Only a taken name is worth another attempt; other errors end the search at once with
        // their code intact.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool OutputFile::Write(const uint8_t* data, uint32_t length) {
    while (length) {
        DWORD written = 0;
        if (!WriteFile(file_.Get(), data, length, &written, nullptr))
            return false;
        // A successful call that wrote nothing would otherwise repeat forever.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

void OutputFile::Close(uint64_t modifiedTime) {
    if (file_ && modifiedTime) {
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(modifiedTime);
        time.dwHighDateTime = static_cast<DWORD>(modifiedTime >> 32);
        // A time the file system refuses is not worth losing the file for.
        SetFileTime(file_.Get(), nullptr, nullptr, &time);
    }
    file_.Close();
}

bool OutputFile::MoveIntoPlace() {
    if (temporary_.empty())
        return false;
    // The handle was opened without sharing, so the rename would fail while it is open.
    file_.Close();
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    file_.Close();
    if (!temporary_.empty()) {
        detail::LastErrorKeeper keep;
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
    }
}
