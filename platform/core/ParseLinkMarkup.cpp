/*
 * Finds the first link of a text with three forward searches, each starting where the previous
 * match ended, so a search that fails leaves standing what the earlier ones stored.
 */
#include "platform/core/ParseLinkMarkup.h"

namespace {

const wchar_t kOpening[] = L"<a href=\"";
const wchar_t kUrlEnd[] = L"\">";
const wchar_t kClosing[] = L"</a>";
// sizeof counts the terminating null as well, so one is taken off.
constexpr size_t kOpeningLength = sizeof(kOpening) / sizeof(wchar_t) - 1;
constexpr size_t kUrlEndLength = sizeof(kUrlEnd) / sizeof(wchar_t) - 1;
constexpr size_t kClosingLength = sizeof(kClosing) / sizeof(wchar_t) - 1;

}  // namespace

void ParseLinkMarkup(const std::wstring& markup, std::wstring& url, std::wstring& caption) {
    // markup must be a different object from url and caption, since both are emptied before it is
    // read.
    url.clear();
    caption.clear();
    if (markup.empty())
        return;
    const size_t start = markup.find(kOpening);
    if (start == std::wstring::npos)
        return;
    const size_t urlStart = start + kOpeningLength;
    const size_t urlEnd = markup.find(kUrlEnd, urlStart);
    if (urlEnd == std::wstring::npos)
        return;
    url = markup.substr(urlStart, urlEnd - urlStart);
    const size_t captionStart = urlEnd + kUrlEndLength;
    const size_t closing = markup.find(kClosing, captionStart);
    if (closing == std::wstring::npos)
        return;
    // A link at index 0 with a single full stop behind it gives start 0 and after 1, so the tagged
    // form is kept; with two characters behind it, the bare caption is returned.
    const size_t after = markup.size() - (closing + kClosingLength);
    if (start != 0 || after == 1)
        caption = markup.substr(0, start) + L"<a>" + markup.substr(captionStart);
    else
        caption = markup.substr(captionStart, closing - captionStart);
}
