#pragma once
// A pre-translate hook of a MessageLoop: sees each message the loop took from
// the queue before it is translated and dispatched.
#include <windows.h>

class MessageFilter {
public:
    // True when the filter took the message: no older filter sees it and it
    // is not dispatched.
    virtual bool PreTranslateMessage(MSG* message) = 0;

protected:
    ~MessageFilter() = default;
};
