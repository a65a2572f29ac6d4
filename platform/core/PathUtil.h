#pragma once
// Taking paths apart and putting them together, on std::wstring.
// The backslash is the only separator ('/' is an ordinary character). A path
// is absolute when it starts with "\\" (UNC or long-path form) or has ':' as
// its second character. Nothing here touches the file system except
// GetModulePath and FindExistingAncestor; nothing throws except std::bad_alloc.
#include <string>
#include <vector>

namespace PathUtil {

// True when the path starts with "\\" or has ':' as its second character.
bool IsAbsolute(const std::wstring& path);

// Removes every trailing backslash, then every leading one except a leading
// pair: "\\\\server" -> "\\server", "\dir" -> "dir", "\" and "\\" -> "".
void TrimBackslashes(std::wstring& path);

// StripLongPathPrefix, then TrimBackslashes.
std::wstring Normalize(const std::wstring& path);

// "\\?\UNC\server\..." -> "\\server\...", "\\?\C:\..." -> "C:\..."; other
// paths unchanged.
std::wstring StripLongPathPrefix(const std::wstring& path);

// The long-path form of an absolute path whatever its length ("\\?\C:\...",
// "\\?\UNC\server\..."); relative paths, device paths ("\\.\...") and paths
// already starting with "\\?\" come back unchanged.
std::wstring ToLongPathForm(const std::wstring& path);

// ToLongPathForm for paths of minLength characters or more, else a copy.
// The default, 248, is the limit of folder paths without the prefix; the
// removal and search calls use 260.
std::wstring AddLongPathPrefix(const std::wstring& path, size_t minLength = 248);

// The text before the last backslash ("C:\dir" -> "C:", "\\srv\share" ->
// "\\srv"); empty when there is no backslash, when it is the first character,
// or when it is the second of a leading "\\".
std::wstring GetParent(const std::wstring& path);
void ExtractParent(const std::wstring& path, std::wstring& parent);

// The text after the last backslash; without one, after the last '>'
// ("Binary>icon.ico" -> "icon.ico"); without either, the whole text.
std::wstring GetFileName(const std::wstring& path);
void ExtractFileName(const std::wstring& path, std::wstring& name);

// From the last '.' after the last backslash to the end, dot included; empty
// when there is no such dot ("a.b.c" -> ".c", "dir.x\file" -> "").
std::wstring GetExtension(const std::wstring& path);

// The path cut at its last '.' after the last backslash, then "." and
// extension (given without a dot): "a.tmp" + "log" -> "a.log", "" -> ".log".
std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension);

// The normalised full path of the running executable; empty when the system
// cannot give it.
std::wstring GetModulePath();

// Splits at the last backslash into head and tail. Without a usable backslash
// (none, the first character, the second of a leading "\\") the tail is the
// whole path and the head is empty.
void SplitLast(const std::wstring& path, std::wstring& head, std::wstring& tail);

// The components, first first, by repeated SplitLast from the end until a
// tail is empty: "C:\a\b" -> C:, a, b; "\\srv\share\x" -> \\srv, share, x.
// A trailing backslash therefore gives an empty list.
void SplitPathInto(const std::wstring& path, std::vector<std::wstring>& components);
std::vector<std::wstring> SplitPath(const std::wstring& path);

// Makes a relative path absolute against baseFolder (trailing backslashes of
// the base are ignored) and resolves "." and "..". Empty paths, paths
// starting with '<', absolute paths and an empty base are left alone.
void MakeAbsolute(std::wstring& path, const std::wstring& baseFolder);

// Joins the non-empty components and the path with single backslashes, then
// ResolveDotSegments. A path starting with "[|" is left alone.
void PrependComponents(std::wstring& path, const std::vector<std::wstring>& components);

// Drops "." components and lets ".." remove the previous one, never the root
// ("C:\a\.\b\..\c" -> "C:\a\c", "C:\..\x" -> "C:\x"). Doubled and trailing
// backslashes are dropped; a long-path prefix is kept. Empty or relative
// paths, and paths starting with '<', are left alone.
void ResolveDotSegments(std::wstring& path);

// The longest leading part of path that exists (asked in its long-path form).
// When path itself is empty or exists it is returned and missingRest is left
// as it was; otherwise missingRest receives the part that does not exist:
// "C:\exists\new1\new2" -> "C:\exists", rest "new1\new2".
std::wstring FindExistingAncestor(const std::wstring& path, std::wstring& missingRest);

}  // namespace PathUtil
