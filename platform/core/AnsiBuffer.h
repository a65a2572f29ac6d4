#pragma once
// An owned narrow copy of a wide text in the system ANSI code page, for the
// calls that need narrow text (pipe messages, values kept across a reboot,
// process command lines).
#include <windows.h>

class AnsiBuffer {
public:
    AnsiBuffer() = default;
    ~AnsiBuffer() { Release(); }
    AnsiBuffer(const AnsiBuffer&) = delete;
    AnsiBuffer& operator=(const AnsiBuffer&) = delete;
    AnsiBuffer(AnsiBuffer&& other) noexcept;
    AnsiBuffer& operator=(AnsiBuffer&& other) noexcept;

    // Frees the text; both fields become zero.
    void Release();
    // Takes ownership of a heap text from new char[] of length bytes
    // (terminator included); what was held is released first.
    void Attach(char* text, DWORD length);

    const char* Text() const { return text_; }
    // Bytes including the terminating zero; 0 when empty.
    DWORD Length() const { return length_; }
    bool IsEmpty() const { return text_ == nullptr; }

private:
    DWORD length_ = 0;
    char* text_ = nullptr;
};

// Releases what buffer held, then converts text with the ANSI code page
// (characters outside it become the system's default character). Returns the
// bytes written, terminator included; 0 for a null or empty text, and 0 with
// GetLastError set when the conversion fails (buffer stays empty).
int WideToAnsi(const wchar_t* text, AnsiBuffer& buffer);
