/*
 * Records the events a dispatcher delivers, builds a package with a browse dialog, and takes
 * pictures of windows that other threads own. A test sets a Recorder's replies with Answer or Act,
 * lets the code under test publish, waits with WaitFor and then reads copies of what was seen.
 * Publishing threads and the test thread meet in the Recorder's one mutex, which guards the seen
 * events and the replies.
 */
#pragma once
// What the bridge and request tests share: a subscriber that records every
// event with its publishing thread and answers chosen ids, and the package
// (the shared UI rows plus a browse dialog, UIText rows and the picker's
// control) opened as a real session.
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"

namespace nativeui_test {

// Holds its own copies of the strings, so it stays valid after the event is gone.
struct Seen {
    EventId id;
    std::wstring arg1;
    std::wstring arg2;
    int32_t value;
    DWORD thread;
};

// The thread is left out, so a test can write an expected event without knowing a thread id;
// OnThread covers that side.
inline bool operator==(const Seen& a, const Seen& b) {
    return a.id == b.id && a.arg1 == b.arg1 && a.arg2 == b.arg2 && a.value == b.value;
}

// Lets gtest print readable failures. Each wide character is narrowed on its own, so only ASCII
// text comes out intact.
inline std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.id << " (" << std::string(s.arg1.begin(), s.arg1.end()) << ", "
               << std::string(s.arg2.begin(), s.arg2.end()) << ", " << s.value << ")";
}

// Every id of 2001-2025, 3001-3004 and 5001-5070; answers false unless told.
class Recorder : public EventSubscriber {
public:
    explicit Recorder(EventDispatcher* dispatcher) : dispatcher_(dispatcher) {
        for (EventId id = 2001; id <= 2025; ++id)
            ids_.push_back(id);
        for (EventId id = 3001; id <= 3004; ++id)
            ids_.push_back(id);
        for (EventId id = 5001; id <= 5070; ++id)
            ids_.push_back(id);
        // GetEventIds hands out a bare pointer without a length, so a 0 closes the list: 25 + 4 +
        // 70 ids and the 0 make 100 entries.
        ids_.push_back(0);
        // Last, because the id list must be complete by now and events may arrive from here on.
        Subscribe(dispatcher_);
    }
    // Runs while the members still exist. The dispatcher has to outlive the Recorder.
    ~Recorder() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        // Copied under the lock but called after it is released, so an action may itself use
        // Answer, All or Clear; the mutex isn't recursive and would deadlock otherwise.
        std::function<bool(const Event&)> action;
        bool answer = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Stored before the action runs, so WaitFor can return while that action is still at
            // work.
            seen_.push_back(Seen{event.Id, event.Arg1, event.Arg2, event.Value, GetCurrentThreadId()});
            changed_.notify_all();
            auto found = answers_.find(event.Id);
            answer = found != answers_.end() && found->second;
            auto act = actions_.find(event.Id);
            if (act != actions_.end())
                action = act->second;
        }
        // With Answer(id, true) alone the reply is true; once Act has set an action for that id,
        // the action's result counts instead.
        return action ? action(event) : answer;
    }
    std::wstring GetName() const override { return L"Recorder"; }

    void Answer(EventId id, bool answer) {
        std::lock_guard<std::mutex> guard(lock_);
        answers_[id] = answer;
    }
    // The action's answer replaces the fixed one.
    void Act(EventId id, std::function<bool(const Event&)> action) {
        std::lock_guard<std::mutex> guard(lock_);
        actions_[id] = std::move(action);
    }
    std::vector<Seen> All() const {
        std::lock_guard<std::mutex> guard(lock_);
        // A copy, so callers can go through it without the lock while more events arrive.
        return seen_;
    }
    std::vector<Seen> Of(EventId id) const {
        std::vector<Seen> found;
        for (const Seen& s : All())
            if (s.id == id)
                found.push_back(s);
        return found;
    }
    std::vector<Seen> OnThread(DWORD thread) const {
        std::vector<Seen> found;
        for (const Seen& s : All())
            if (s.thread == thread)
                found.push_back(s);
        return found;
    }
    bool WaitFor(EventId id, size_t count, DWORD timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        // Counts every event of that id since the last Clear, including those that came before the
        // call. Returns false if the timeout passes first; a count of 0 succeeds at once.
        return changed_.wait_for(guard, std::chrono::milliseconds(timeout), [&] {
            return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(),
                                                     [id](const Seen& s) { return s.id == id; })) >= count;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        // Forgets the events only; the answers and actions stay set.
        seen_.clear();
    }

protected:
    // The pointer stays good because ids_ doesn't change after the constructor.
    const EventId* GetEventIds() const override { return ids_.data(); }

private:
    EventDispatcher* dispatcher_;
    std::vector<EventId> ids_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    std::map<EventId, bool> answers_;
    std::map<EventId, std::function<bool(const Event&)>> actions_;
};

// The shared rows, and BrowseDlg: OK (default) runs SetTargetPath
// INSTALLDIR and EndDialog Return, Cancel runs Reset and EndDialog Return;
// its DirectoryCombo keeps the picker's pinned places off (no 0x40000).
// UIText gives "Where?" and "Abort"; INSTALLDIR starts at C:\Start.
inline bool AddBrowseRows(UiTestPackage& package) {
    // The order matters for OK, which sets the path with 1 before it closes the dialog with 2.
    const auto event = [&package](const wchar_t* control, const wchar_t* name, const wchar_t* argument, int order) {
        return package.Insert(L"ControlEvent",
                              {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                              {L"BrowseDlg", control, name, argument, L"1", order});
    };
    // The name doubles as the control's text, and Property is a typed null. All controls share one
    // position, so the layout means nothing here.
    const auto control = [&package](const wchar_t* name, const wchar_t* type, int attributes, const wchar_t* next) {
        return package.Insert(L"Control", {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height",
                                           L"Attributes", L"Property", L"Text", L"Control_Next"},
                              {L"BrowseDlg", name, type, 10, 10, 60, 17, attributes, static_cast<const wchar_t*>(nullptr),
                               name, next});
    };
    // AddStandardRows must come first: the Dialog and Control tables filled below aren't created
    // here. ControlEvent and UIText are, before their first rows.
    return package.AddStandardRows() &&
           package.Execute(L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)") &&
           package.Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)") &&
           package.Insert(L"UIText", {L"Key", L"Text"}, {L"BrowseFolderLocation", L"Where?"}) &&
           package.Insert(L"UIText", {L"Key", L"Text"}, {L"BrowseFolderCancel", L"Abort"}) &&
           package.Insert(L"Dialog", {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes",
                                      L"Title", L"Control_First", L"Control_Default", L"Control_Cancel"},
                          {L"BrowseDlg", 50, 50, 300, 200, 3, L"Browse", L"OK", L"OK", L"Cancel"}) &&
           control(L"OK", L"PushButton", 3, L"Cancel") && control(L"Cancel", L"PushButton", 3, L"DirectoryCombo") &&
           control(L"DirectoryCombo", L"DirectoryCombo", 3, L"OK") &&
           event(L"OK", L"SetTargetPath", L"INSTALLDIR", 1) && event(L"OK", L"EndDialog", L"Return", 2) &&
           event(L"Cancel", L"Reset", L"0", 1) && event(L"Cancel", L"EndDialog", L"Return", 2) &&
           package.SetProperty(L"INSTALLDIR", L"C:\\Start");
}

// Saves <build>/screenshots/<name>.png of a window of another thread once
// that thread has painted it (the calling thread owns no window, so it may
// simply wait).
inline void SnapOtherThreadWindow(HWND window, const wchar_t* name) {
    // Only marks the window and its children as needing paint; the owning thread does the painting
    // in its own message loop, and the pause below gives it time for that.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Sleep(400);
    // A failed picture fails the test but doesn't stop it, so the caller still gets to finish its
    // run.
    EXPECT_TRUE(SaveWholeWindowPng(window, ScreenshotPath(name))) << "screenshot";
}

}  // namespace nativeui_test
