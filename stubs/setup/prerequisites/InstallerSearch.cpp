/*
 * Queries Windows Installer into buffers that are enlarged once, to the reported length, when the
 * first try is too small. AppendRelatedProductVersions collects the related product codes before
 * it passes each to AppendProductVersion, and a product whose query fails adds nothing.
 */
#include "stubs/setup/prerequisites/InstallerSearch.h"

#include <windows.h>
#include <msi.h>

void AppendProductVersion(const RcString& productCode, std::vector<RcString>& versions) {
    std::vector<wchar_t> buffer(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = static_cast<DWORD>(buffer.size());
        const UINT rc = MsiGetProductInfoW(productCode, INSTALLPROPERTY_VERSIONSTRING, buffer.data(), &length);
        if (rc == ERROR_SUCCESS) {
            versions.push_back(RcString(buffer.data(), static_cast<int>(length)));
            return;
        }
        if (rc != ERROR_MORE_DATA) return;
        // The reported length leaves out the terminating null: a text of 70 characters needs a
        // buffer of 71.
        buffer.resize(length + 1);
    }
}

void AppendRelatedProductVersions(const RcString& upgradeCode, std::vector<RcString>& versions) {
    std::vector<RcString> products;
    for (DWORD index = 0;; ++index) {
        // A product code in braces has 38 characters, plus the terminating null.
        wchar_t product[39] = {};
        if (MsiEnumRelatedProductsW(upgradeCode, 0, index, product) != ERROR_SUCCESS) break;
        products.push_back(product);
    }
    for (const RcString& product : products)
        AppendProductVersion(product, versions);
}

bool IsComponentInstalled(const RcString& componentCode) {
    std::vector<wchar_t> path(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = static_cast<DWORD>(path.size());
        const INSTALLSTATE state = MsiLocateComponentW(componentCode, path.data(), &length);
        if (state != INSTALLSTATE_MOREDATA) return state == INSTALLSTATE_LOCAL || state == INSTALLSTATE_SOURCE;
        path.resize(length + 1);
    }
    return false;
}
