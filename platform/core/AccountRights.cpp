/*
 * Compares the user SID in the process token with a locally built S-1-5-18, so the answer does not
 * depend on the account's name; any step that fails yields false.
 */
#include "platform/core/AccountRights.h"
#include "platform/core/Holders.h"
#include <vector>

bool IsLocalSystemAccount() {
    ScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
        return false;
    DWORD size = 0;
    // The sizing call is expected to fail; what counts is the size it leaves, and zero means there
    // is nothing to read.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return false;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());

    // S-1-5-18, built in place: one sub-authority needs no allocation.
    BYTE systemSid[SECURITY_MAX_SID_SIZE] = {};
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!InitializeSid(systemSid, &ntAuthority, 1))
        return false;
    *GetSidSubAuthority(systemSid, 0) = SECURITY_LOCAL_SYSTEM_RID;
    return EqualSid(user->User.Sid, systemSid) != FALSE;
}
