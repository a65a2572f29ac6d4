/*
 * Loads the decoder library and takes one archive through its entry points. DecoderApi resolves
 * the functions once, and each DecoderRun keeps one context that all its calls share. The
 * constructor puts the archive handle and range into it, Init the folder, password and filter, and
 * Extract the callbacks, so Init has to come before Extract.
 */
#include "tests/decoder/DecoderHarness.h"
#include "tests/support/TestPaths.h"
#include <cwchar>

DecoderApi::DecoderApi() {
    module_.Reset(LoadLibraryW(BuildFile(L"stubs\\setup\\decoder\\decoder.dll").c_str()));
    InitExtraction = module_.GetFunction<DecoderInitExtractionFn>(kDecoderInitExtraction);
    GetTotalFilesSize = module_.GetFunction<DecoderGetTotalFilesSizeFn>(kDecoderGetTotalFilesSize);
    ExtractAllFiles = module_.GetFunction<DecoderExtractAllFilesFn>(kDecoderExtractAllFiles);
    EndExtraction = module_.GetFunction<DecoderEndExtractionFn>(kDecoderEndExtraction);
}

bool DecoderApi::Loaded() const {
    return module_.IsValid() && InitExtraction && GetTotalFilesSize && ExtractAllFiles && EndExtraction;
}

DecoderRun::DecoderRun(const DecoderApi& api, const std::wstring& archivePath, uint64_t offset, uint64_t size)
    : api_(api) {
    file_.Reset(CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    context_.archiveFile = file_.Get();
    context_.archiveOffset = offset;
    context_.archiveSize = size;
}

// The destructor body runs before the members are destroyed, so EndExtraction still finds the
// archive handle open and the password text alive.
DecoderRun::~DecoderRun() { End(); }

int DecoderRun::Init(const std::wstring& target, const wchar_t* password, IByteFilter* filter) {
    std::wstring folder = target;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    wcsncpy(context_.targetFolder, folder.c_str(), kDecoderTargetFolderChars - 1);
    // The context stores only a pointer, so the run keeps its own copy of the text; a null
    // password becomes an empty string.
    password_ = password ? password : L"";
    context_.password = password_.c_str();
    context_.filter = filter;
    return api_.InitExtraction(&context_);
}

int DecoderRun::Extract(IByteProgress* progress, IDiskSpaceCheck* spaceCheck) {
    context_.progress = progress;
    context_.spaceCheck = spaceCheck;
    return api_.ExtractAllFiles(&context_);
}

std::wstring FixturePath(const std::wstring& name) { return BuildFile(L"tests\\decoder\\fixtures\\" + name); }
