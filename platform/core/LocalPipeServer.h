#pragma once
// The server end of a named pipe that only this machine's current user,
// Administrators and SYSTEM may open.
#include <windows.h>

// Creates the first and only instance of the message-mode pipe `name`
// (PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | extraOpenFlags,
// message read mode, remote clients rejected where the system knows the flag)
// with bufferBytes in each direction and a protected DACL for SYSTEM,
// Administrators and the current user. Returns INVALID_HANDLE_VALUE when the
// pipe exists already or cannot be created (GetLastError tells why).
HANDLE CreateLocalPipeServer(const wchar_t* name, DWORD bufferBytes, DWORD defaultTimeoutMs,
                             DWORD extraOpenFlags);
