#pragma once
// Registry access from path texts such as "HKLM\Software\Vendor\Value".
// None of these routines throws; failures show as null, false, an empty text
// or a smaller count.
#include "platform/core/RcString.h"
#include <windows.h>

// The root key named by the text before the first backslash of the path,
// compared without regard to case: "HKLM"/"HKEY_LOCAL_MACHINE",
// "HKCU"/"HKEY_CURRENT_USER", "HKCR"/"HKEY_CLASSES_ROOT",
// "HKCC"/"HKEY_CURRENT_CONFIG"; any other name gives HKEY_USERS.
// Null when the path is null, empty or has no backslash.
HKEY GetRegistryRoot(const wchar_t* registryPath);

// The display name of a predefined root ("HKEY_LOCAL_MACHINE" ...); an empty
// text for any other key.
const wchar_t* GetRegistryRootName(HKEY root);

// Reads the value named by a path text: the key is the text between the first
// and the last backslash (the root key itself when they coincide), the value
// name the text after the last backslash. The key is opened for querying
// values, in the 64-bit view when use64BitView is set. Returns the value as
// ReadRegistryValueAsText gives it, or an empty text on any failure.
RcString ReadRegistryPathValue(const wchar_t* registryPath, bool use64BitView);

// Reads one value of an open key as text: string, expandable-string (not
// expanded) and multi-string values give their characters with every trailing
// NUL removed (the NULs between multi-string items stay); a 32-bit number gives
// its unsigned decimal text. Returns false, leaving result unchanged, when the
// value cannot be read or has any other type.
bool ReadRegistryValueAsText(HKEY key, const wchar_t* valueName, RcString& result);

// Deletes the key at keyPath below HKEY_CURRENT_USER, then each parent on the
// path in turn while the parent has neither subkeys nor values. The first
// component of the path is never deleted. Returns the number of keys deleted
// (0 when the leaf cannot be deleted, for example because it has subkeys).
int DeleteRegistryKeyAndParents(const wchar_t* keyPath);
