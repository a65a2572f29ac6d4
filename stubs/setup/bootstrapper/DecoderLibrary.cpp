/*
 * Loads the decoder DLL on demand, shares it between archives by counting uses, and forwards the
 * calls on one archive to the exported functions. An archive goes through Load, InitExtraction, a
 * size query or ExtractAllFiles, then EndExtraction and Release. Its flags referenced and opened
 * record how far it has come, so calls out of order are refused or do nothing and cleanup can be
 * repeated. The function pointers are set and cleared together with the module they lead into.
 */
#include "stubs/setup/bootstrapper/DecoderLibrary.h"

#include "platform/core/PathUtil.h"
#include "platform/core/SetupLog.h"

#include <cwchar>

namespace {

// Not in every SDK header of the Windows 7 era.
constexpr DWORD kLoadSearchSystem32 = 0x00000800;

// An empty folder stays empty: a lone backslash would mean the root of the current drive.
RcString WithBackslash(const RcString& folder) {
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == L'\\') return folder;
    return folder + L'\\';
}

bool FileIdentity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& info) {
    ScopedHandle file(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && GetFileInformationByHandle(file.Get(), &info);
}

// Whether module was mapped from the file at path (not from a same-named file elsewhere).
bool IsModuleFromFile(HMODULE module, const RcString& path) {
    std::wstring loaded(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &loaded[0], static_cast<DWORD>(loaded.size()));
        if (length == 0) return false;
        // A length equal to the buffer size means the name was cut off, so the buffer doubles from
        // 260 to 520 and so on, until it holds at least 32768 characters and the search gives up.
        if (length < loaded.size()) {
            loaded.resize(length);
            break;
        }
        if (loaded.size() >= 32768) return false;
        loaded.resize(loaded.size() * 2);
    }
    BY_HANDLE_FILE_INFORMATION mine = {};
    BY_HANDLE_FILE_INFORMATION theirs = {};
    if (!FileIdentity(path, mine) || !FileIdentity(loaded.c_str(), theirs)) return false;
    // Volume serial and file index identify the file itself, so a short name or another spelling
    // of the same path still matches.
    return mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber && mine.nFileIndexHigh == theirs.nFileIndexHigh &&
           mine.nFileIndexLow == theirs.nFileIndexLow;
}

HMODULE LoadByFullPath(const RcString& path) {
    // The loader's own name checks are older than the "\\?\" form: give it
    // the plain path whenever that fits.
    std::wstring plain = PathUtil::StripLongPathPrefix(path.Std());
    // MAX_PATH counts the terminating NUL, so a plain path of 259 characters is used, while at 260
    // the path goes over as it was given.
    const wchar_t* name = plain.size() < MAX_PATH ? plain.c_str() : path.GetString();
    HMODULE module = LoadLibraryExW(name, nullptr, kLoadSearchSystem32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A system without the restricted-search flags: the process-wide DLL
        // search set at start-up applies instead.
        module = LoadLibraryExW(name, nullptr, 0);
    }
    return module;
}

}  // namespace

DecoderLibrary& DecoderLibrary::Process() {
    static DecoderLibrary library;
    return library;
}

bool DecoderLibrary::Load(const RcString& path, DecoderArchive& archive) {
    // An archive that already holds a use is not counted again, so its one Release balances the
    // count.
    if (archive.referenced) return true;
    if (useCount_ > 0) {
        if (loadedPath_.CompareNoCase(path) != 0) {
            LogIfOn((RcString(L"Decoder library already in use from another file: ") + path).GetString());
            return false;
        }
        ++useCount_;
        archive.referenced = true;
        return true;
    }
    Unload();
    // The module stays in this local holder until the checks have passed; an early return frees it
    // and leaves the members in their unloaded state.
    LibraryHandle module(LoadByFullPath(path));
    if (!module) {
        RcString text;
        text.Format(L"Failed to load the decoder library %s (error %u)", path.GetString(),
                    static_cast<unsigned>(GetLastError()));
        LogIfOn(text.GetString());
        return false;
    }
    if (!IsModuleFromFile(module.Get(), path)) {
        LogIfOn((RcString(L"The decoder library was not loaded from ") + path).GetString());
        return false;
    }
    const auto init = module.GetFunction<DecoderInitExtractionFn>(kDecoderInitExtraction);
    const auto totalSize = module.GetFunction<DecoderGetTotalFilesSizeFn>(kDecoderGetTotalFilesSize);
    const auto extractAll = module.GetFunction<DecoderExtractAllFilesFn>(kDecoderExtractAllFiles);
    const auto end = module.GetFunction<DecoderEndExtractionFn>(kDecoderEndExtraction);
    if (!init || !totalSize || !extractAll || !end) {
        LogIfOn((RcString(L"The decoder library lacks an entry point: ") + path).GetString());
        return false;
    }
    module_ = std::move(module);
    loadedPath_ = path;
    init_ = init;
    totalSize_ = totalSize;
    extractAll_ = extractAll;
    end_ = end;
    useCount_ = 1;
    archive.referenced = true;
    return true;
}

int DecoderLibrary::InitExtraction(DecoderArchive& archive, const RcString& archivePath, uint64_t offset,
                                   uint64_t size, IByteFilter* filter, const RcString& targetFolder,
                                   const RcString& password) {
    constexpr int kRefused = static_cast<int>(DecoderInitResult::kBadArgument);
    // An earlier opening of the same record is ended first, because the library's state in it is
    // about to be overwritten.
    EndExtraction(archive);
    if (!archive.referenced || !init_) return kRefused;
    const RcString target = WithBackslash(targetFolder);
    // The NUL must fit as well: 259 characters, backslash included, is the most that passes.
    if (static_cast<size_t>(target.GetLength()) >= kDecoderTargetFolderChars) {
        LogIfOn((RcString(L"Target folder too long for the decoder library: ") + target).GetString());
        return kRefused;
    }
    archive.file.Reset(CreateFileW(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    archive.password = password.Std();

    DecoderContext& context = archive.context;
    context = DecoderContext();
    // An archive that cannot be opened goes over as an invalid handle: the library refuses it.
    context.archiveFile = archive.file ? archive.file.Get() : INVALID_HANDLE_VALUE;
    context.archiveOffset = offset;
    context.archiveSize = size;
    wmemcpy(context.targetFolder, target.GetString(), static_cast<size_t>(target.GetLength()) + 1);
    // This points into the string kept beside the record, so it holds after this call returns, for
    // the later calls too.
    context.password = archive.password.c_str();
    context.filter = filter;

    const int result = init_(&context);
    archive.opened = result == static_cast<int>(DecoderInitResult::kAccepted);
    if (!archive.opened) archive.file.Close();
    return result;
}

uint64_t DecoderLibrary::GetTotalFilesSize(DecoderArchive& archive) {
    return archive.opened && totalSize_ ? totalSize_(&archive.context) : 0;
}

int DecoderLibrary::ExtractAllFiles(DecoderArchive& archive) {
    constexpr int kFailed = static_cast<int>(DecoderExtractResult::kFailed);
    if (!archive.opened || !extractAll_) return kFailed;
    const int result = extractAll_(&archive.context);
    if (result == static_cast<int>(DecoderExtractResult::kSucceeded) ||
        result == static_cast<int>(DecoderExtractResult::kCancelled)) {
        return result;
    }
    return kFailed;
}

void DecoderLibrary::EndExtraction(DecoderArchive& archive) {
    // The library's cleanup comes before the file is closed, so the handle in the record is still
    // valid during the call.
    if (archive.opened && end_) end_(&archive.context);
    archive.opened = false;
    archive.file.Close();
    archive.context.archiveFile = nullptr;
}

void DecoderLibrary::Release(DecoderArchive& archive) {
    EndExtraction(archive);
    // Release may run twice, first by an explicit call and then from a destructor; this check
    // keeps the count from falling twice. With two archives loaded it goes from 2 to 1 to 0, and
    // the module is freed at 0.
    if (!archive.referenced) return;
    archive.referenced = false;
    if (--useCount_ <= 0) Unload();
}

void DecoderLibrary::Unload() {
    init_ = nullptr;
    totalSize_ = nullptr;
    extractAll_ = nullptr;
    end_ = nullptr;
    useCount_ = 0;
    loadedPath_ = RcString();
    module_.Close();
}
