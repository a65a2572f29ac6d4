#include "platform/core/ParseLinkMarkup.h"
#include <gtest/gtest.h>

namespace {

TEST(ParseLinkMarkup, SplitsUrlAndCaption) {
    const struct {
        const wchar_t* markup;
        const wchar_t* url;
        const wchar_t* caption;
    } cases[] = {
        {L"<a href=\"u\">Click</a>", L"u", L"Click"},
        {L"See <a href=\"u\">Click</a> now", L"u", L"See <a>Click</a> now"},
        {L"<a href=\"u\">Click</a>.", L"u", L"<a>Click</a>."},
        {L"<a href=\"u\">Click</a> now", L"u", L"Click"},
        {L"See <a href=\"u\">Click</a>", L"u", L"See <a>Click</a>"},
        {L"<a href=\"http://x.test/a?b=1\">Terms</a>", L"http://x.test/a?b=1", L"Terms"},
        {L"<a href=\"\">Empty</a>", L"", L"Empty"},
        {L"<a href=\"u\"></a>", L"u", L""},
        // No "</a>": the url only.
        {L"<a href=\"u\">Click", L"u", L""},
        {L"See <a href=\"u\">Click", L"u", L""},
        // No opening text, or no closing quote of the url: nothing.
        {L"", L"", L""},
        {L"plain text", L"", L""},
        {L"<a href=u>Click</a>", L"", L""},
        {L"<A HREF=\"u\">Click</A>", L"", L""},
        {L"<a href=\"u>Click</a>", L"", L""},
        // The url ends at the first quote and ">" after the opening text.
        {L"<a href=\"a\"b\">c</a>", L"a\"b", L"c"},
    };
    for (const auto& c : cases) {
        std::wstring url = L"stale", caption = L"stale";
        ParseLinkMarkup(c.markup, url, caption);
        EXPECT_EQ(url, c.url) << c.markup;
        EXPECT_EQ(caption, c.caption) << c.markup;
    }
}

}  // namespace
