#pragma once
// The host name of a URL, for the texts that name a server to the user.
#include "platform/core/RcString.h"

// The host of "scheme://[user[:password]@]host[:port][/...]" (a bracketed IPv6
// host keeps its brackets), or of a UNC path "\\server\share\..." (also after
// "file:"). Empty for a text without either form. No percent-decoding: the
// text is shown as written.
RcString GetUrlHostName(const RcString& url);
