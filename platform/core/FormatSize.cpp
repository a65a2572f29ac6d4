#include "platform/core/FormatSize.h"
#include "platform/core/Printf.h"
#include <cmath>

namespace {

const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB", L"TB"};
constexpr int kLastUnit = 3;

}  // namespace

std::wstring FormatSize(double kilobytes) {
    int unit = 0;
    double value = kilobytes;
    while (!(value > -1024.0 && value < 1024.0) && unit < kLastUnit) {
        ++unit;
        value = kilobytes / std::pow(1024.0, unit);
    }
    // The whole and hundredths tests work in floating point: a truncation to
    // int overflows for tera-byte counts past 2^31 (and for NaN).
    const double hundredths = std::trunc(value * 100.0);
    std::wstring text;
    if (value > 10.0 || std::fmod(hundredths, 100.0) == 0.0) {
        // + 0.0 turns a truncated -0.x into 0, not "-0".
        text = WFormat(L"%.0f ", std::trunc(value) + 0.0);
    } else {
        text = WFormat(L"%0.2f ", value);
    }
    return text + kUnits[unit];
}

std::wstring FormatSizeIfAny(int32_t cost, uint64_t freeBytes, uint64_t totalBytes, double kilobytes) {
    if (cost / 2 == 0 && freeBytes == 0 && totalBytes == 0)
        return std::wstring();
    return FormatSize(kilobytes);
}
