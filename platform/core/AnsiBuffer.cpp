/*
 * Moves, frees and fills one owned char array; pointer and length change together, so an empty
 * buffer has a null text and length 0. WideToAnsi measures, allocates, converts and then hands the
 * array over through Attach.
 */
#include "platform/core/AnsiBuffer.h"
#include <utility>

AnsiBuffer::AnsiBuffer(AnsiBuffer&& other) noexcept
    : length_(std::exchange(other.length_, 0)), text_(std::exchange(other.text_, nullptr)) {}

AnsiBuffer& AnsiBuffer::operator=(AnsiBuffer&& other) noexcept {
    if (this != &other) {
        DWORD length = std::exchange(other.length_, 0);
        Attach(std::exchange(other.text_, nullptr), length);
    }
    return *this;
}

void AnsiBuffer::Release() {
    delete[] text_;
    text_ = nullptr;
    length_ = 0;
}

void AnsiBuffer::Attach(char* text, DWORD length) {
    // Attaching the pointer already held only updates the length; releasing it here would free the
    // text being kept.
    if (text != text_)
        Release();
    text_ = text;
    length_ = text ? length : 0;
}

int WideToAnsi(const wchar_t* text, AnsiBuffer& buffer) {
    buffer.Release();
    if (!text || !*text)
        return 0;
    int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return 0;
    char* bytes = new char[static_cast<size_t>(needed)];
    int written = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, needed, nullptr, nullptr);
    if (written <= 0) {
        // Freeing the array may change the thread's last error, so it is saved first.
        DWORD error = GetLastError();
        delete[] bytes;
        SetLastError(error);
        return 0;
    }
    buffer.Attach(bytes, static_cast<DWORD>(written));
    return written;
}
