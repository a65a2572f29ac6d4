/*
 * Causes real processor faults on worker threads and checks that they arrive as SehException with
 * the right code, sub-kind, message and stack trace. Each fault function runs through RunOnWorker,
 * which starts RunFault by StartThread, waits for it and returns a FaultRun with what the catch
 * block saw; the parameterised test compares that with the table. Further tests cover faults
 * inside system libraries, missing exception data, source locations and the exit code of
 * StartThread. The death tests at the end let a fault go uncaught, with and without the
 * translator, and expect the process to end with the fault's code.
 */
#include "platform/core/Exception.h"
#include "platform/core/ExceptionHandling.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/SilentCrashReportHook.h"
#include "platform/core/StackWalker.h"
#include "platform/core/ThreadStart.h"
#include <gtest/gtest.h>
#include <float.h>
#include <climits>
#include <cwchar>
#include <string>

namespace {

// A fault is translated with a stack trace whose symbols come from the debug
// information of this program: on a loaded machine that takes tens of seconds.
constexpr DWORD kFaultLimit = 120000;

// A failure in any test of this program ends without waiting on a dialog.
class SilentHookEnvironment : public testing::Environment {
public:
    // Only the address is handed over. GoogleTest owns the environment until the run is over, so
    // hook_ is there for all the tests.
    void SetUp() override { SetCrashReportHook(&hook_); }

private:
    SilentCrashReportHook hook_;
};
// The initialiser of this variable does the registration before main runs; nothing needs to read
// the pointer.
testing::Environment* const g_silentHook = testing::AddGlobalTestEnvironment(new SilentHookEnvironment);

// Sets its flag when destroyed: shows that a frame's cleanups ran while the
// translated exception passed through it.
class CleanupFlag {
public:
    explicit CleanupFlag(bool* flag) : flag_(flag) {}
    ~CleanupFlag() { *flag_ = true; }

private:
    bool* flag_;
};

// Set by ReadNullPlain just before it faults and compared with the line the exception reports.
int g_faultLine = 0;

// noinline gives the function a frame of its own, so that the trace can name it and its local has
// a cleanup to run.
__attribute__((noinline)) void ReadNull(bool* cleaned) {
    CleanupFlag flag(cleaned);
    // Volatile on both levels: the compiler may neither assume that the pointer is null nor drop
    // the unused read.
    volatile int* volatile pointer = nullptr;
    int value = *pointer;
    (void)value;
}

// Without inlined code in the frame: Wine's dbghelp gives inlined lines for
// the faulting address otherwise.
__attribute__((noinline)) void ReadNullPlain(bool*) {
    volatile int* volatile pointer = nullptr;
    // Both statements must stay on one line, because __LINE__ has to be the line of the faulting
    // read.
    g_faultLine = __LINE__; int value = *pointer;
    (void)value;
}

__attribute__((noinline)) void ReadBadPointer(bool* cleaned) {
    CleanupFlag flag(cleaned);
    // Not null but still too low to be mapped, so the fault counts as a bad pointer (sub-kind 2)
    // and not as a null one (1).
    volatile int* volatile pointer = reinterpret_cast<int*>(0x10);
    int value = *pointer;
    (void)value;
}

__attribute__((noinline)) void WriteBadPointer(bool* cleaned) {
    CleanupFlag flag(cleaned);
    volatile int* volatile pointer = reinterpret_cast<int*>(0x10);
    *pointer = 1;
}

__attribute__((noinline)) void DivideByZero(bool* cleaned) {
    CleanupFlag flag(cleaned);
    volatile int dividend = 1;
    // Volatile operands keep the compiler from working out the division or removing it.
    volatile int divisor = 0;
    volatile int quotient = dividend / divisor;
    (void)quotient;
}

// GCC takes asm statements for non-trapping, so the instruction goes in a
// frame of its own without cleanups and the caller holds the local.
__attribute__((noinline)) void ExecuteInto() {
    // Adding 1 to 0x7fffffff sets the overflow flag, and into traps only when that flag is set.
    // The instruction exists only in 32-bit code.
    asm volatile("movl $0x7fffffff, %%eax\n\taddl $1, %%eax\n\tinto" ::: "eax", "cc");
}
__attribute__((noinline)) void ExecuteUd2() { asm volatile("ud2"); }
// hlt is reserved for the kernel, so it faults in user mode.
__attribute__((noinline)) void ExecuteHlt() { asm volatile("hlt"); }
__attribute__((noinline)) void ExecuteBound() {
    // The lower and upper limit as the instruction expects them in memory: index 5 lies outside 0
    // to 1 and raises the fault.
    int bounds[2] = {0, 1};
    int index = 5;
    asm volatile("bound %0, %1" ::"r"(index), "m"(bounds));
}

__attribute__((noinline)) void OverflowTrap(bool* cleaned) {
    CleanupFlag flag(cleaned);
    ExecuteInto();
}

__attribute__((noinline)) void IllegalInstruction(bool* cleaned) {
    CleanupFlag flag(cleaned);
    ExecuteUd2();
}

__attribute__((noinline)) void PrivilegedInstruction(bool* cleaned) {
    CleanupFlag flag(cleaned);
    ExecuteHlt();
}

__attribute__((noinline)) void BoundsExceeded(bool* cleaned) {
    CleanupFlag flag(cleaned);
    ExecuteBound();
}

// x87 division faults only with the zero-divide exception unmasked; the mask
// goes back when the exception passes.
class UnmaskedZeroDivide {
public:
    // A mask of 0 only reads the control word. Clearing the _EM_ZERODIVIDE bit then lets the
    // exception through.
    UnmaskedZeroDivide() : saved_(_controlfp(0, 0)) { _controlfp(saved_ & ~_EM_ZERODIVIDE, _MCW_EM); }
    ~UnmaskedZeroDivide() {
        // Clears the recorded divide error before the old mask goes back, so that neither is left
        // for later floating-point code on the thread.
        _clearfp();
        _controlfp(saved_, _MCW_EM);
    }

private:
    unsigned saved_;
};

__attribute__((noinline)) void FloatDivideByZero(bool* cleaned) {
    CleanupFlag flag(cleaned);
    UnmaskedZeroDivide unmasked;
    volatile double dividend = 1.0;
    volatile double divisor = 0.0;
    volatile double quotient = dividend / divisor;
    (void)quotient;
}

__attribute__((noinline)) void RaiseUnknownCode(bool* cleaned) {
    CleanupFlag flag(cleaned);
    // A code that Windows doesn't define, so the message falls back to "Unknown SEH Exception".
    RaiseException(0xE0000001, 0, 0, nullptr);
}

__attribute__((noinline)) void CallNull(bool* cleaned) {
    CleanupFlag flag(cleaned);
    // The call jumps to address 0, so the fault comes from fetching an instruction there and not
    // from reading data.
    void (*volatile function)() = nullptr;
    function();
}

// What the handler saw, filled on the worker and read after it ends. The defaults Std and -1
// differ from every expected value, so a field that was never set can't pass a check.
struct FaultRun {
    void (*fault)(bool*);
    bool cleaned = false;
    bool caught = false;
    bool caughtAsSeh = false;
    ExceptionKind kind = ExceptionKind::Std;
    int32_t subKind = -1;
    DWORD structuredCode = 0;
    std::wstring kindName;
    std::wstring message;
    std::wstring sourceFile;
    int32_t line = 0;
};

DWORD WINAPI RunFault(void* argument) {
    auto* run = static_cast<FaultRun*>(argument);
    try {
        // The exception object is gone once its handler ends, so everything the test needs is
        // copied into the run there.
        run->fault(&run->cleaned);
    } catch (const Exception& e) {
        run->caught = true;
        run->kind = e.GetKind();
        run->kindName = e.GetKindName();
        run->message = e.Message();
        run->sourceFile = e.SourceFile();
        run->line = e.Line();
        if (const auto* seh = dynamic_cast<const SehException*>(&e)) {
            run->caughtAsSeh = true;
            run->subKind = seh->SubKind();
            run->structuredCode = seh->StructuredCode();
        }
    }
    return 0;
}

// Runs fault on a StartThread thread and returns what its handler saw.
FaultRun RunOnWorker(void (*fault)(bool*)) {
    // The worker writes into this local through a pointer, so its fields are complete only once
    // the wait below has succeeded.
    FaultRun run;
    run.fault = fault;
    ScopedHandle thread(StartThread(&RunFault, &run));
    EXPECT_TRUE(thread.IsValid());
    if (thread) {
        EXPECT_EQ(WaitForSingleObject(thread.Get(), kFaultLimit), WAIT_OBJECT_0);
    }
    return run;
}

struct FaultCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    void (*fault)(bool*);
    DWORD code;
    int32_t subKind;
    // Stops before the address in most cases because that depends on the build; for CallNull it is
    // known to be zero.
    const wchar_t* prefix;
    const wchar_t* firstFrame;  // the function of the trace's first frame
};

// Sub-kind 1 is a read through null, 2 a read and 4 a write through a bad pointer, and 5 a call to
// null. Faults other than access violations have 0 and are told apart by their code. Where the
// instruction sits in a helper, the first frame is that helper, such as ExecuteUd2, and not the
// function that was called with the flag.
const FaultCase kFaultCases[] = {
    {"ReadNull", ReadNull, 0xC0000005, 1, L"[SEH_AV_READ_NULLPTR] ACCESS_VIOLATION (0xc0000005) at address [0x",
     L"ReadNull"},
    {"ReadBadPointer", ReadBadPointer, 0xC0000005, 2,
     L"[SEH_AV_READ_BADPTR] ACCESS_VIOLATION (0xc0000005) at address [0x", L"ReadBadPointer"},
    {"WriteBadPointer", WriteBadPointer, 0xC0000005, 4,
     L"[SEH_AV_WRITE_BADPTR] ACCESS_VIOLATION (0xc0000005) at address [0x", L"WriteBadPointer"},
    // The context of a call to address 0 stands at 0; the trace goes on from
    // the frame pointer, i.e. with the caller's caller.
    {"CallNull", CallNull, 0xC0000005, 5, L"[SEH_AV_DEP_NULLPTR] ACCESS_VIOLATION (0xc0000005) at address [0x00000000]",
     L"-----"},
    {"DivideByZero", DivideByZero, 0xC0000094, 0, L"[SEH_GENERIC] INT_DIVIDE_BY_ZERO (0xc0000094) at address [0x",
     L"DivideByZero"},
    {"OverflowTrap", OverflowTrap, 0xC0000095, 0, L"[SEH_GENERIC] INT_OVERFLOW (0xc0000095) at address [0x",
     L"ExecuteInto"},
    {"IllegalInstruction", IllegalInstruction, 0xC000001D, 0,
     L"[SEH_GENERIC] ILLEGAL_INSTRUCTION (0xc000001d) at address [0x", L"ExecuteUd2"},
    {"PrivilegedInstruction", PrivilegedInstruction, 0xC0000096, 0,
     L"[SEH_GENERIC] PRIV_INSTRUCTION (0xc0000096) at address [0x", L"ExecuteHlt"},
    {"BoundsExceeded", BoundsExceeded, 0xC000008C, 0,
     L"[SEH_GENERIC] ARRAY_BOUNDS_EXCEEDED (0xc000008c) at address [0x", L"ExecuteBound"},
    {"FloatDivideByZero", FloatDivideByZero, 0xC000008E, 0,
     L"[SEH_GENERIC] FLT_DIVIDE_BY_ZERO (0xc000008e) at address [0x", L"FloatDivideByZero"},
    // The address of a raised exception is the system's RaiseException; the
    // trace starts where it returns to.
    {"RaiseUnknownCode", RaiseUnknownCode, 0xE0000001, 0,
     L"[SEH_GENERIC] Unknown SEH Exception (0xe0000001) at address [0x", L"RaiseUnknownCode"},
};

// The function name of the first frame line of a trace.
std::wstring FirstFrameFunction(const std::wstring& message) {
    size_t heading = message.find(kStackTraceMarker);
    if (heading == std::wstring::npos)
        return std::wstring();
    // A frame line has its function name after a bracket and two spaces, which is why 3 is added
    // below. From "]  ReadNull(" the name starts at R and ends before the parenthesis.
    size_t begin = message.find(L"]  ", heading + wcslen(kStackTraceMarker));
    if (begin == std::wstring::npos)
        return std::wstring();
    begin += 3;
    size_t end = message.find_first_of(L"(\r", begin);
    return message.substr(begin, end - begin);
}

class SehTranslation : public testing::TestWithParam<FaultCase> {};

TEST_P(SehTranslation, ThrowsSehExceptionFromTheFaultingFrame) {
    const FaultCase& c = GetParam();
    FaultRun run = RunOnWorker(c.fault);
    ASSERT_TRUE(run.caught);
    EXPECT_TRUE(run.caughtAsSeh);
    EXPECT_TRUE(run.cleaned) << "destructor of the faulting frame's local did not run";
    EXPECT_EQ(run.kind, ExceptionKind::Seh);
    EXPECT_EQ(run.subKind, c.subKind);
    EXPECT_EQ(run.kindName, SehSubKindName(c.subKind));
    EXPECT_EQ(run.structuredCode, c.code);
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the whole trace.
    EXPECT_EQ(run.message.rfind(c.prefix, 0), 0u) << std::string(run.message.begin(), run.message.end());
    EXPECT_EQ(FirstFrameFunction(run.message), c.firstFrame) << std::string(run.message.begin(), run.message.end());
}

// The instances run under the suite name Faults/SehTranslation, apart from the plain
// SehTranslation tests below.
INSTANTIATE_TEST_SUITE_P(Faults, SehTranslation, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(SehTranslation, TraceAndSourceNameTheFaultingFunctionAndLine) {
    // This function ignores its flag argument, so cleaned stays false and is not checked here.
    FaultRun run = RunOnWorker(ReadNullPlain);
    ASSERT_TRUE(run.caughtAsSeh);
    EXPECT_NE(run.message.find(L"ReadNullPlain() -> SehTranslatorTest.cpp:"), std::wstring::npos);
    EXPECT_NE(run.message.find(L"RunFault()"), std::wstring::npos);
    EXPECT_EQ(run.sourceFile, L"SehTranslatorTest.cpp");
    EXPECT_EQ(run.line, g_faultLine) << std::string(run.message.begin(), run.message.end());
}

DWORD WINAPI LengthOfBadString(void* argument) {
    // Faults inside system DLLs belong to their own guarded handlers.
    *static_cast<int*>(argument) = lstrlenA(reinterpret_cast<const char*>(0x10));
    return 0;
}

TEST(SehTranslation, LeavesFaultsInSystemLibrariesToTheSystem) {
    // Starts at a value lstrlenA can't return, so the 0 expected below proves that the call came
    // back with its own failure result and no exception was thrown.
    int length = -1;
    ScopedHandle thread(StartThread(&LengthOfBadString, &length));
    ASSERT_TRUE(thread.IsValid());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kFaultLimit), WAIT_OBJECT_0);
    EXPECT_EQ(length, 0);
}

TEST(SehTranslation, NullPointersGiveTheUnidentifiedException) {
    try {
        // Without exception pointers the code is not enough to classify the fault: an access
        // violation gets sub-kind 0 here, and the reported place is in ExceptionHandling.cpp
        // itself.
        TranslateSehException(0xC0000005, nullptr);
        FAIL() << "did not throw";
    } catch (const SehException& e) {
        EXPECT_EQ(e.Message(), L"Unidentified SEH Exception !");
        EXPECT_EQ(e.SubKind(), 0);
        EXPECT_EQ(e.Line(), 117);
        EXPECT_NE(e.SourceFile().find(L"ExceptionHandling.cpp"), std::wstring::npos);
    }
}

TEST(SehTranslation, FrameWithoutLineInformationKeepsTheDefaultPlace) {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    // Fills in real registers first; then only the instruction pointer is moved to an address that
    // has no code and so no line information. Eip makes this a 32-bit x86 test.
    RtlCaptureContext(&context);
    context.Eip = 0x10;
    SehSourceLocation location = GetSehSourceLocation(&context);
    EXPECT_NE(location.file.find(L"ExceptionHandling.cpp"), std::wstring::npos);
    EXPECT_EQ(location.line, 92);
}

DWORD WINAPI ReturnSeven(void* argument) {
    *static_cast<bool*>(argument) = IsSehTranslatorInstalled();
    return 7;
}

TEST(StartThread, RunsTheRoutineWithTheTranslatorAndKeepsItsExitCode) {
    bool translated = false;
    ScopedHandle thread(StartThread(&ReturnSeven, &translated));
    ASSERT_TRUE(thread.IsValid());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kFaultLimit), WAIT_OBJECT_0);
    // Starts at 0 so that the 7 can come only from the routine.
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.Get(), &exitCode));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_TRUE(translated);
}

// Unhandled failures end the process with the exception code and, under the
// hook of the program entry, show nothing.
DWORD WINAPI FaultUncaught(void*) {
    volatile int* volatile pointer = nullptr;
    // The read faults, so the return value is never produced.
    return static_cast<DWORD>(*pointer);
}

[[noreturn]] void RunAndWait(HANDLE thread) {
    WaitForSingleObject(thread, kFaultLimit);
    // Reached only if the fault did not end the process in time. Exit code 1 differs from the
    // expected one, so the death test then fails and doesn't hang.
    ExitProcess(1);
}

TEST(UnhandledExceptionDeathTest, TranslatedFaultEndsTheProcessWithItsCode) {
    // The block runs in a child process, so ending it leaves the test program alive. The cast is
    // needed because ExitedWithCode takes an int, and 0xC0000005 is negative as one.
    EXPECT_EXIT(
        {
            static SilentCrashReportHook hook;
            SetCrashReportHook(&hook);
            RunAndWait(StartThread(&FaultUncaught, nullptr));
        },
        testing::ExitedWithCode(static_cast<int>(0xC0000005)), "");
}

TEST(UnhandledExceptionDeathTest, UntranslatedFaultGoesToTheFilter) {
    // CreateThread is used in place of StartThread, so the thread has no translator. The fault
    // stays a structured exception and reaches the top-level filter, which must be installed
    // before the thread starts.
    EXPECT_EXIT(
        {
            static SilentCrashReportHook hook;
            SetCrashReportHook(&hook);
            InstallTopLevelExceptionFilterOnce();
            RunAndWait(CreateThread(nullptr, 0, &FaultUncaught, nullptr, 0, nullptr));
        },
        testing::ExitedWithCode(static_cast<int>(0xC0000005)), "");
}

}  // namespace
