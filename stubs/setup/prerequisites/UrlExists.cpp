/*
 * Probes the address with a short-lived Downloader; result 0 means it exists.
 */
#include "stubs/setup/prerequisites/UrlExists.h"

#include "stubs/setup/prerequisites/Downloader.h"

bool UrlExists(const RcString& url) {
    Downloader downloader(nullptr, nullptr);
    return downloader.Probe(url) == 0;
}
