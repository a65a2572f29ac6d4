#pragma once
// Turns one ControlRecord into a control object: the record's Type (exact,
// case-sensitive) chooses the class, the VisualStyleSwitch and, for a
// GroupBox, a text-style prefix choose the variant. Runs on the UI thread.
#include "stubs/setup/nativeui/ControlClass.h"
#include "stubs/setup/nativeui/ControlCreators.h"
#include <memory>
#include <string>

class ControlHost;
class ControlRecord;
class MsiDbSupport;
class NativeControl;

class ControlFactory {
public:
    // The new control, constructed with host and parent (null parent: the
    // dialog window); the caller owns it, attaches the record and creates
    // the window. Null for an unknown type, for "Billboard", "DirectoryList"
    // and "DirectoryCombo", and for classes that have no creator yet. A
    // failing construction throws; nothing half-built is returned.
    static std::unique_ptr<NativeControl> CreateControl(ControlRecord* record, ControlHost* host,
                                                        NativeControl* parent);
    // The same with the creators looked up through creators.
    static std::unique_ptr<NativeControl> CreateControl(ControlRecord* record, ControlHost* host,
                                                        NativeControl* parent, ControlCreatorLookup creators);

    // The class for a type: the factory's 40 literals in order, each an exact
    // match; None for any other text.
    static ControlClass ChooseControlClass(const std::wstring& type, bool visualStyleSwitch,
                                           bool groupBoxHasStylePrefix);

    // Whether TW_CONTROL_VISUAL_STYLE was not empty at the first call of the
    // process; later calls (any database, any thread) give the same answer,
    // and concurrent first calls read the property once. False with a null
    // dbSupport at the first call.
    static bool GetVisualStyleSwitch(MsiDbSupport* dbSupport);
    // Forgets the switch, so the next call reads again. For the tests; the
    // program never calls it.
    static void ForgetVisualStyleSwitch();

    // The text formatted and parsed as a control text gives a style name.
    static bool HasTextStylePrefix(const std::wstring& text, MsiDbSupport* dbSupport);
    // TwEulaReadIgnoredLines read as a decimal number (text that is no
    // number gives 0); 5 when the property is empty.
    static int ReadIgnoredLines(MsiDbSupport* dbSupport);
};
