/*
 * Creates the server end of a named pipe whose access list is built at run time around the SID of
 * the process's user. CreateLocalPipeServer first has the descriptor made: the SID is read from
 * the process token, turned into text, placed in an SDDL string and converted by the system. If
 * any of these steps fails, no pipe is created.
 */
#include "platform/core/LocalPipeServer.h"

#include "platform/core/Holders.h"
#include "platform/core/ScopedGeneric.h"

#include <sddl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { LocalFree(h); }
};
using ScopedLocalMemory = ScopedGeneric<LocalMemoryTraits>;

bool CurrentUserSidText(std::wstring& text) {
    ScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
    DWORD size = 0;
    // With no buffer this call can only fail; it is made for the size it stores, so size is tested
    // and not the result.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<uint8_t> info(size);
    if (!GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) return false;
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &sid)) return false;
    // The system allocates the SID text with LocalAlloc; the holder frees it after it has been
    // copied into text.
    ScopedLocalMemory hold(sid);
    text = sid;
    return true;
}

// A protected DACL granting full access to SYSTEM, Administrators and the
// current user only; the default DACL of a service or elevated token would
// also admit other accounts.
ScopedLocalMemory MakePipeSecurity() {
    std::wstring user;
    if (!CurrentUserSidText(user)) return ScopedLocalMemory();
    const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + user + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
        return ScopedLocalMemory();
    }
    return ScopedLocalMemory(sd);
}

}  // namespace

HANDLE CreateLocalPipeServer(const wchar_t* name, DWORD bufferBytes, DWORD defaultTimeoutMs,
                             DWORD extraOpenFlags) {
    ScopedLocalMemory sd = MakePipeSecurity();
    // A null descriptor would make the system apply the token's default DACL, so creation stops
    // here instead.
    if (!sd) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd.Get(), FALSE};
    const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | extraOpenFlags;
    const DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
    HANDLE h = CreateNamedPipeW(name, openMode, pipeMode | PIPE_REJECT_REMOTE_CLIENTS, 1, bufferBytes,
                                bufferBytes, defaultTimeoutMs, &sa);
    // Systems before Vista do not know the remote-client flag.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
        h = CreateNamedPipeW(name, openMode, pipeMode, 1, bufferBytes, bufferBytes, defaultTimeoutMs, &sa);
    }
    return h;
}
