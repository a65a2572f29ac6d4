/*
 * Turns a thread context into readable text by walking its stack with dbghelp. AppendTrace takes
 * the process-wide lock, looks the library up once, opens a symbol session and then lets each
 * StackWalk step feed AppendFrameLine. The session is declared after the lock, so it is cleaned up
 * while the lock is still held and two traces never share a live symbol handler. When a setup step
 * fails, the text stays as it was, because the heading is appended only after all of them succeed.
 * CallerContext supplies a context for callers that have none from an exception.
 */
#include "platform/core/StackWalker.h"
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "platform/core/SystemLibrary.h"
#include <dbghelp.h>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kSymbolOptions = SYMOPT_DEBUG | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS | SYMOPT_UNDNAME;
// dbghelp stores the symbol name at the end of SYMBOL_INFO in the same buffer, so this size must
// cover the structure plus kMaxSymbolName characters: 4088 - 2000 leaves 2088 bytes for the
// structure. Raise both together.
constexpr size_t kSymbolBufferSize = 4088;
constexpr DWORD kMaxSymbolName = 2000;
constexpr int kFileLineChars = 260;

using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymSetSearchPathFn = BOOL(WINAPI*)(HANDLE, PCSTR);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);
using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
using SymGetLineFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD, PDWORD, PIMAGEHLP_LINE);
using StackWalkFn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME, PVOID, PREAD_PROCESS_MEMORY_ROUTINE,
                                  PFUNCTION_TABLE_ACCESS_ROUTINE, PGET_MODULE_BASE_ROUTINE,
                                  PTRANSLATE_ADDRESS_ROUTINE);

// dbghelp and its functions, looked up once per process and kept.
class DbgHelp : public LibraryHandle {
public:
    // The base class loads the library before this body runs, and the members' null initialisers
    // also run first, so the lookups below are what remains in the pointers.
    DbgHelp() : LibraryHandle(LoadSystemLibrary(L"dbghelp.dll")) {
        setOptions = GetFunction<SymSetOptionsFn>("SymSetOptions");
        initialize = GetFunction<SymInitializeFn>("SymInitialize");
        setSearchPath = GetFunction<SymSetSearchPathFn>("SymSetSearchPath");
        cleanup = GetFunction<SymCleanupFn>("SymCleanup");
        fromAddr = GetFunction<SymFromAddrFn>("SymFromAddr");
        getLineFromAddr = GetFunction<SymGetLineFromAddrFn>("SymGetLineFromAddr");
        stackWalk = GetFunction<StackWalkFn>("StackWalk");
        functionTableAccess = GetFunction<PFUNCTION_TABLE_ACCESS_ROUTINE>("SymFunctionTableAccess");
        getModuleBase = GetFunction<PGET_MODULE_BASE_ROUTINE>("SymGetModuleBase");
    }
    // All or nothing: the tracing code calls these pointers without testing them again, so a newly
    // added function must be tested here too.
    bool Usable() const {
        return setOptions && initialize && setSearchPath && cleanup && fromAddr && getLineFromAddr && stackWalk &&
               functionTableAccess && getModuleBase;
    }

    SymSetOptionsFn setOptions = nullptr;
    SymInitializeFn initialize = nullptr;
    SymSetSearchPathFn setSearchPath = nullptr;
    SymCleanupFn cleanup = nullptr;
    SymFromAddrFn fromAddr = nullptr;
    SymGetLineFromAddrFn getLineFromAddr = nullptr;
    StackWalkFn stackWalk = nullptr;
    PFUNCTION_TABLE_ACCESS_ROUTINE functionTableAccess = nullptr;
    PGET_MODULE_BASE_ROUTINE getModuleBase = nullptr;
};

// The process-wide lock of the symbol handler, which is one facility per
// process. Created on first use (thread-safe), deleted at process end.
class TraceLock {
public:
    TraceLock() { InitializeCriticalSection(&section_); }
    ~TraceLock() { DeleteCriticalSection(&section_); }
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// A function-local static is constructed on the first call, so a trace requested during the
// construction of other globals still finds an initialised lock.
TraceLock& GetTraceLock() {
    static TraceLock lock;
    return lock;
}

class TraceLockScope {
public:
    TraceLockScope() { GetTraceLock().Enter(); }
    ~TraceLockScope() { GetTraceLock().Leave(); }
    TraceLockScope(const TraceLockScope&) = delete;
    TraceLockScope& operator=(const TraceLockScope&) = delete;
};

// The symbol handler for one trace: initialised for the process with the
// executable's folder as search path, cleaned up at the end of the scope.
class SymbolSession {
public:
    // TRUE makes dbghelp take in the modules already loaded in the process; without them addresses
    // could not be matched to symbols.
    explicit SymbolSession(const DbgHelp& dbghelp) : dbghelp_(dbghelp) {
        HANDLE process = GetCurrentProcess();
        if (!dbghelp_.initialize(process, nullptr, TRUE))
            return;
        // Set only after success, and before the search path is tried: the destructor then cleans
        // up an initialised handler even when a later step fails.
        process_ = process;
        char path[MAX_PATH + 1] = {};
        DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A length of MAX_PATH means the path was cut off, so its folder cannot be relied on and
        // the session stays not ready.
        if (length == 0 || length >= MAX_PATH)
            return;
        // Keeps the folder only: "C:\App\setup.exe" becomes "C:\App".
        char* slash = strrchr(path, '\\');
        if (slash)
            *slash = '\0';
        searchPathSet_ = dbghelp_.setSearchPath(process, path) != FALSE;
    }
    ~SymbolSession() {
        if (process_)
            dbghelp_.cleanup(process_);
    }
    SymbolSession(const SymbolSession&) = delete;
    SymbolSession& operator=(const SymbolSession&) = delete;

    bool Ready() const { return process_ && searchPathSet_; }
    HANDLE Process() const { return process_; }

private:
    const DbgHelp& dbghelp_;
    HANDLE process_ = nullptr;
    bool searchPathSet_ = false;
};

// The part of a path after its last separator. dbghelp gives the paths of
// the DWARF line tables, which from a cross build use forward slashes.
const char* BareFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

void AppendFrameLine(std::wstring& text, const DbgHelp& dbghelp, HANDLE process, DWORD address,
                     SYMBOL_INFO* symbol) {
    text += WFormat(L"[0x%.8Ix]  ", static_cast<ULONG_PTR>(address));

    // The buffer is reused for each frame, so the previous frame's name is wiped first.
    // SizeOfStruct must be the size of the structure alone, not of the buffer; the room for the
    // name is told by MaxNameLen.
    std::memset(symbol, 0, kSymbolBufferSize);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = kMaxSymbolName;
    DWORD64 displacement = 0;
    if (dbghelp.fromAddr(process, address, &displacement, symbol))
        text += WFormat(L"%hs()", symbol->Name);
    else
        text += L"-----";

    IMAGEHLP_LINE line{};
    line.SizeOfStruct = sizeof(line);
    DWORD lineDisplacement = 0;
    // A module may have symbols but no line table, so a failure here only leaves out the place and
    // the frame line is still finished.
    if (dbghelp.getLineFromAddr(process, address, &lineDisplacement, &line) && line.FileName) {
        text += L" -> ";
        wchar_t place[kFileLineChars];
        WFormatToBuffer(place, kFileLineChars, L"%hs:%ld", BareFileName(line.FileName),
                        static_cast<long>(line.LineNumber));
        text += place;
    }
    text += L"\r\n";
}

}  // namespace

// Must not be inlined: the return address and the frame address have to belong to this function's
// own frame, or all three registers would describe the wrong function.
__attribute__((noinline)) CONTEXT StackWalker::CallerContext() {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    context.Eip = reinterpret_cast<ULONG_PTR>(__builtin_return_address(0));
    // The tree keeps frame pointers: this frame starts with the caller's.
    auto* frame = static_cast<ULONG_PTR*>(__builtin_frame_address(0));
    context.Ebp = frame[0];
    // Above the saved frame pointer and the return address.
    context.Esp = reinterpret_cast<ULONG_PTR>(frame + 2);
    // With this frame at 0x0012FF00, the saved Ebp lies there and the return address at
    // 0x0012FF04, so the caller's Esp is 0x0012FF08.
    return context;
}

void StackWalker::AppendTrace(std::wstring& text, const CONTEXT* context, int maxFrames) {
    if (!context)
        return;
    TraceLockScope lock;
    // StackWalk changes the record it walks.
    CONTEXT walked = *context;

    // Constructed under the lock. The object is kept even when it is not usable, so later traces
    // return here without trying to load the library again.
    static DbgHelp dbghelp;
    if (!dbghelp.Usable())
        return;
    dbghelp.setOptions(kSymbolOptions);
    SymbolSession session(dbghelp);
    if (!session.Ready())
        return;

    // For x86, StackWalk needs the starting instruction, frame and stack addresses filled in
    // before the first call; afterwards it advances the frame record itself.
    STACKFRAME frame{};
    frame.AddrPC.Offset = walked.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = walked.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = walked.Esp;
    frame.AddrStack.Mode = AddrModeFlat;

    std::vector<BYTE> scratch(kSymbolBufferSize);
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(scratch.data());

    text += kStackTraceMarker;
    // With maxFrames at 0 or below no frame is walked, and only the heading and the module base
    // line appear.
    for (int i = 0; i < maxFrames; ++i) {
        if (!dbghelp.stackWalk(IMAGE_FILE_MACHINE_I386, session.Process(), GetCurrentThread(), &frame, &walked,
                               nullptr, dbghelp.functionTableAccess, dbghelp.getModuleBase, nullptr))
            break;
        AppendFrameLine(text, dbghelp, session.Process(), frame.AddrPC.Offset, symbol);
        // Written right after the last permitted frame, without asking whether another one
        // follows.
        if (i + 1 == maxFrames)
            text += L"<--------------------MORE--FRAMES-------------------->\r\n";
    }
    // The base lets a reader turn addresses into offsets that do not depend on where the module
    // was loaded: 0x004012a0 with base 0x00400000 is offset 0x12a0.
    text += WFormat(L"[0x%.8Ix]  ", reinterpret_cast<ULONG_PTR>(GetModuleHandleW(nullptr)));
    text += L"MODULE_BASE_ADDRESS\r\n";
}
