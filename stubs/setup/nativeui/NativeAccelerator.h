#pragma once
// A dialog's keyboard accelerators: controls add (fVirt, key, command id)
// while they are made, the dialog builds one table from them, translates
// keys through it and hands a fired command id to the control's window as
// kMsgAcceleratorCommand. Command ids lie in 10000..20000; each key
// combination is taken once. UI thread only.
#include "platform/core/ScopedGeneric.h"
#include <windows.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

class NativeAccelerator {
public:
    static constexpr WORD kFirstCommand = 10000;
    static constexpr WORD kLastCommand = 20000;

    NativeAccelerator() = default;
    NativeAccelerator(const NativeAccelerator&) = delete;
    NativeAccelerator& operator=(const NativeAccelerator&) = delete;

    // False, nothing changed, for a command outside the range or a key
    // combination in use; else records it for window.
    bool Add(BYTE fVirt, WORD key, WORD command, HWND window);
    // Makes the table from the entries added so far (none for no entries);
    // entries added later count from the next Build.
    void Build();
    // Destroys the table and forgets every entry.
    void Release();
    bool HasTable() const { return table_.Get() != nullptr; }
    // TranslateAcceleratorW of the table to dialog; false without table.
    bool Translate(HWND dialog, MSG* message) const;
    // A mapped command in range is sent to its window as
    // kMsgAcceleratorCommand (wParam the command); true then.
    bool OnCommand(WORD command) const;
    static bool InRange(WORD command) { return command >= kFirstCommand && command <= kLastCommand; }

    const std::vector<ACCEL>& GetEntries() const { return entries_; }

private:
    struct TableTraits {
        using Handle = HACCEL;
        static Handle Invalid() { return nullptr; }
        static void Release(Handle table) { DestroyAcceleratorTable(table); }
    };

    std::vector<ACCEL> entries_;
    std::set<std::pair<BYTE, WORD>> inUse_;
    std::map<WORD, HWND> windows_;
    ScopedGeneric<TableTraits> table_;
};
