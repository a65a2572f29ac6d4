#pragma once
// Counts how deep each thread is nested in one operation and refuses to go
// deeper than a limit: a guard against rows that lead back to themselves.
// Safe to use from any thread; each thread has its own count.
#include <windows.h>
#include <unordered_map>

class ThreadNestingLimit {
public:
    explicit ThreadNestingLimit(int limit);
    ~ThreadNestingLimit();
    ThreadNestingLimit(const ThreadNestingLimit&) = delete;
    ThreadNestingLimit& operator=(const ThreadNestingLimit&) = delete;

    // One level for the calling thread while it lives; Entered() is false
    // (and nothing is counted) when the thread already is limit levels deep.
    class Scope {
    public:
        explicit Scope(ThreadNestingLimit& limit) : limit_(limit), entered_(limit.Enter()) {}
        ~Scope() {
            if (entered_)
                limit_.Leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool Entered() const { return entered_; }

    private:
        ThreadNestingLimit& limit_;
        bool entered_;
    };

    // The calling thread's depth.
    int GetDepth();

private:
    bool Enter();
    void Leave();

    const int limit_;
    CRITICAL_SECTION lock_;
    std::unordered_map<DWORD, int> depths_;
};
