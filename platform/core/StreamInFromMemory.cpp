#include "platform/core/StreamInFromMemory.h"
#include "platform/core/ExceptionPresenter.h"
#include <algorithm>
#include <cstring>

DWORD CALLBACK StreamInFromMemory(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* done) {
    // Called from inside the control's message handling: nothing may leave.
    try {
        if (done)
            *done = 0;
        auto* stream = reinterpret_cast<MemoryStreamCookie*>(cookie);
        if (!stream || !buffer || wanted <= 0 || !stream->data || stream->delivered >= stream->size)
            return 0;
        const size_t count = std::min(static_cast<size_t>(wanted), stream->size - stream->delivered);
        std::memcpy(buffer, stream->data + stream->delivered, count);
        stream->delivered += count;
        if (done)
            *done = static_cast<LONG>(count);
        return 0;
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 1;  // any other value than 0 ends the stream as failed
}
