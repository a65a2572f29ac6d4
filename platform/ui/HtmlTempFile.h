#pragma once
// Pages written for the embedded browser.
#include <string>

// Writes html as UTF-16 with the FF FE mark (without it the browser reads the
// file in the ANSI code page) into a new "twx*.html" file of the process's
// "UI" temporary folder and returns its path (long-path prefix where
// needed). The file is deleted when the process ends. Empty when the file
// cannot be made or written.
std::wstring WriteHtmlToTempFile(const std::wstring& html);
