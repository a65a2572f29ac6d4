#pragma once
// Link markup of the form <a href="url">caption</a> inside a text.
#include <string>

// url and caption are emptied first. Nothing more when markup has no
// '<a href="' or no '">' after it; url is the text between the two. Nothing
// more when no "</a>" follows. When the link does not start the markup, or
// exactly one character follows "</a>", caption is the text before the link,
// "<a>" and everything after '">' (a control that underlines the link keeps
// its markup); otherwise caption is the bare text between '">' and "</a>"
// (any text after "</a>" is dropped). Never fails.
void ParseLinkMarkup(const std::wstring& markup, std::wstring& url, std::wstring& caption);
