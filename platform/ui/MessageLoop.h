#pragma once
// A thread's message loop with pre-translate filters and idle handlers.
// Filters see each message first, the most recently added first; a message
// that none takes is translated and dispatched. The idle handlers run once
// each when no message waits and the idle step is armed; every message but
// mouse moves, non-client mouse moves, WM_PAINT and 0x118 (the caret's
// system timer) arms it again. It starts armed.
//
// Filters and handlers are not owned; they are added, removed and called on
// the loop's thread, and may be added or removed from inside a filter or
// handler (one removed then is not called again). A filter or handler that
// throws is presented (owner: the message's window, none for idle handlers);
// the message then counts as taken and the loop goes on.
#include "platform/ui/IdleHandler.h"
#include "platform/ui/MessageFilter.h"

#include <windows.h>
#include <vector>

class MessageLoop {
public:
    MessageLoop() = default;
    virtual ~MessageLoop() = default;
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // False for null or one already added.
    bool AddMessageFilter(MessageFilter* filter);
    // False when it was not added.
    bool RemoveMessageFilter(MessageFilter* filter);
    bool AddIdleHandler(IdleHandler* handler);
    bool RemoveIdleHandler(IdleHandler* handler);

    // Runs until WM_QUIT and answers its exit code. A failed GetMessageW (-1)
    // is skipped.
    int Run();

    // The filters in turn, newest first; true when one took the message.
    virtual bool PreTranslateMessage(MSG* message);
    // Every idle handler once, oldest first; answers false.
    virtual bool OnIdle();
    // False for the messages that do not arm the idle step (see above).
    static bool RearmsIdle(const MSG& message);

private:
    // Entries removed while the lists are walked become null and are
    // compacted once no walk is running.
    void Compact();

    std::vector<MessageFilter*> filters_;
    std::vector<IdleHandler*> idleHandlers_;
    int walking_ = 0;
};
