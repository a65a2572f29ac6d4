#pragma once
// Silences the browser's navigation click while an HTML host exists. Only the
// first remover of the whole system (the one that creates the named event)
// touches the value; it puts back what it found on destruction: the text with
// its own type (REG_SZ or REG_EXPAND_SZ), or no value when there was none. A
// value that cannot be read (another type, access refused) is left alone.
#include "platform/core/Holders.h"
#include <windows.h>
#include <string>

class IEClickSoundRemover {
public:
    static const wchar_t kEventName[];
    static const wchar_t kSoundKey[];  // below HKEY_CURRENT_USER

    explicit IEClickSoundRemover(const wchar_t* eventName = kEventName);
    ~IEClickSoundRemover();
    IEClickSoundRemover(const IEClickSoundRemover&) = delete;
    IEClickSoundRemover& operator=(const IEClickSoundRemover&) = delete;

    // True when this remover silenced the sound and restores it.
    bool IsOwner() const { return owner_; }

private:
    std::wstring savedSound_;
    ScopedHandle event_;
    bool alreadySilenced_ = false;
    bool owner_ = false;
    bool soundExisted_ = false;
    DWORD soundType_ = REG_SZ;
};
