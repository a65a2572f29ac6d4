/*
 * Keeps the lists of condition entries behind one reader-writer lock. Find and GetSize take it
 * shared, and the methods that change the map take it exclusively, each for its whole body through
 * a scoped guard. The lock is not recursive, so a method that holds a guard must not call another
 * locking method of the map.
 */
#include "stubs/setup/eventsystem/ControlConditionMap.h"

namespace {

class SharedLock {
public:
    explicit SharedLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockShared(&lock_); }
    ~SharedLock() { ReleaseSRWLockShared(&lock_); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    SRWLOCK& lock_;
};

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

ControlConditionMap& ControlConditionMap::Instance() {
    static ControlConditionMap map;
    return map;
}

ControlConditionMap::ControlConditionMap() { InitializeSRWLock(&lock_); }

std::wstring ControlConditionMap::MakeKey(const std::wstring& dialog, const std::wstring& control) {
    return dialog + L"#" + control;
}

void ControlConditionMap::Clear() {
    ExclusiveLock guard(lock_);
    entries_.clear();
}

void ControlConditionMap::Append(const std::wstring& key, ControlConditionEntry entry) {
    ExclusiveLock guard(lock_);
    entries_[key].push_back(std::move(entry));
}

std::vector<ControlConditionEntry> ControlConditionMap::Find(const std::wstring& key) const {
    SharedLock guard(lock_);
    // Uses find because operator[] would insert an empty list for an unknown key, which a reader
    // under the shared lock must not do.
    auto found = entries_.find(key);
    if (found == entries_.end())
        return {};
    return found->second;
}

size_t ControlConditionMap::CombineShowConditions(const std::wstring& key, const std::wstring& condition,
                                                  const std::set<std::wstring>& propertyNames) {
    ExclusiveLock guard(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end())
        return 0;
    size_t changed = 0;
    for (ControlConditionEntry& entry : found->second) {
        if (entry.action != L"Show")
            continue;
        // The brackets keep an OR on either side together: "A OR B" narrowed by "C" becomes "(A OR
        // B) AND ( C)". Narrowing again wraps that whole text once more.
        entry.condition = L"(" + entry.condition + L") AND ( " + condition + L")";
        // Without the added names, a change of a property used just in the new part would not
        // re-apply the entry.
        entry.propertyNames.insert(propertyNames.begin(), propertyNames.end());
        ++changed;
    }
    return changed;
}

size_t ControlConditionMap::GetSize() const {
    SharedLock guard(lock_);
    return entries_.size();
}
