/*
 * Gathers accelerator entries, builds one Windows table from them and routes a fired command id
 * back to the window that registered it. Add calls come first, then Build; until then Translate
 * finds no table and answers false.
 */
#include "stubs/setup/nativeui/NativeAccelerator.h"

#include "platform/ui/WindowMessages.h"

bool NativeAccelerator::Add(BYTE fVirt, WORD key, WORD command, HWND window) {
    if (!InRange(command))
        return false;
    // The insert both tests and reserves the combination; it follows the range check so that a
    // refused command reserves nothing.
    if (!inUse_.insert({fVirt, key}).second)
        return false;
    // Adding a command id again under another key redirects both keys to the newer window.
    windows_[command] = window;
    ACCEL entry = {};
    entry.fVirt = fVirt;
    entry.key = key;
    entry.cmd = command;
    entries_.push_back(entry);
    return true;
}

void NativeAccelerator::Build() {
    table_.Close();
    if (entries_.empty())
        return;
    table_.Reset(CreateAcceleratorTableW(entries_.data(), static_cast<int>(entries_.size())));
}

void NativeAccelerator::Release() {
    table_.Close();
    entries_.clear();
    inUse_.clear();
    windows_.clear();
}

bool NativeAccelerator::Translate(HWND dialog, MSG* message) const {
    return table_.Get() && TranslateAcceleratorW(dialog, table_.Get(), message) != 0;
}

bool NativeAccelerator::OnCommand(WORD command) const {
    if (!InRange(command))
        return false;
    auto found = windows_.find(command);
    if (found == windows_.end())
        return false;
    SendMessageW(found->second, kMsgAcceleratorCommand, command, 0);
    return true;
}
