/*
 * Maps thread ids to borrowed loop pointers in one function-local static, built on first use, and
 * holds its mutex for every lookup or change. A thread has to remove its loop before the loop is
 * destroyed, since the map would otherwise keep handing out the old pointer.
 */
#include "platform/ui/MessageLoopRegistry.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::map<DWORD, MessageLoop*> loops;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

bool MessageLoopRegistry::AddMessageLoop(MessageLoop* loop) {
    if (!loop)
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // An existing entry stays as it is, and second is then false.
    return registry.loops.emplace(GetCurrentThreadId(), loop).second;
}

bool MessageLoopRegistry::RemoveMessageLoop() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.loops.erase(GetCurrentThreadId()) > 0;
}

MessageLoop* MessageLoopRegistry::GetMessageLoop() { return GetMessageLoop(GetCurrentThreadId()); }

MessageLoop* MessageLoopRegistry::GetMessageLoop(DWORD threadId) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.loops.find(threadId);
    return found == registry.loops.end() ? nullptr : found->second;
}
