/*
 * Keeps small texts as values of one registry key of the current user. The store holds no handle
 * itself: an operation opens the key, works on it and lets a scoped holder close it. Integers
 * travel through the string methods as decimal text. SetString asks GetString first and refuses a
 * name in use, so changing a value takes DeleteValue and then SetString. Iterators keep their own
 * read handle and address values by index.
 */
#include "stubs/setup/bootstrapper/InterbootContext.h"

#include "platform/core/NumberText.h"

#include <vector>

namespace {

constexpr DWORD kFirstQueryBytes = 260;
constexpr DWORD kMaxValueNameChars = 16383;

// REG_SZ data need not end in a terminator; cut at the first one if any.
std::string TextOf(const std::vector<char>& data, DWORD size) {
    size_t length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    return std::string(data.data(), length);
}

}  // namespace

// ---- iterator ----

InterbootContext::Iterator::Iterator(const std::string& keyPath, int index) : keyPath_(keyPath), index_(index) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
        key_.Reset(key);
}

// The index is not checked against the number of values; a walk stops by comparing with End.
InterbootContext::Iterator& InterbootContext::Iterator::Next() {
    ++index_;
    return *this;
}

std::pair<std::string, std::string> InterbootContext::Iterator::Current() const {
    if (!key_ || index_ < 0)
        return {};
    // Sized for the longest value name the registry allows plus its terminator, so only the data
    // size has to be asked for.
    std::vector<char> name(kMaxValueNameChars + 1);
    DWORD nameLength = kMaxValueNameChars + 1;
    DWORD dataSize = 0;
    if (RegEnumValueA(key_.Get(), static_cast<DWORD>(index_), name.data(), &nameLength, nullptr, nullptr, nullptr,
                      &dataSize) != ERROR_SUCCESS)
        return {};
    // The extra byte keeps the buffer from being empty when the value holds no data.
    std::vector<char> data(dataSize + 1);
    // The first call overwrote nameLength with the length of the name it found, so the full
    // capacity must be set again.
    nameLength = kMaxValueNameChars + 1;
    DWORD size = dataSize;
    if (RegEnumValueA(key_.Get(), static_cast<DWORD>(index_), name.data(), &nameLength, nullptr, nullptr,
                      reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    return {std::string(name.data(), nameLength), TextOf(data, size)};
}

bool InterbootContext::Iterator::Equals(const Iterator& other) const {
    // Handles are not compared, only positions: with three values End has index 3, which a walk
    // from Begin reaches after three steps.
    return KindTag() == other.KindTag() && keyPath_ == other.keyPath_ && index_ == other.index_;
}

// ---- store ----

InterbootContext::InterbootContext(const char* keyPath, CloseCallback onClose, void* closeContext,
                                   bool deleteKeyOnClose)
    : keyPath_(keyPath ? keyPath : ""), onClose_(onClose), deleteKeyOnClose_(deleteKeyOnClose),
      closeContext_(closeContext) {}

// The callback runs first so that it can still read the values. RegDeleteKeyA takes the key's
// values with it but fails if the key has subkeys.
InterbootContext::~InterbootContext() {
    if (onClose_ && closeContext_) {
        try {
            onClose_(*this, closeContext_);
        } catch (...) {
            // A destructor must not throw; the key is still handled below.
        }
    }
    // An empty path would name HKEY_CURRENT_USER itself.
    if (deleteKeyOnClose_ && !keyPath_.empty())
        RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
}

int InterbootContext::SetInt(const char* name, int value) {
    char text[kDecimalBufferLength];
    wchar_t wide[kDecimalBufferLength];
    int length = FormatDecimal(value, wide);
    // The loop includes position length to copy the terminator as well: -42 has length 3 and four
    // characters are copied. Digits and "-" are ASCII, so narrowing loses nothing.
    for (int i = 0; i <= length; ++i)
        text[i] = static_cast<char>(wide[i]);
    return SetString(name, text);
}

int InterbootContext::SetString(const char* name, const char* text) {
    std::string existing;
    // A value holding an empty text also counts as existing, because GetString succeeds for it.
    if (GetString(name, &existing) == kInterbootOk)
        return kInterbootExists;
    HKEY raw = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, keyPath_.c_str(), &raw) != ERROR_SUCCESS)
        return kInterbootFailed;
    ScopedRegKey key(raw);
    const char* data = text ? text : "";
    // REG_SZ data is stored with its terminator, hence the extra byte.
    DWORD size = static_cast<DWORD>(strlen(data) + 1);
    if (RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
        return kInterbootFailed;
    return kInterbootOk;
}

int InterbootContext::GetInt(const char* name, int* value) {
    std::string text;
    // The result is ignored on purpose of the contract: a missing value leaves text empty, zero
    // characters are read out of zero, and the number is 0.
    GetString(name, &text);
    int position = 0;
    int number = ParseIntA(text.c_str(), &position);
    // A lone "-" is read whole but holds no digit.
    if (static_cast<size_t>(position) != text.size() || text == "-")
        return kInterbootNotNumber;
    if (value)
        *value = number;
    return kInterbootOk;
}

int InterbootContext::GetString(const char* name, std::string* text) {
    if (text)
        text->clear();
    HKEY raw = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, keyPath_.c_str(), &raw) != ERROR_SUCCESS)
        return kInterbootFailed;
    ScopedRegKey key(raw);
    std::vector<char> data(kFirstQueryBytes + 1);
    DWORD size = kFirstQueryBytes;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // The failed call left the needed size in size: for 300 bytes of data the buffer grows to 301
    // and the query is repeated.
    if (rc == ERROR_MORE_DATA) {
        data.assign(size + 1, '\0');
        rc = RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    }
    if (rc != ERROR_SUCCESS)
        return kInterbootFailed;
    if (text)
        *text = TextOf(data, size);
    return kInterbootOk;
}

int InterbootContext::DeleteValue(const char* name) {
    HKEY raw = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, keyPath_.c_str(), &raw) != ERROR_SUCCESS)
        return kInterbootFailed;
    ScopedRegKey key(raw);
    return RegDeleteValueA(key.Get(), name) == ERROR_SUCCESS ? kInterbootOk : kInterbootFailed;
}

InterbootContext::Iterator InterbootContext::Begin() const { return Iterator(keyPath_, 0); }

InterbootContext::Iterator InterbootContext::End() const {
    // Stays 0 if the key cannot be opened, which makes End equal Begin and the walk empty.
    DWORD count = 0;
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS) {
        ScopedRegKey key(raw);
        if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            count = 0;
    }
    return Iterator(keyPath_, static_cast<int>(count));
}
