#pragma once
// What an image-drawn control asks of its parent control: the element host
// whose window draws it, and a way onto that window's thread: events reach
// the controls on the publishing thread, the elements live on the UI thread.
#include <functional>

class ElementHost;

class ElementHostOwner {
public:
    virtual ElementHost* GetElementHost() = 0;
    // Runs the work on the host window's thread (at once when called there,
    // else through a sent message); nothing without a window.
    virtual void RunOnHostThread(const std::function<void()>& work) = 0;

protected:
    ~ElementHostOwner() = default;
};
