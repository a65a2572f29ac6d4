/*
 * Makes a folder that redirects to another one and remembers by which of two means, since each
 * kind must be removed differently. The constructor first tries a junction written straight to the
 * file system, then falls back to running ln through Wine's path converters. The kind stays empty
 * when both fail, and the destructor then touches nothing. Unix programs run without being waited
 * for, so both making and removing a symlink end by polling the file attributes.
 */
#include "tests/support/FolderLink.h"

#include <windows.h>
#include <winioctl.h>
#include <cstring>
#include <vector>

namespace {

// The mount-point layout of REPARSE_DATA_BUFFER (the SDK keeps it in a
// driver header).
struct MountPointBuffer {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR paths[1];
};

// The folder is created first because a junction is an empty folder with reparse data set on it.
// An existing link path therefore fails at once and is left alone.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // Backup semantics are needed to open a folder at all, and the reparse flag keeps the handle
    // on the folder itself.
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool ok = false;
    if (folder != INVALID_HANDLE_VALUE) {
        const std::wstring substitute = L"\\??\\" + target;
        const WORD subBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
        const WORD printBytes = static_cast<WORD>(target.size() * sizeof(WCHAR));
        std::vector<BYTE> buffer(sizeof(MountPointBuffer) + subBytes + printBytes + 2 * sizeof(WCHAR));
        auto* data = reinterpret_cast<MountPointBuffer*>(buffer.data());
        data->tag = IO_REPARSE_TAG_MOUNT_POINT;
        data->substituteOffset = 0;
        data->substituteLength = subBytes;
        data->printOffset = static_cast<WORD>(subBytes + sizeof(WCHAR));
        data->printLength = printBytes;
        std::memcpy(data->paths, substitute.c_str(), subBytes);
        std::memcpy(reinterpret_cast<BYTE*>(data->paths) + data->printOffset, target.c_str(), printBytes);
        // Counts what follows the first 8 bytes (tag, length, reserved): four WORDs, both paths
        // and two terminators. For C:\t that is 8 + 16 + 8 + 4 = 36, and the call below passes 36
        // + 8 = 44.
        data->dataLength = static_cast<WORD>(4 * sizeof(WORD) + subBytes + printBytes + 2 * sizeof(WCHAR));
        DWORD returned = 0;
        ok = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data, data->dataLength + 8, nullptr, 0, &returned,
                             nullptr) != FALSE;
        CloseHandle(folder);
    }
    // The handle, opened without sharing, must be closed before this. A folder left behind would
    // make ln put its link inside it instead of at this path.
    if (!ok) RemoveDirectoryW(link.c_str());
    return ok;
}

std::wstring Utf8ToWide(const char* text) {
    // A length of -1 makes the count include the terminator: "ab" gives 3, and the resize below
    // cuts it to 2.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Wine's own path converters; null outside Wine.
using ToUnixFn = char*(CDECL*)(LPCWSTR);
using ToDosFn = WCHAR*(CDECL*)(const char*);

template <typename F>
F WineExport(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

std::wstring UnixPath(const std::wstring& path) {
    auto toUnix = WineExport<ToUnixFn>("wine_get_unix_file_name");
    char* name = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!name) return std::wstring();
    std::wstring wide = Utf8ToWide(name);
    // The converter allocates its result on the process heap, so it is freed there once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Runs a Unix program with two path arguments; Wine starts a Unix program
// given to CreateProcessW directly. Its handle is signalled at once, so the
// caller polls for the effect.
bool RunUnix(const char* program, const std::wstring& arguments) {
    auto toDos = WineExport<ToDosFn>("wine_get_dos_file_name");
    WCHAR* dos = toDos ? toDos(program) : nullptr;
    if (!dos) return false;
    const std::wstring file = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    // The first word only fills argv[0]. The string is a local, writable one because
    // CreateProcessW may modify the command line it gets.
    std::wstring command = L"prog " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(file.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool WaitForAttributes(const std::wstring& path, bool present) {
    // Up to 500 tries with 10 ms sleeps, so about 5 seconds before giving up.
    for (int wait = 0; wait < 500; ++wait) {
        if ((GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
        Sleep(10);
    }
    return false;
}

bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target) {
    const std::wstring unixTarget = UnixPath(target);
    const std::wstring unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    if (!RunUnix("/bin/ln", L"-s \"" + unixTarget + L"\" \"" + unixLink + L"\"")) return false;
    // Existence alone is not enough: the path must also show as a reparse point, or the link is
    // not reported as made.
    return WaitForAttributes(link, true) && (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

FolderLink::FolderLink(const std::wstring& link, const std::wstring& target) : link_(link) {
    if (MakeJunction(link, target)) {
        kind_ = L"junction";
    } else if (MakeUnixSymlink(link, target)) {
        kind_ = L"unix symlink";
    }
}

FolderLink::~FolderLink() {
    if (kind_ == L"junction") {
        RemoveDirectoryW(link_.c_str());
    } else if (kind_ == L"unix symlink") {
        // Wine's RemoveDirectoryW would act on the target, not the link.
        const std::wstring unixLink = UnixPath(link_);
        // Waits until the link is gone, so that a later recursive delete of the enclosing folder
        // does not meet it.
        if (!unixLink.empty() && RunUnix("/bin/rm", L"-f \"" + unixLink + L"\"")) WaitForAttributes(link_, false);
    }
}
