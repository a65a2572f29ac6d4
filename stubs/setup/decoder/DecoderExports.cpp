// The library's four entry points. Nothing may escape them: the caller is
// another module and knows only result codes.
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include "stubs/setup/decoder/ExtractionContext.h"
#include <memory>
#include <new>

namespace {
// Null covers both a missing record and one without an accepted archive, so the callers need a
// single test. The field is taken as it is, so InitExtraction must have set it first.
ExtractionContext* StateOf(DecoderContext* context) {
    return context ? static_cast<ExtractionContext*>(context->decoderState) : nullptr;
}
}  // namespace

extern "C" int WINAPI InitExtraction(DecoderContext* context) {
    if (!context)
        return static_cast<int>(DecoderInitResult::kBadArgument);
    // The field is not read: the record may be new or already ended.
    context->decoderState = nullptr;
    try {
        // The local owner frees the state when Init refuses or throws. decoderState is then still
        // null, and later calls on the record find no state.
        auto state = std::make_unique<ExtractionContext>();
        DecoderInitResult result = state->Init(*context);
        if (result == DecoderInitResult::kAccepted)
            context->decoderState = state.release();
        return static_cast<int>(result);
    } catch (...) {
        DecoderLog(L"out of memory while reading the archive");
        return static_cast<int>(DecoderInitResult::kOutOfMemory);
    }
}

extern "C" uint64_t WINAPI GetTotalFilesSize(DecoderContext* context) {
    ExtractionContext* state = StateOf(context);
    // Zero can mean a missing state as well as files that add up to nothing.
    return state ? state->TotalFilesSize() : 0;
}

extern "C" int WINAPI ExtractAllFiles(DecoderContext* context) {
    ExtractionContext* state = StateOf(context);
    if (!state)
        return static_cast<int>(DecoderExtractResult::kFailed);
    try {
        return static_cast<int>(state->ExtractAll(*context));
    } catch (...) {
        DecoderLog(L"out of memory while extracting");
        return static_cast<int>(DecoderExtractResult::kFailed);
    }
}

extern "C" void WINAPI EndExtraction(DecoderContext* context) {
    ExtractionContext* state = StateOf(context);
    if (!state)
        return;
    // With the field cleared, a second EndExtraction on the same record does nothing.
    context->decoderState = nullptr;
    delete state;
}
