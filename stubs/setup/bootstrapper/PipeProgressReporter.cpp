/*
 * Translates progress calls into messages on a borrowed channel. Each message is a full exchange,
 * so the extraction moves on only as fast as the peer answers. A cancel is noticed only in the
 * reply to a pair and is remembered by the channel.
 */
#include "stubs/setup/bootstrapper/PipeProgressReporter.h"

PipeProgressReporter::~PipeProgressReporter() { channel_.SendClose(); }

void PipeProgressReporter::Begin(uint64_t total) {
    channel_.SendNumber(kCommonData);
    channel_.SendPair64(total);
}

void PipeProgressReporter::Signal() {
    if (signalEvent_) SetEvent(signalEvent_);
}

void PipeProgressReporter::Finish() { channel_.SendClose(); }

void PipeProgressReporter::ReportFile(const wchar_t* name, uint64_t group) {
    // Adds the previous item's last count to the base: after items that ended at 100 and 50 bytes,
    // the third starts from 150.
    doneBefore_ += lastItemDone_;
    lastItemDone_ = 0;
    channel_.SendNumber(kActionStart);
    channel_.SendNumber(static_cast<int>(group));
    channel_.SendNumber(kActionData);
    channel_.Transact(name ? name : L"");
}

bool PipeProgressReporter::Update(uint64_t doneInItem) {
    channel_.SendNumber(kProgress);
    channel_.SendPair64(doneBefore_ + doneInItem);
    lastItemDone_ = doneInItem;
    return IsCancelled();
}

bool PipeProgressReporter::CheckSpace(const wchar_t* folder, uint64_t bytes) {
    channel_.SendNumber(kResolveSource);
    channel_.Transact(folder ? folder : L"");
    channel_.SendPair64(bytes);
    return !channel_.IsPeerClosed();
}
