#pragma once
// The property exchange of the edit families: DdxSave publishes the window
// text as the value of the control's property (event 5048, not formatted),
// UpdateFromProperty writes the property's value into the window. Two
// counters keep the exchange from feeding itself: while the control saves,
// the property change that comes back to it changes nothing; while it loads,
// the change notification its own window text causes does not save.
//
// DdxSave runs on the UI thread (typing) and on publisher threads (TwDdxSave),
// UpdateFromProperty on the installer thread too (TwPropertyChanged): the
// counters are atomic so each thread sees the others' raises.
#include "stubs/setup/nativeui/NativeControl.h"
#include <atomic>
#include <string>

class EditControlBase : public NativeControl {
public:
    EditControlBase(ControlHost* host, NativeControl* parent);

    // Publishes 5048 (Arg1 GetPropertyName, Arg2 the whole window text)
    // through the host's dispatcher with the saving counter raised; true.
    bool DdxSave() override;
    // True at once while saving. Otherwise reads the property, rebuilds its
    // line ends for a multi-line (0x10000) control with the line-break flag,
    // and sets it as the window text with the loading counter raised; true
    // when the text was set.
    bool UpdateFromProperty() override;

    // The value with every CR, LF or CR LF line end turned into CR LF, as a
    // plain multi-line EDIT needs: split at CR, leading LFs of each piece
    // dropped, other LFs made CR LF, pieces joined with CR LF once the text
    // is not empty (so a leading line end gives no empty first line).
    static std::wstring RebuildLineBreaks(const std::wstring& value);

    bool IsLoading() const { return loading_.load() > 0; }
    bool IsSaving() const { return saving_.load() > 0; }

protected:
    // For the change handler of a leaf's window (EN_CHANGE): DdxSave unless
    // the change came from loading; its answer, false while loading.
    bool SaveUnlessLoading();
    // Set by the plain edit family, whose window needs CR LF line ends.
    void SetLineBreakFlag(bool on) { lineBreaks_ = on; }

private:
    std::atomic<int> loading_{0};
    std::atomic<int> saving_{0};
    bool lineBreaks_ = false;
};
