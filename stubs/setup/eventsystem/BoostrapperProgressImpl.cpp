#include "stubs/setup/eventsystem/BoostrapperProgressImpl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/UserMessages.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include <cwctype>
#include <string>

namespace {

const EventId kEventIds[] = {EventIds::ControlWithoutEvents, 0};

constexpr uint64_t kLargeTotal = 0x80000000ull;
constexpr uint32_t kLargeDivisor = 1024;

Event ProgressEvent(EventId id, int32_t param1) {
    Event event(id);
    event.Param1 = param1;
    return event;
}

// Tick counts are 32-bit: the low half of the quotient.
int32_t LowTicks(uint64_t bytes, uint32_t divisor) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes / divisor));
}

bool EndsAuthority(wchar_t ch) {
    return ch == L'/' || ch == L'?' || ch == L'#' || ch == L'\\' || ch == L'"' || ch == L'\'' || ch == L'<' ||
           ch == L'>' || iswspace(ch);
}

// Every "scheme://name:password@host" in text loses its user part: step
// errors reach dialogs, logs and the package. The last '@' of the authority
// ends it, so an unescaped '@' in a password is masked too.
std::wstring MaskUrlCredentials(const wchar_t* text) {
    std::wstring out(text);
    for (size_t at = out.find(L"://"); at != std::wstring::npos; at = out.find(L"://", at)) {
        const size_t start = at + 3;
        size_t end = start;
        while (end < out.size() && !EndsAuthority(out[end]))
            ++end;
        const size_t sign = out.rfind(L'@', end == start ? start : end - 1);
        if (sign != std::wstring::npos && sign >= start && sign < end) {
            out.replace(start, sign - start, L"***");
            end = start + 4;
        }
        at = end;
    }
    return out;
}

}  // namespace

BoostrapperProgressImpl::BoostrapperProgressImpl(EventDispatcher* dispatcher, IBootstrapper* owner)
    : dispatcher_(dispatcher), owner_(owner) {
    registration_.progress = this;
    registration_.spaceCheck = this;
    Subscribe(dispatcher_);
    if (owner_)
        owner_->SetProgressSink(&registration_);
}

BoostrapperProgressImpl::~BoostrapperProgressImpl() {
    Unsubscribe(dispatcher_);
    if (owner_)
        owner_->SetProgressSink(nullptr);
}

const EventId* BoostrapperProgressImpl::GetEventIds() const {
    return kEventIds;
}

bool BoostrapperProgressImpl::OnEvent(const Event& event) {
    if (event.Id != EventIds::ControlWithoutEvents)
        return false;
    cancelled_ = true;
    return true;
}

void BoostrapperProgressImpl::Publish(const Event& event) {
    if (dispatcher_)
        dispatcher_->Publish(event);
}

void BoostrapperProgressImpl::PublishFromExtraction(const Event& event) {
    // The caller may be decoder.dll: nothing may unwind through its frames.
    try {
        Publish(event);
        return;
    } TW_CATCH_AND_PRESENT(nullptr)
    // A bar that cannot be fed would present the same failure for every
    // chunk; the extraction stops instead.
    cancelled_ = true;
}

void BoostrapperProgressImpl::SetRange(int count, int) {
    if (count > 0)
        Publish(ProgressEvent(EventIds::TwResetProgress, count));
}

void BoostrapperProgressImpl::Begin(int, int total, const wchar_t*) {
    Publish(ProgressEvent(EventIds::TwResetProgress, total));
}

void BoostrapperProgressImpl::End(int, int) {
    Publish(Event(EventIds::GlobalProgressEnd));
}

void BoostrapperProgressImpl::Step(int units) {
    Publish(ProgressEvent(EventIds::TwProgressReport, units));
}

bool BoostrapperProgressImpl::IsCancelled() {
    return cancelled_;
}

int BoostrapperProgressImpl::OnError(const wchar_t* subject, int code, void* context) {
    if (code == kErrorCredentialsNeeded && context &&
        static_cast<CredentialsProvider*>(context)->ShowDialog(nullptr))
        return ERROR_RETRY;
    if (owner_)
        owner_->SetStepError(code, subject ? MaskUrlCredentials(subject).c_str() : nullptr);
    return code;
}

void BoostrapperProgressImpl::SetActionText(const wchar_t* text, int, int) {
    Publish(Event(EventIds::ActionText, text ? text : L""));
    Publish(ProgressEvent(EventIds::TwProgressReport, 1));
}

void BoostrapperProgressImpl::Begin(uint64_t total) {
    bytesBeforeItem_ = 0;
    itemSize_ = 0;
    lastTicks_ = 0;
    if (total >= kLargeTotal)
        divisor_ = kLargeDivisor;
    byteTicks_ = LowTicks(total, divisor_);
    PublishFromExtraction(ProgressEvent(EventIds::TwResetProgress, byteTicks_));
}

void BoostrapperProgressImpl::Signal() {
    if (readyEvent_)
        SetEvent(readyEvent_);
}

void BoostrapperProgressImpl::ReportFile(const wchar_t* name, uint64_t) {
    if (!name)
        return;
    try {
        std::wstring text;
        SetupOptions* settings = owner_ ? owner_->GetSetupOptions() : nullptr;
        if (settings)
            text = settings->GetStageText(kStageExtractPrereq).Std();
        PublishFromExtraction(Event(EventIds::ActionText, ReplaceFirstPlaceholder(text, FilePart(name))));
    } TW_CATCH_AND_PRESENT(nullptr)
}

void BoostrapperProgressImpl::BeginItem(uint64_t size) {
    bytesBeforeItem_ += itemSize_;
    itemSize_ = size;
}

bool BoostrapperProgressImpl::Update(uint64_t doneInItem) {
    if (!cancelled_) {
        const int32_t ticks = LowTicks(bytesBeforeItem_ + doneInItem, divisor_);
        // Unsigned: a wrapped difference stays defined.
        const int32_t gained = static_cast<int32_t>(static_cast<uint32_t>(ticks) - static_cast<uint32_t>(lastTicks_));
        lastTicks_ = ticks;
        PublishFromExtraction(ProgressEvent(EventIds::TwProgressReport, gained));
    }
    return cancelled_;
}

bool BoostrapperProgressImpl::CheckSpace(const wchar_t* folder, uint64_t bytes) {
    return PromptForFreeSpace(folder, bytes);
}

std::wstring BoostrapperProgressImpl::ReplaceFirstPlaceholder(const std::wstring& text, const std::wstring& name) {
    const size_t at = text.find(L"%s");
    if (at == std::wstring::npos)
        return text;
    std::wstring result = text;
    result.replace(at, 2, name);
    return result;
}

std::wstring BoostrapperProgressImpl::FilePart(const std::wstring& path) {
    const size_t last = path.find_last_of(L"\\>");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}
