#pragma once
// An idle hook of a MessageLoop: runs when the queue has become empty after
// messages that count as activity.
class IdleHandler {
public:
    // The answer is kept for the loop's callers; the loop runs every handler
    // once per idle step whatever they answer.
    virtual bool OnIdle() = 0;

protected:
    ~IdleHandler() = default;
};
