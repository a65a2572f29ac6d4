#pragma once
// Small stateless questions to Windows Installer and the registry about the
// running session, a package database and installed products. Failures are
// results (false, 0 or an HRESULT) with the output left empty; nothing is
// shown. Installer failures on the view paths consume the thread's installer
// last-error record. Operations on a session run on the thread that owns it.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <initializer_list>
#include <string>
#include <vector>

// ---- installer session ----

// The session property TW_BOOTSTRAPPERLANGS into out. False (out empty) when
// it cannot be read.
bool GetBootstrapperLangs(MSIHANDLE session, std::wstring& out);

// text split at every ';' (an empty item after a final ';'). A null or empty
// text gives 0 and leaves out untouched; otherwise out is replaced and the
// number of items returned.
size_t SplitSemicolonList(const wchar_t* text, std::vector<std::wstring>& out);

// Posts one installer message: a record with field 1 = number and fields
// 2, 3 ... = texts (null texts become empty fields). The installer's answer;
// 0 without a session or when no record can be made.
int ProcessMessageRecord(MSIHANDLE session, int number, INSTALLMESSAGE type,
                         std::initializer_list<const wchar_t*> texts);

// The Text of the UIText row with that Key (matched as a query parameter,
// so any key text is safe). False when there is no such row or it cannot be
// read.
bool GetUiText(MSIHANDLE session, const wchar_t* key, std::wstring& out);

// Opens and executes query (with params as its parameter record, may be 0)
// on the session's active database. S_OK with view set; E_INVALIDARG for an
// empty query; else the installer error as an HRESULT.
HRESULT OpenAndExecuteView(const wchar_t* query, MSIHANDLE& view, MSIHANDLE session, MSIHANDLE params = 0);

// Takes the thread's installer last-error record, if any, and drops it.
void DiscardLastMsiError();

// Formats templ in the session with texts as record fields 1, 2 ...
// Without texts out is templ and the result false; otherwise true (out empty
// when formatting failed). Without a session out is templ.
bool FormatTemplate(MSIHANDLE session, const wchar_t* templ, std::wstring& out,
                    std::initializer_list<const wchar_t*> texts);

// text formatted in the session (properties in brackets resolved). A null or
// empty text: true, out unchanged. False when formatting failed.
bool FormatTextToBuffer(MSIHANDLE session, const wchar_t* text, std::wstring& out);

// Whether text has the form of an installer identifier: an ASCII letter or
// '_', then letters, digits, '_' or '.'.
bool IsIdentifier(const wchar_t* text);

// Exact comparison; true when the texts differ. A null other text is a caller
// error and throws.
bool TextDiffers(const wchar_t* text, const wchar_t* other);

// ---- packages and installed products ----

// A property of a package database the caller opened. False (out empty)
// when it has none or it cannot be read.
bool GetPackageProperty(MSIHANDLE database, const wchar_t* name, std::wstring& out);

// Whether an installed related product of upgradeCode was installed from
// exactly packageCode (case-sensitive); its product code goes to productCode
// when given.
bool FindRelatedProductByPackageCode(const wchar_t* packageCode, const wchar_t* upgradeCode,
                                     std::wstring* productCode);

// The language a product was installed in: the value TW_InstallLanguage under
// "Software\Halvorn\Tarnwick\<code>", then under the Uninstall key of the
// product (FindInstallLanguageValue), then, with askInstaller, the
// installer's InstalledLanguage. 0 when none gives one.
LANGID GetInstalledProductLanguage(const wchar_t* productCode, bool askInstaller);

// prefix + productCode read with ReadInstallLanguageValue from HKLM, HKCU,
// then the 64-bit views of both; the first non-zero answer, else 0.
LANGID FindInstallLanguageValue(const wchar_t* productCode, const wchar_t* prefix);

// The decimal number in the value named exactly "TW_InstallLanguage" of the
// key (its 64-bit view with wow64); 0 when the key or value is missing.
LANGID ReadInstallLanguageValue(HKEY root, const wchar_t* path, bool wow64);

// Gives the installer back an internal UI level that MsiSetInternalUI
// returned; a saved level of 0 (none) does nothing.
void RestoreInternalUiLevel(INSTALLUILEVEL saved);

// Sets the installer's internal UI level for the scope and restores the
// previous one after it (RestoreInternalUiLevel).
class ScopedInternalUiLevel {
public:
    explicit ScopedInternalUiLevel(INSTALLUILEVEL level) : saved_(MsiSetInternalUI(level, nullptr)) {}
    ~ScopedInternalUiLevel() { RestoreInternalUiLevel(saved_); }
    ScopedInternalUiLevel(const ScopedInternalUiLevel&) = delete;
    ScopedInternalUiLevel& operator=(const ScopedInternalUiLevel&) = delete;

private:
    INSTALLUILEVEL saved_;
};
