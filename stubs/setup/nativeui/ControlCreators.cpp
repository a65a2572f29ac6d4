#include "stubs/setup/nativeui/ControlCreators.h"

#include "stubs/setup/controls/BitmapControl.h"
#include "stubs/setup/controls/IconControl.h"
#include "stubs/setup/controls/LineControl.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/controls/PushButtonControl.h"
#include "stubs/setup/controls/TextControl.h"
#include "stubs/setup/controls/VLineControl.h"
#include "stubs/setup/nativeui/NativeControl.h"

namespace {

// The classes that take nothing but the host and the parent.
template <class Control>
std::unique_ptr<NativeControl> Make(const ControlCreation& creation) {
    return std::make_unique<Control>(creation.host, creation.parent);
}

struct CreatorRow {
    ControlClass controlClass;
    ControlCreator creator;
};

// One row a class that exists; the leaf classes add theirs here. An
// explicit table, not self-registration: objects of a static library that
// nothing references never run their initialisers.
const CreatorRow kCreators[] = {
    {ControlClass::None, nullptr},
    {ControlClass::TextControl, &Make<TextControl>},
    {ControlClass::PushButtonControl, &Make<PushButtonControl>},
    {ControlClass::BitmapControl, &Make<BitmapControl>},
    {ControlClass::IconControl, &Make<IconControl>},
    {ControlClass::LineControl, &Make<LineControl>},
    {ControlClass::VLineControl, &Make<VLineControl>},
    {ControlClass::ProgressBarControl, &Make<ProgressBarControl>},
};

}  // namespace

ControlCreator GetControlCreator(ControlClass controlClass) {
    for (const CreatorRow& row : kCreators) {
        if (row.controlClass == controlClass)
            return row.creator;
    }
    return nullptr;
}
