#include "platform/core/ExceptionHandling.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StackWalker.h"
#include "platform/core/StringUtil.h"
#include "resources/resource.h"
#include <cstring>
#include <cwchar>
#include <exception>
#include <vector>

// MinGW has no working _set_se_translator. A vectored handler takes the
// structured exceptions of threads that asked for translation and, when they
// arise in this image, makes the thread continue in a function that throws
// the SehException as if the faulting place had called it:
// - a fault of our own code: the faulting instruction's address (+1, so that
//   the unwinder's "return address - 1" lookup lands on that instruction) is
//   pushed onto the thread's stack and EIP moves to the throwing function;
// - a jump or call to a non-executable address from our code: the return
//   address that the call left on the stack stands for the place;
// - RaiseException called by our code: the exception is continued and
//   RaiseException's return address is replaced by a stub that throws, so
//   the system's frames are left the normal way and every callee-saved
//   register is back before the throw. Faults of the system's own code and
//   exceptions it raises for itself never reach the throw.
// The throw then unwinds with the DWARF tables, which is why everything is
// built with -fnon-call-exceptions.

namespace {

constexpr int32_t kUnlocatedSehLine = 92;
constexpr int32_t kUnidentifiedSehLine = 117;
constexpr int kTraceFrames = 200;

constexpr DWORD kGccCxxException = 0x20474343;
constexpr DWORD kMsvcCxxException = 0xE06D7363;

struct SehCodeEntry {
    DWORD code;
    const char* name;
};

const SehCodeEntry kSehCodeNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// What one thread's translation carries from the handler to the throw.
struct SehThreadState {
    EXCEPTION_RECORD record;
    CONTEXT context;
    DWORD resumeAddress;  // RaiseException's return address in our code
};

thread_local SehThreadState t_sehState;

// Written once, before the vectored handler is registered.
DWORD g_stateSlot = TLS_OUT_OF_INDEXES;
ULONG_PTR g_imageBegin = 0;
ULONG_PTR g_imageEnd = 0;
ULONG_PTR g_raiseException = 0;

// The plain process-wide flag of the filter's installation.
bool g_filterInstalled = false;

bool InImage(ULONG_PTR address) { return address >= g_imageBegin && address < g_imageEnd; }

// Notifications (success and informational severities: debug output, console
// control ...), C++ throws and stack overflows (no stack left to throw on)
// stay with the system.
bool LeftToSystem(DWORD code) {
    return (code >> 30) <= 1 || code == kGccCxxException || code == kMsvcCxxException ||
           code == EXCEPTION_STACK_OVERFLOW;
}

bool OnThreadStack(ULONG_PTR address, size_t bytes) {
    // NtCurrentTeb's intrinsic trips -Warray-bounds; read the TIB's self pointer.
    NT_TIB* tib;
    asm("movl %%fs:0x18, %0" : "=r"(tib));
    auto low = reinterpret_cast<ULONG_PTR>(tib->StackLimit);
    auto high = reinterpret_cast<ULONG_PTR>(tib->StackBase);
    return address >= low && address + bytes <= high;
}

// The target of the call instruction that ends just before returnAddress
// (call [import slot], or call rel32 to a jmp [import slot] thunk), or 0.
ULONG_PTR CallTargetBefore(ULONG_PTR returnAddress) {
    if (!InImage(returnAddress - 6) || !InImage(returnAddress - 1))
        return 0;
    auto* code = reinterpret_cast<const BYTE*>(returnAddress);
    ULONG_PTR target = 0;
    if (code[-6] == 0xFF && code[-5] == 0x15) {
        auto slot = *reinterpret_cast<const ULONG_PTR*>(code - 4);
        return InImage(slot) ? *reinterpret_cast<const ULONG_PTR*>(slot) : 0;
    }
    if (code[-5] == 0xE8) {
        target = returnAddress + *reinterpret_cast<const LONG*>(code - 4);
        if (!InImage(target) || !InImage(target + 5))
            return target;
        auto* thunk = reinterpret_cast<const BYTE*>(target);
        if (thunk[0] == 0xFF && thunk[1] == 0x25) {
            auto slot = *reinterpret_cast<const ULONG_PTR*>(thunk + 2);
            return InImage(slot) ? *reinterpret_cast<const ULONG_PTR*>(slot) : 0;
        }
        return target;
    }
    return 0;
}

// The frame of the system's RaiseException that returns into our code: the
// first frame along the frame-pointer chain of the raising context whose
// return address leads into our image must have called RaiseException.
// (Scanning the stack instead would meet stale return addresses in the
// system frames' uninitialised locals.)
struct RaiseFrame {
    ULONG_PTR* returnSlot;  // the return address slot of that frame
    ULONG_PTR callerFrame;  // the frame pointer it saved: our caller's
};

bool FindRaiseFrame(const CONTEXT* context, RaiseFrame& found) {
    constexpr int kMaxFrames = 8;
    ULONG_PTR frame = context->Ebp;
    ULONG_PTR below = context->Esp;
    for (int i = 0; i < kMaxFrames; ++i) {
        if (frame < below || !OnThreadStack(frame, 2 * sizeof(ULONG_PTR)))
            return false;
        auto* slot = reinterpret_cast<ULONG_PTR*>(frame + sizeof(ULONG_PTR));
        if (InImage(*slot)) {
            if (CallTargetBefore(*slot) != g_raiseException)
                return false;
            found = {slot, *reinterpret_cast<ULONG_PTR*>(frame)};
            return true;
        }
        below = frame + 2 * sizeof(ULONG_PTR);
        frame = *reinterpret_cast<ULONG_PTR*>(frame);
    }
    return false;
}

// Makes every copy of the return address between the raise frame and our
// caller's frame return into stub: a function that realigns its stack (as
// Wine's RaiseException does) returns through the original slot above the
// copy that its frame pointer shows. Returns the highest slot, the original.
ULONG_PTR* RedirectRaiseReturn(const RaiseFrame& frame, ULONG_PTR stub) {
    constexpr int kMaxSlots = 64;
    const ULONG_PTR returnAddress = *frame.returnSlot;
    ULONG_PTR* original = frame.returnSlot;
    *original = stub;
    // Without a sensible caller frame only the nearest slots are searched.
    ULONG_PTR end = frame.callerFrame > reinterpret_cast<ULONG_PTR>(original)
                        ? frame.callerFrame
                        : reinterpret_cast<ULONG_PTR>(original + 8);
    ULONG_PTR* slot = original + 1;
    for (int i = 0; i < kMaxSlots; ++i, ++slot) {
        auto address = reinterpret_cast<ULONG_PTR>(slot);
        if (address >= end || !OnThreadStack(address, sizeof(ULONG_PTR)))
            break;
        if (*slot == returnAddress) {
            *slot = stub;
            original = slot;
        }
    }
    return original;
}

void ClearFloatExceptionFlags(CONTEXT* context) {
    // The pending x87/SSE exception would fire again at the next float
    // instruction of the throwing code.
    if ((context->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT)
        context->FloatSave.StatusWord &= ~0x80FFu;
    if ((context->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        DWORD mxcsr;
        std::memcpy(&mxcsr, context->ExtendedRegisters + 24, sizeof(mxcsr));
        mxcsr &= ~0x3Fu;
        std::memcpy(context->ExtendedRegisters + 24, &mxcsr, sizeof(mxcsr));
    }
}

SehThreadState* CurrentThreadState() {
    DWORD lastError = GetLastError();
    auto* state = static_cast<SehThreadState*>(TlsGetValue(g_stateSlot));
    SetLastError(lastError);
    return state;
}

}  // namespace

extern "C" {
void TwSehRaiseReturnStub();
DWORD TwSehResumeAddress(DWORD ebp);
[[noreturn]] void TwSehRaiseTranslated();
}

// Entered by RaiseException's return, with our caller's registers: records the
// caller's frame pointer, then "calls" the throwing function from the
// original return address.
asm(".text\n"
    ".globl _TwSehRaiseReturnStub\n"
    "_TwSehRaiseReturnStub:\n"
    "    pushl %ebp\n"
    "    call _TwSehResumeAddress\n"
    "    addl $4, %esp\n"
    "    pushl %eax\n"
    "    jmp _TwSehRaiseTranslated\n");

extern "C" DWORD TwSehResumeAddress(DWORD ebp) {
    t_sehState.context.Ebp = ebp;
    return t_sehState.resumeAddress;
}

// The thread continues here with the faulting place as return address; the
// frame is aligned anew, since the faulting stack may be aligned to 4 only.
extern "C" __attribute__((force_align_arg_pointer, noinline)) void TwSehRaiseTranslated() {
    // A fault during translation overwrites the thread's state: work on copies.
    EXCEPTION_RECORD record = t_sehState.record;
    CONTEXT context = t_sehState.context;
    EXCEPTION_POINTERS pointers{&record, &context};
    TranslateSehException(record.ExceptionCode, &pointers);
}

namespace {

LONG CALLBACK SehVectoredHandler(EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    CONTEXT* context = pointers->ContextRecord;
    if (!record || !context || LeftToSystem(record->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    SehThreadState* state = CurrentThreadState();
    if (!state)
        return EXCEPTION_CONTINUE_SEARCH;

    auto address = reinterpret_cast<ULONG_PTR>(record->ExceptionAddress);
    ULONG_PTR eip = context->Eip;
    // Faults leave EIP on the instruction, traps (into, int3) behind it; the
    // exception address is the instruction in both cases.
    bool ourFault = InImage(address) && InImage(eip);
    // An instruction fetch from outside any code of ours: we called or jumped
    // there when the return address on the stack leads back into our image.
    bool ourBadCall = address == eip && !InImage(eip) && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
                      record->NumberParameters >= 2 && record->ExceptionInformation[1] == eip &&
                      OnThreadStack(context->Esp, sizeof(ULONG_PTR)) &&
                      InImage(*reinterpret_cast<ULONG_PTR*>(context->Esp));
    if (ourFault || ourBadCall) {
        if (!OnThreadStack(context->Esp - sizeof(ULONG_PTR), sizeof(ULONG_PTR)))
            return EXCEPTION_CONTINUE_SEARCH;
        state->record = *record;
        state->context = *context;
        ClearFloatExceptionFlags(context);
        if (ourFault) {
            context->Esp -= sizeof(ULONG_PTR);
            *reinterpret_cast<ULONG_PTR*>(context->Esp) = address + 1;
        }
        context->Eip = reinterpret_cast<ULONG_PTR>(&TwSehRaiseTranslated);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    if (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE)
        return EXCEPTION_CONTINUE_SEARCH;
    RaiseFrame frame;
    if (!FindRaiseFrame(context, frame))
        return EXCEPTION_CONTINUE_SEARCH;
    state->record = *record;
    state->context = *context;
    state->resumeAddress = static_cast<DWORD>(*frame.returnSlot);
    ULONG_PTR* slot = RedirectRaiseReturn(frame, reinterpret_cast<ULONG_PTR>(&TwSehRaiseReturnStub));
    // The trace starts where RaiseException returns to (stdcall, four
    // arguments); the frame pointer is filled in by the stub.
    state->context.Eip = state->resumeAddress;
    state->context.Esp = reinterpret_cast<ULONG_PTR>(slot) + sizeof(ULONG_PTR) + 4 * sizeof(ULONG_PTR);
    return EXCEPTION_CONTINUE_EXECUTION;
}

class TranslatorRegistration {
public:
    TranslatorRegistration() {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&SehVectoredHandler), &self);
        if (!self)
            self = GetModuleHandleW(nullptr);
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
        auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(self) + dos->e_lfanew);
        g_imageBegin = reinterpret_cast<ULONG_PTR>(self);
        g_imageEnd = g_imageBegin + nt->OptionalHeader.SizeOfImage;
        g_raiseException =
            reinterpret_cast<ULONG_PTR>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "RaiseException"));
        g_stateSlot = TlsAlloc();
        if (g_stateSlot != TLS_OUT_OF_INDEXES)
            handler_ = AddVectoredExceptionHandler(1, &SehVectoredHandler);
    }
    bool Ready() const { return handler_ != nullptr; }

private:
    void* handler_ = nullptr;
};

bool RegisterTranslator() {
    static TranslatorRegistration registration;
    return registration.Ready();
}

const wchar_t* SourceOfThisFile() { return TW_WFILE; }

// Reports an exception that reached std::terminate and ends the process with
// its code, as the filter does for structured exceptions.
[[noreturn]] void OnTerminate() {
    DWORD exitCode = static_cast<DWORD>(kDefaultExceptionCode);
    try {
        std::wstring details = L"[EXCEPTION_UNHANDLED] ";
        std::wstring source = SourceOfThisFile();
        try {
            if (std::exception_ptr current = std::current_exception())
                std::rethrow_exception(current);
            details += L"std::terminate";
        } catch (const Exception& e) {
            const auto* seh = dynamic_cast<const SehException*>(&e);
            exitCode = seh && seh->StructuredCode() ? seh->StructuredCode() : static_cast<DWORD>(e.Code());
            details += e.Message();
            source = ExceptionPresenter::SourceText(e.SourceFile(), e.Line());
        } catch (const std::exception& e) {
            for (const char* p = e.what(); p && *p; ++p)
                details += static_cast<wchar_t>(static_cast<signed char>(*p));
        } catch (...) {
            details += L"Unknown exception";
        }
        ExceptionPresenter::ReportException(nullptr, LoadResString(IDS_UNHANDLED_PROBLEM), details,
                                            L"EXCEPTION_UNHANDLED", source);
    } catch (...) {
    }
    TerminateProcess(GetCurrentProcess(), exitCode);
    ExitProcess(exitCode);
}

}  // namespace

const char* SehCodeName(DWORD code) {
    for (const auto& entry : kSehCodeNames)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

void TranslateSehException(unsigned int code, EXCEPTION_POINTERS* pointers) {
    if (!pointers || !pointers->ExceptionRecord)
        throw SehException(SourceOfThisFile(), kUnidentifiedSehLine, SehSubKind::Generic,
                           L"Unidentified SEH Exception !", code);
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    auto address = reinterpret_cast<ULONG_PTR>(record.ExceptionAddress);

    wchar_t buffer[1024];
    if (const char* name = SehCodeName(code))
        WFormatToBuffer(buffer, 1024, L"%hs (0x%.8x) at address [0x%.8Ix]\r\n", name, code, address);
    else
        WFormatToBuffer(buffer, 1024, L"Unknown SEH Exception (0x%.8x) at address [0x%.8Ix]\r\n", code, address);
    std::wstring message = buffer;
    StackWalker::AppendTrace(message, pointers->ContextRecord, kTraceFrames);

    int32_t subKind = 0;
    if (code == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        bool nullAddress = record.ExceptionInformation[1] == 0;
        switch (record.ExceptionInformation[0]) {
        case 0: subKind = nullAddress ? 1 : 2; break;
        case 1: subKind = nullAddress ? 3 : 4; break;
        case 8: subKind = nullAddress ? 5 : 6; break;
        default: break;
        }
    }
    message.insert(0, std::wstring(L"[") + SehSubKindName(subKind) + L"] ");

    SehSourceLocation location = GetSehSourceLocation(pointers->ContextRecord);
    throw SehException(std::move(location.file), location.line, subKind, std::move(message), code);
}

SehSourceLocation GetSehSourceLocation(const CONTEXT* context) {
    SehSourceLocation location{SourceOfThisFile(), kUnlocatedSehLine};
    std::wstring trace;
    StackWalker::AppendTrace(trace, context, 1);
    size_t arrow = trace.find(L" -> ");
    if (arrow == std::wstring::npos)
        return location;
    std::wstring place = StringUtil::FirstLine(trace.substr(arrow + 4));
    std::vector<std::wstring> pieces;
    StringUtil::SplitEx(pieces, place, L":", false, false);
    if (pieces.empty())
        return location;
    const std::wstring blanks = L" \t\r\n";
    location.file = StringUtil::Trim(pieces[0], blanks);
    location.line = 0;
    if (pieces.size() > 1)
        location.line = static_cast<int32_t>(wcstoul(StringUtil::Trim(pieces[1], blanks).c_str(), nullptr, 10));
    return location;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers) {
    try {
        std::wstring details = L"[EXCEPTION_UNHANDLED] ";
        if (pointers && pointers->ExceptionRecord) {
            details += WFormat(L"(0x%.8x) at address [0x%.8Ix]\r\n", pointers->ExceptionRecord->ExceptionCode,
                               reinterpret_cast<ULONG_PTR>(pointers->ExceptionRecord->ExceptionAddress));
        }
        if (pointers)
            StackWalker::AppendTrace(details, pointers->ContextRecord, kTraceFrames);
        ExceptionPresenter::ReportException(nullptr, LoadResString(IDS_UNHANDLED_PROBLEM), details,
                                            L"EXCEPTION_UNHANDLED", SourceOfThisFile());
    } catch (...) {
        // Nothing more can be done for a process that is ending anyway.
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

void InstallSehTranslator() {
    if (!RegisterTranslator())
        return;
    TlsSetValue(g_stateSlot, &t_sehState);
}

bool IsSehTranslatorInstalled() {
    return g_stateSlot != TLS_OUT_OF_INDEXES && CurrentThreadState() != nullptr;
}

void InstallTopLevelExceptionFilterOnce() {
    if (g_filterInstalled)
        return;
    SetUnhandledExceptionFilter(&TopLevelExceptionFilter);
    // An uncaught C++ throw ends in std::terminate, never in the filter.
    std::set_terminate(&OnTerminate);
    g_filterInstalled = true;
}
