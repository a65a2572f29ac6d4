#pragma once
// The text scans of the install log summary, written by hand: a regular
// expression engine overflows the stack on long texts (one ActionData message
// of 20,000 characters is enough). All are pure and linear or close to it;
// lines end at "\r" or "\n", and no scan joins two lines.
#include <string>
#include <vector>

namespace InstallLogText {

// The names of a property value split at every run of blanks, commas and
// semicolons; empty names are dropped, so an empty text gives none.
std::vector<std::wstring> SplitNames(const std::wstring& text);

// Removes every field label "1: " ... "9: " of an unformatted data message,
// also those that a removal brings together ("11: : x" gives "x").
std::wstring StripFieldLabels(const std::wstring& text);

// The braced parts "{...}" a data message may name products by, in search
// order: within the first line that holds one, the last one first, then the
// earlier ones of that line. A part may reach over line ends to its "}";
// only the closest "}" ends it.
std::vector<std::wstring> FindBracedParts(const std::wstring& text);

// The text that a data message of an action with this Template would show
// when it only repeats the action's text: on every line the last "[1]"
// becomes text, then optional groups "{...}" that still hold a placeholder
// "[x]" and then the remaining placeholders are removed.
std::wstring ExpandTemplate(const std::wstring& templateText, const std::wstring& text);

// True when text ends with tail.
bool EndsWith(const std::wstring& text, const std::wstring& tail);

}  // namespace InstallLogText
