/*
 * Tracks the open dialogs as a stack of names, with their windows in a separate table looked up by
 * name. Each public method that touches the members takes the lock itself, and returned strings
 * are copied before the guard lets go. Steps that must not be split, such as reading the current
 * name and storing it for a later show, share one guard.
 */
#include "stubs/setup/eventsystem/DialogStack.h"

class DialogStack::Guard {
public:
    explicit Guard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Guard() { LeaveCriticalSection(&lock_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

DialogStack::DialogStack() { InitializeCriticalSection(&lock_); }

DialogStack::~DialogStack() { DeleteCriticalSection(&lock_); }

void DialogStack::OnCreated(const std::wstring& name, int32_t window) {
    Guard guard(lock_);
    if (!names_.empty() && names_.back() == name) return;
    names_.push_back(name);
    windows_.emplace(name, window);
}

bool DialogStack::Pop() {
    Guard guard(lock_);
    if (names_.empty()) return false;
    // The window entry goes first because names_.back() is its key and is gone after pop_back.
    windows_.erase(names_.back());
    names_.pop_back();
    return true;
}

bool DialogStack::GetTop(std::wstring& name, int32_t& window) const {
    Guard guard(lock_);
    if (names_.empty()) return false;
    name = names_.back();
    const auto found = windows_.find(name);
    window = found == windows_.end() ? 0 : found->second;
    return true;
}

int32_t DialogStack::GetTopWindow() const {
    std::wstring name;
    int32_t window = 0;
    return GetTop(name, window) ? window : 0;
}

size_t DialogStack::GetSize() const {
    Guard guard(lock_);
    return names_.size();
}

std::wstring DialogStack::GetCurrentName() const {
    Guard guard(lock_);
    return CurrentNameLocked();
}

// The caller must already hold the lock, since this reads the members without taking it.
std::wstring DialogStack::CurrentNameLocked() const {
    if (names_.empty()) return lastDialog_;
    if (names_.back() != L"TwPredefOpen") return names_.back();
    // With "Main" below "TwPredefOpen" the answer is "Main"; with the picker alone it is the last
    // dialog.
    return names_.size() >= 2 ? names_[names_.size() - 2] : lastDialog_;
}

void DialogStack::SetLastDialog(const std::wstring& name) {
    Guard guard(lock_);
    lastDialog_ = name;
}

std::wstring DialogStack::GetLastDialog() const {
    Guard guard(lock_);
    return lastDialog_;
}

void DialogStack::SetReshowDialog(const std::wstring& name) {
    Guard guard(lock_);
    reshowDialog_ = name;
}

std::wstring DialogStack::GetReshowDialog() const {
    Guard guard(lock_);
    return reshowDialog_;
}

std::wstring DialogStack::ReshowCurrent() {
    Guard guard(lock_);
    reshowDialog_ = CurrentNameLocked();
    return reshowDialog_;
}

bool DialogStack::KeepReshowFor(const std::wstring& name) {
    Guard guard(lock_);
    // A match leaves the stored name in place, so asking again with the same name is still true.
    if (name == reshowDialog_) return true;
    reshowDialog_.clear();
    return false;
}
