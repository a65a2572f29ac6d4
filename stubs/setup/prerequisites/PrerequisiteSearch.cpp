#include "stubs/setup/prerequisites/PrerequisiteSearch.h"

#include "platform/core/Holders.h"
#include "platform/core/Registry.h"
#include "platform/core/Wow64RedirectionGuard.h"

namespace {

// Opens the key of a "ROOT\sub\key" path for reading; null when the path has
// no backslash or the key does not open.
HKEY OpenPathKey(const RcString& keyPath, bool use64BitView) {
    HKEY root = GetRegistryRoot(keyPath);
    if (!root) return nullptr;
    const RcString subKey = keyPath.Mid(keyPath.Find(L'\\') + 1);
    REGSAM access = KEY_READ;
    if (use64BitView) {
        LoadWow64Functions();
        // Windows 2000 refuses the flag; only a 64-bit system has the view.
        if (IsRunningUnderWow64()) access |= KEY_WOW64_64KEY;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

bool KeyExists(const RcString& path, bool use64BitView) {
    ScopedRegKey key(OpenPathKey(path, use64BitView));
    return key.Get() != nullptr;
}

// The last component of the path is the value name; a path with a single
// backslash names a value of the root key itself.
bool ValueExists(const RcString& path, bool use64BitView) {
    const int first = path.Find(L'\\');
    const int last = path.ReverseFind(L'\\');
    if (first < 0) return false;
    const RcString valueName = path.Mid(last + 1);
    if (first == last) {
        HKEY root = GetRegistryRoot(path);
        return root && RegQueryValueExW(root, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    ScopedRegKey key(OpenPathKey(path.Left(last), use64BitView));
    if (!key.Get()) return false;
    return RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool PrerequisiteSearch::Evaluate(const std::vector<SearchCriterion>& criteria,
                                  std::vector<PrerequisiteSearchResult>& results, int32_t op, bool use64BitView,
                                  SetupOptions&, int) {
    results.clear();
    use64BitView_ = use64BitView;
    bool combined = op == 0;
    for (const SearchCriterion& criterion : criteria) {
        PrerequisiteSearchResult result;
        const bool holds = EvaluateCriterion(criterion, result);
        result.Found = holds;
        results.push_back(result);
        if (op == 0)
            combined = combined && holds;
        else if (op == 1)
            combined = combined || holds;
        if (op == 0 ? !combined : combined) break;
    }
    return combined;
}

bool PrerequisiteSearch::EvaluateCriterion(const SearchCriterion& criterion, PrerequisiteSearchResult& result) {
    switch (criterion.SearchType) {
    case kSearchRegistryKeyExists:
        return KeyExists(criterion.SearchString, use64BitView_);
    case kSearchRegistryKeyMissing:
        return !KeyExists(criterion.SearchString, use64BitView_);
    case kSearchRegistryValueExists:
        return ValueExists(criterion.SearchString, use64BitView_);
    case kSearchRegistryValueMissing:
        return !ValueExists(criterion.SearchString, use64BitView_);
    default:
        // Types the setup cannot search yet count as missing, so nothing is
        // skipped on a guess; unknown types look at nothing and hold.
        (void)result;
        return criterion.SearchType < 0 || criterion.SearchType > kSearchLastKnownType;
    }
}
