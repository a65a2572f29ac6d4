/*
 * Reads texts and languages from Windows Installer and the registry, and formats or posts
 * installer messages. Database questions go through OpenView and FetchRow, and their text, like
 * properties and formatted records, comes back through ReadTwoStep, which does the buffer sizing.
 * Handles are held in scoped owners, so early returns release them; the exception is the view that
 * OpenAndExecuteView hands to its caller. The product language search tries the registry places in
 * a fixed order before it asks the installer.
 */
#include "stubs/setup/bootstrapper/PackageQueries.h"

#include "platform/core/Exception.h"
#include "platform/core/Holders.h"
#include "platform/core/NumberText.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kInstallLanguageValue[] = L"TW_InstallLanguage";

// The installer's two-step read: ask with an empty buffer, and only when
// that answers ERROR_MORE_DATA read again into a buffer of the size given.
template <typename Read>
bool ReadTwoStep(Read read, std::wstring& out) {
    out.clear();
    wchar_t empty[1] = {L'\0'};
    DWORD size = 0;
    const UINT first = read(empty, &size);
    if (first == ERROR_SUCCESS)
        return true;  // nothing to read
    if (first != ERROR_MORE_DATA)
        return false;
    // The size reported excludes the terminating null, but the capacity passed in must include it.
    // A value of 5 characters reports 5 and is read with a buffer and capacity of 6.
    std::wstring buffer(static_cast<size_t>(size) + 1, L'\0');
    DWORD capacity = size + 1;
    if (read(&buffer[0], &capacity) != ERROR_SUCCESS)
        return false;
    // Cuts the text at its first null, which removes the terminator and unused space. out is
    // replaced only after this, so a failed second read leaves it empty.
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    out.swap(buffer);
    return true;
}

// Opens and executes query on database; the installer's error code.
UINT OpenView(MSIHANDLE database, const wchar_t* query, MSIHANDLE params, ScopedMsiHandle& view) {
    MSIHANDLE handle = 0;
    UINT result = MsiDatabaseOpenViewW(database, query, &handle);
    if (result == ERROR_SUCCESS) {
        // The view is owned before it is executed, so a handle that opened but failed to execute
        // is released by the Reset below.
        view.Reset(handle);
        result = MsiViewExecute(view.Get(), params);
    }
    if (result != ERROR_SUCCESS) {
        view.Reset();
        DiscardLastMsiError();
    }
    return result;
}

// One row of an executed view; false at the end of the rows or on failure.
bool FetchRow(MSIHANDLE view, ScopedMsiHandle& row) {
    MSIHANDLE handle = 0;
    const UINT result = MsiViewFetch(view, &handle);
    if (result != ERROR_SUCCESS) {
        // The end of the rows is an ordinary result and leaves no error record to take. Callers
        // get false in both cases and cannot tell them apart.
        if (result != ERROR_NO_MORE_ITEMS)
            DiscardLastMsiError();
        return false;
    }
    row.Reset(handle);
    return true;
}

// Field 1 of the first row that query (with text as its parameter) gives.
bool QueryFirstText(MSIHANDLE database, const wchar_t* query, const wchar_t* parameter, std::wstring& out) {
    out.clear();
    // The record's single field supplies the "?" of the query, so quotes in the parameter need no
    // escaping.
    ScopedMsiHandle params(MsiCreateRecord(1));
    if (!params.Get() || MsiRecordSetStringW(params.Get(), 1, parameter ? parameter : L"") != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle view;
    if (OpenView(database, query, params.Get(), view) != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle row;
    if (!FetchRow(view.Get(), row))
        return false;
    return ReadTwoStep([&](wchar_t* buffer, DWORD* size) { return MsiRecordGetStringW(row.Get(), 1, buffer, size); },
                       out);
}

bool FormatRecordInto(MSIHANDLE session, MSIHANDLE record, std::wstring& out) {
    // The installer takes the template from field 0 of the record and the values for [1], [2] and
    // so on from the fields after it.
    return ReadTwoStep([&](wchar_t* buffer, DWORD* size) { return MsiFormatRecordW(session, record, buffer, size); },
                       out);
}

// Plain range tests keep the answer independent of the locale, unlike iswalpha.
bool IsAsciiLetter(wchar_t ch) { return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z'); }

// The decimal number at the start of a registry value's data.
LANGID LanguageFromValue(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    // A REG_DWORD is the language itself; strings are parsed as decimal text, and other types give
    // 0.
    if (type == REG_DWORD && size >= sizeof(DWORD))
        return static_cast<LANGID>(*reinterpret_cast<const DWORD*>(data.data()));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return 0;
    // Registry strings need not end in a null, so the text is copied by its size first. "1031"
    // stored with its null is 10 bytes, hence 5 characters, and parsing stops at the null.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    return static_cast<LANGID>(ParseIntW(text.c_str(), nullptr, 10));
}

}  // namespace

bool GetBootstrapperLangs(MSIHANDLE session, std::wstring& out) {
    return ReadTwoStep(
        [&](wchar_t* buffer, DWORD* size) { return MsiGetPropertyW(session, L"TW_BOOTSTRAPPERLANGS", buffer, size); },
        out);
}

size_t SplitSemicolonList(const wchar_t* text, std::vector<std::wstring>& out) {
    if (!text || !*text)
        return 0;
    // Starting with one empty item makes the count one more than the number of semicolons: "a;b"
    // gives 2 items, ";;" gives 3 empty ones.
    std::vector<std::wstring> items(1);
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L';')
            items.emplace_back();
        else
            items.back() += *p;
    }
    out.swap(items);
    return out.size();
}

int ProcessMessageRecord(MSIHANDLE session, int number, INSTALLMESSAGE type,
                         std::initializer_list<const wchar_t*> texts) {
    if (!session)
        return 0;
    // One field for the number plus one for each text: two texts make a record of 3 fields, with
    // the texts in 2 and 3. Field 0, the format template, stays null.
    ScopedMsiHandle record(MsiCreateRecord(static_cast<UINT>(1 + texts.size())));
    if (!record.Get())
        return 0;
    MsiRecordSetInteger(record.Get(), 1, number);
    UINT field = 2;
    for (const wchar_t* text : texts)
        MsiRecordSetStringW(record.Get(), field++, text ? text : L"");
    return MsiProcessMessage(session, type, record.Get());
}

bool GetUiText(MSIHANDLE session, const wchar_t* key, std::wstring& out) {
    out.clear();
    ScopedMsiHandle params(MsiCreateRecord(1));
    if (!params.Get() || MsiRecordSetStringW(params.Get(), 1, key ? key : L"") != ERROR_SUCCESS)
        return false;
    MSIHANDLE handle = 0;
    if (FAILED(OpenAndExecuteView(L"SELECT `Text` FROM `UIText` WHERE `Key` = ?", handle, session, params.Get())))
        return false;
    // OpenAndExecuteView passes ownership of the raw handle, so it is wrapped at once and closed
    // on each return below.
    ScopedMsiHandle view(handle);
    ScopedMsiHandle row;
    if (!FetchRow(view.Get(), row))
        return false;
    return ReadTwoStep([&](wchar_t* buffer, DWORD* size) { return MsiRecordGetStringW(row.Get(), 1, buffer, size); },
                       out);
}

HRESULT OpenAndExecuteView(const wchar_t* query, MSIHANDLE& view, MSIHANDLE session, MSIHANDLE params) {
    view = 0;
    if (!query || !*query)
        return E_INVALIDARG;
    // MsiGetActiveDatabase returns a handle that must be closed, which the scoped owner does.
    // Without an active database it is 0, opening the view fails, and the caller gets that error.
    ScopedMsiHandle database(MsiGetActiveDatabase(session));
    ScopedMsiHandle opened;
    const UINT result = OpenView(database.Get(), query, params, opened);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(result);
    // Detach gives the view to the caller, who must close it. On the failure paths view stays 0
    // and there is nothing to close.
    view = opened.Detach();
    return S_OK;
}

void DiscardLastMsiError() {
    ScopedMsiHandle record(MsiGetLastErrorRecord());
    if (!record.Get())
        return;
    std::wstring dropped;
    FormatRecordInto(0, record.Get(), dropped);
}

bool FormatTemplate(MSIHANDLE session, const wchar_t* templ, std::wstring& out,
                    std::initializer_list<const wchar_t*> texts) {
    out.clear();
    if (texts.size() == 0 || !session) {
        out = templ ? templ : L"";
        return false;
    }
    // The template goes into field 0 and the texts follow from 1: "[1] of [2]" with "3" and "7"
    // becomes "3 of 7".
    ScopedMsiHandle record(MsiCreateRecord(static_cast<UINT>(texts.size())));
    if (!record.Get())
        return true;
    MsiRecordSetStringW(record.Get(), 0, templ ? templ : L"");
    UINT field = 1;
    for (const wchar_t* text : texts)
        MsiRecordSetStringW(record.Get(), field++, text ? text : L"");
    FormatRecordInto(session, record.Get(), out);
    return true;
}

bool FormatTextToBuffer(MSIHANDLE session, const wchar_t* text, std::wstring& out) {
    if (!text || !*text)
        return true;
    // The text itself is the template in field 0. Field 1 stays null, so a "[1]" in the text has
    // no value to insert.
    ScopedMsiHandle record(MsiCreateRecord(1));
    if (!record.Get() || MsiRecordSetStringW(record.Get(), 0, text) != ERROR_SUCCESS)
        return false;
    return FormatRecordInto(session, record.Get(), out);
}

bool IsIdentifier(const wchar_t* text) {
    if (!text || !*text || !(IsAsciiLetter(*text) || *text == L'_'))
        return false;
    // Digits and '.' are accepted only after the first character: "_a.1" passes, "1a" and ".a" do
    // not.
    for (const wchar_t* p = text + 1; *p; ++p) {
        if (!(IsAsciiLetter(*p) || (*p >= L'0' && *p <= L'9') || *p == L'_' || *p == L'.'))
            return false;
    }
    return true;
}

bool TextDiffers(const wchar_t* text, const wchar_t* other) {
    if (!other)
        TW_THROW(L"TextDiffers: no text to compare with");
    // A null text counts as empty, so null and "" do not differ.
    return wcscmp(text ? text : L"", other) != 0;
}

bool GetPackageProperty(MSIHANDLE database, const wchar_t* name, std::wstring& out) {
    return QueryFirstText(database, L"SELECT `Value` FROM `Property` WHERE `Property` = ?", name, out);
}

bool FindRelatedProductByPackageCode(const wchar_t* packageCode, const wchar_t* upgradeCode,
                                     std::wstring* productCode) {
    if (!packageCode || !*packageCode || !upgradeCode || !*upgradeCode)
        return false;
    // The installer enumerates by an index that starts at 0 and rises by one. The loop ends at the
    // first result other than success, which covers both the end of the products and a failure.
    for (DWORD index = 0;; ++index) {
        // Holds a product code in braces, 38 characters, and its terminating null.
        wchar_t product[39] = {};
        if (MsiEnumRelatedProductsW(upgradeCode, 0, index, product) != ERROR_SUCCESS)
            return false;
        wchar_t installedCode[39] = {};
        DWORD size = 39;
        // A product whose package code cannot be read is passed over, so it does not hide a match
        // later in the enumeration.
        if (MsiGetProductInfoW(product, INSTALLPROPERTY_PACKAGECODE, installedCode, &size) != ERROR_SUCCESS)
            continue;
        if (wcscmp(installedCode, packageCode) == 0) {
            if (productCode)
                *productCode = product;
            return true;
        }
    }
}

LANGID GetInstalledProductLanguage(const wchar_t* productCode, bool askInstaller) {
    if (!productCode || !*productCode)
        return 0;
    // Zero means "not found" throughout the search, so a stored language of 0 also moves on to the
    // next source.
    if (LANGID language = FindInstallLanguageValue(productCode, L"Software\\Halvorn\\Tarnwick\\"))
        return language;
    if (LANGID language =
            FindInstallLanguageValue(productCode, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"))
        return language;
    if (!askInstaller)
        return 0;
    std::wstring text;
    if (!ReadTwoStep(
            [&](wchar_t* buffer, DWORD* size) {
                return MsiGetProductInfoW(productCode, L"InstalledLanguage", buffer, size);
            },
            text))
        return 0;
    // The installer gives the language as decimal text: "1033" becomes 1033.
    return static_cast<LANGID>(ParseIntW(text.c_str(), nullptr, 10));
}

LANGID FindInstallLanguageValue(const wchar_t* productCode, const wchar_t* prefix) {
    // Nothing is inserted between the two parts, so the prefix must end with a backslash.
    const std::wstring path = std::wstring(prefix ? prefix : L"") + (productCode ? productCode : L"");
    // The first two entries use the process's default registry view and the last two ask for the
    // 64-bit one, so a 32-bit process on 64-bit Windows looks in both. Within a view, the
    // machine's value wins over the user's.
    const struct {
        HKEY root;
        bool wow64;
    } places[] = {
        {HKEY_LOCAL_MACHINE, false},
        {HKEY_CURRENT_USER, false},
        {HKEY_LOCAL_MACHINE, true},
        {HKEY_CURRENT_USER, true},
    };
    for (const auto& place : places) {
        if (LANGID language = ReadInstallLanguageValue(place.root, path.c_str(), place.wow64))
            return language;
    }
    return 0;
}

LANGID ReadInstallLanguageValue(HKEY root, const wchar_t* path, bool wow64) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | (wow64 ? KEY_WOW64_64KEY : 0), &opened) != ERROR_SUCCESS)
        return 0;
    ScopedRegKey key(opened);
    // These sizes suit the value sought: its name is 18 characters, 19 with the null, and four
    // digits as text take 10 bytes. Larger values met on the way make the buffers grow.
    DWORD nameCapacity = 20;
    DWORD dataCapacity = 20;
    std::vector<wchar_t> name(nameCapacity);
    std::vector<BYTE> data(dataCapacity);
    for (DWORD index = 0;;) {
        // RegEnumValueW overwrites both lengths with what it read, so they are set back to the
        // full capacities before each call.
        DWORD nameLength = nameCapacity;
        DWORD dataSize = dataCapacity;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, data.data(),
                                          &dataSize);
        if (result == ERROR_MORE_DATA) {
            // The name length is not reported: take the key's largest ones.
            DWORD maxName = 0;
            DWORD maxData = 0;
            if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                 &maxData, nullptr, nullptr) != ERROR_SUCCESS)
                return 0;
            // maxName excludes the terminating null, hence the + 1: a longest name of 30 needs 31
            // characters. If both buffers already suffice, growing them would change nothing.
            if (maxName + 1 <= nameCapacity && maxData <= dataCapacity)
                return 0;  // the key changed under us; give up rather than loop
            nameCapacity = (std::max)(nameCapacity, maxName + 1);
            dataCapacity = (std::max)(dataCapacity, maxData);
            name.resize(nameCapacity);
            data.resize(dataCapacity);
            // index is not advanced, so the value that did not fit is read again with the larger
            // buffers.
            continue;
        }
        // Running out of values ends here too, which is the normal answer for a key without the
        // value.
        if (result != ERROR_SUCCESS)
            return 0;
        // The comparison is case-sensitive, whereas a registry lookup by name ignores case. A
        // match ends the search even if its data gives 0.
        if (wcscmp(name.data(), kInstallLanguageValue) == 0)
            return LanguageFromValue(type, data, dataSize);
        ++index;
    }
}

void RestoreInternalUiLevel(INSTALLUILEVEL saved) {
    // MsiSetInternalUI returns INSTALLUILEVEL_NOCHANGE when it rejects the level asked for;
    // nothing was changed then, so nothing is restored.
    if (saved != INSTALLUILEVEL_NOCHANGE)
        MsiSetInternalUI(saved, nullptr);
}
