#pragma once
// Size texts with a unit ("512 KB", "1.50 MB").
#include <cstdint>
#include <string>

// kilobytes divided by 1024 while its magnitude is 1024 or more, at most
// three times, then written as the whole number when it is above 10 or has
// no hundredths ("%d"), else with two decimals ("%0.2f"), a blank and "KB",
// "MB", "GB" or "TB". Values past the int range keep all their digits. Never
// fails.
std::wstring FormatSize(double kilobytes);

// The empty text when a volume has neither cost (cost, in 512-byte units,
// halved with truncation, is 0) nor byte counts (freeBytes and totalBytes are
// 0): nothing is known of it. Otherwise FormatSize(kilobytes).
std::wstring FormatSizeIfAny(int32_t cost, uint64_t freeBytes, uint64_t totalBytes, double kilobytes);
