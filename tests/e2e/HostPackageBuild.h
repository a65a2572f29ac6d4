#pragma once
// What the end-to-end package builders share: they write a package's sources
// into a scratch folder and have a host shell script run wixl and msibuild
// over them.
#include <string>

namespace hostbuild {

std::string Utf8(const std::wstring& text);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
// Wine's own mapping of a Windows path to the host's; empty outside Wine.
std::string UnixPath(const std::wstring& path);
// Runs the host script with /bin/sh and waits (two minutes at most) until it
// has written statusFile.
bool RunHostScript(const std::string& unixScript, const std::wstring& statusFile);

}  // namespace hostbuild
