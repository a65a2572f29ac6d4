#include "stubs/setup/nativeui/NativeUiBridge.h"

#include "stubs/setup/eventsystem/EventId.h"

namespace {

const EventId kBridgeEvents[] = {
    EventIds::TwUiReady,   EventIds::ShowDialog, EventIds::TwBrowseDialog, EventIds::TwCreateSpawnDialog,
    EventIds::TwStopUI,    EventIds::TwCancelShow, EventIds::SessionOpened, 0,
};

}  // namespace

NativeUiBridge::NativeUiBridge(EventDispatcher* dispatcher, MsiDbSupport* dbSupport)
    : dispatcher_(dispatcher), dbSupport_(dbSupport) {}

NativeUiBridge::~NativeUiBridge() = default;

void NativeUiBridge::RunUi() {}

void NativeUiBridge::CloseHandles() {
    uiReadyEvent_.Reset();
    uiThread_.Reset();
}

bool NativeUiBridge::OnEvent(const Event&) { return false; }

const EventId* NativeUiBridge::GetEventIds() const { return kBridgeEvents; }
