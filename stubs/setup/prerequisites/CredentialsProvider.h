#pragma once
// Server and proxy credentials for downloads. This is the part the progress
// objects need: the request that shows the credentials dialog. Until the
// dialog exists the request is always declined, so a request that needs
// credentials stays failed.
#include <windows.h>

class CredentialsProvider {
public:
    CredentialsProvider() = default;
    virtual ~CredentialsProvider() = default;
    CredentialsProvider(const CredentialsProvider&) = delete;
    CredentialsProvider& operator=(const CredentialsProvider&) = delete;

    // Asks the user for credentials, owned by owner (or, when null, the
    // active or the foreground window). True when the user confirmed them;
    // false on Cancel or without user interface. Always false for now.
    virtual bool ShowDialog(HWND owner);
};
