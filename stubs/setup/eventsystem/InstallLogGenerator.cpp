#include "stubs/setup/eventsystem/InstallLogGenerator.h"

namespace {

const EventId kLogEventIds[] = {
    EventIds::ActionStarted, EventIds::ActionEnded, EventIds::ActionStartMessage,
    EventIds::ActionText,    EventIds::ActionData,  0,
};

}  // namespace

InstallLogGenerator::InstallLogGenerator(MsiDbSupport* db, EventDispatcher* dispatcher, bool textOutput)
    : db_(db), dispatcher_(dispatcher) {
    EnableOutput(textOutput);
}

const EventId* InstallLogGenerator::GetEventIds() const { return kLogEventIds; }

void InstallLogGenerator::EnableOutput(bool textOutput) {
    if (textOutput)
        textOutput_ = true;
    else
        dataOutput_ = true;
}
