/*
 * Mutes the Explorer navigation sound in the current user's registry for the lifetime of an object
 * and puts it back afterwards. The constructor first creates a named event; only if no other
 * holder has it does it read the present value, keep text and type in its fields, and overwrite
 * the value. The destructor undoes exactly what the constructor managed to do, with owner_ as the
 * record of that.
 */
#include "platform/ui/HtmlIEClickSoundRemover.h"
#include <vector>

const wchar_t IEClickSoundRemover::kEventName[] = L"Halvorn.TW.ExtUI.IEClickSoundRemover";
const wchar_t IEClickSoundRemover::kSoundKey[] = L"AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";

namespace {

// Missing and Unreadable must stay apart: after Missing the destructor deletes the value, after
// Unreadable nothing is ever written.
enum class ReadResult { Missing, Read, Unreadable };

ReadResult ReadDefaultText(std::wstring& text, DWORD& type) {
    ScopedRegKey key;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, IEClickSoundRemover::kSoundKey, 0, KEY_QUERY_VALUE, key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND) return ReadResult::Missing;
    if (rc != ERROR_SUCCESS) return ReadResult::Unreadable;
    DWORD bytes = 0;
    rc = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &bytes);
    if (rc == ERROR_FILE_NOT_FOUND) return ReadResult::Missing;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return ReadResult::Unreadable;
    // One character more than the data, because registry strings may be stored without a
    // terminator: 6 bytes give 4 elements, and the last stays zero.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    rc = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    // The type is tested again, as another process may change the value between the two queries.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return ReadResult::Unreadable;
    text.assign(buffer.data());
    return ReadResult::Read;
}

// Creates the key when it is missing, so a user without this sound entry can be served too. The
// size includes the terminator.
bool WriteDefaultText(const std::wstring& text, DWORD type) {
    ScopedRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, IEClickSoundRemover::kSoundKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.Get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
           ERROR_SUCCESS;
}

// Removes the value alone; a key that WriteDefaultText had to create stays.
void DeleteDefaultValue() {
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, IEClickSoundRemover::kSoundKey, 0, KEY_SET_VALUE, key.Receive()) ==
        ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), nullptr);
}

}  // namespace

IEClickSoundRemover::IEClickSoundRemover(const wchar_t* eventName) {
    // The event serves as a marker only: nothing here sets it or waits on it.
    event_.Reset(CreateEventW(nullptr, FALSE, FALSE, eventName));
    // The event outlives this object only while another remover holds it.
    alreadySilenced_ = !event_.IsValid() || GetLastError() == ERROR_ALREADY_EXISTS;
    if (alreadySilenced_) return;
    switch (ReadDefaultText(savedSound_, soundType_)) {
    case ReadResult::Unreadable:
        return;
    case ReadResult::Missing:
        soundExisted_ = false;
        break;
    case ReadResult::Read:
        soundExisted_ = true;
        break;
    }
    // Stays false when the write fails, so the destructor then leaves the registry alone.
    owner_ = WriteDefaultText(std::wstring(), REG_EXPAND_SZ);
}

// The value is restored before the members are destroyed, so event_ is still held meanwhile and a
// remover created at that moment does not save the silenced value as the original.
IEClickSoundRemover::~IEClickSoundRemover() {
    if (!owner_) return;
    if (soundExisted_)
        WriteDefaultText(savedSound_, soundType_);
    else
        DeleteDefaultValue();
}
