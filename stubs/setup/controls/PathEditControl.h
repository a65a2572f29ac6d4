#pragma once
// The PathEdit control on the plain edit window: a folder path property,
// shown only when CheckTargetPath accepts it. A refused path keeps the old
// text and is reported in a message box (the Error row 1314 with the path
// as field 2, error icon, ProductName as caption, the dialog as owner). The
// rich-edit path edit shares UpdatePathFromProperty.
#include "stubs/setup/controls/generic/GenericEditControl.h"
#include <string>

class PathEditControl : public GenericEditControl {
public:
    PathEditControl(ControlHost* host, NativeControl* parent);

    // The plain edit's style through the attribute adjustment, no more.
    void Create() override;
    // UpdatePathFromProperty(*this).
    bool UpdateFromProperty() override;

    // The path edits' property load: true at once while control saves;
    // otherwise reads the property and publishes CheckTargetPath (2021, the
    // value, "") through the host's dispatcher. Accepted: the window text
    // becomes the value (EditControlBase's load, so it is not saved back)
    // and, when the window has the focus, all of it is selected. Refused:
    // ShowPathUnavailable, the text stays. True.
    static bool UpdatePathFromProperty(EditControlBase& control);
    // The 1314 message box for path, owned by control's dialog window,
    // through the installer-side message-box seam.
    static void ShowPathUnavailable(NativeControl& control, const std::wstring& path);
};
