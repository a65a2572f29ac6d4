#pragma once
// The installer's identifier form, used for style names, image names and the
// Binary names that become file names.
#include <string>

// True when the text is a letter or "_" followed only by letters, digits, "_"
// and "." (ASCII letters and digits). Empty text is no identifier.
bool IsInstallerIdentifier(const std::wstring& text);
