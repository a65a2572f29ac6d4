#include "stubs/setup/prerequisites/CredentialsProvider.h"

bool CredentialsProvider::ShowDialog(HWND) {
    return false;
}
