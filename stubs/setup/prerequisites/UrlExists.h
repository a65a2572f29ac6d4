#pragma once
// Whether an address answers: one HEAD request (http, https), the file
// opening (ftp) or the file existing (file:), without mirrors or retries.
#include "platform/core/RcString.h"

bool UrlExists(const RcString& url);
