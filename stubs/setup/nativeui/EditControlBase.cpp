/*
 * Carries text both ways between an edit window and its installer property. DdxSave reads the
 * window and publishes; UpdateFromProperty reads the property and sets the window text. Each
 * raises its own counter for its whole run, and the opposite direction tests that counter before
 * doing anything, which breaks the loop between the two.
 */
#include "stubs/setup/nativeui/EditControlBase.h"

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"

#include <vector>

namespace {

constexpr int32_t kAttributeMultiline = 0x10000;

// Raises a counter for its scope, also when what runs inside throws.
class CounterRaise {
public:
    // A count, not a flag: when two threads save at once it goes 0, 1, 2, 1, 0 and stays raised
    // until the last one is done.
    explicit CounterRaise(std::atomic<int>& counter) : counter_(counter) { ++counter_; }
    ~CounterRaise() { --counter_; }
    CounterRaise(const CounterRaise&) = delete;
    CounterRaise& operator=(const CounterRaise&) = delete;

private:
    std::atomic<int>& counter_;
};

}  // namespace

EditControlBase::EditControlBase(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}

bool EditControlBase::DdxSave() {
    CounterRaise raise(saving_);
    // Stays empty without a window or text, and is published as such.
    std::wstring text;
    if (HWND window = GetHwnd()) {
        // From a publisher thread this is a WM_GETTEXT the UI thread answers.
        const int length = GetWindowTextLengthW(window);
        if (length > 0) {
            // One more than the length for the NUL. The text may change between the two calls, so
            // the count really copied decides.
            std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
            const int copied = GetWindowTextW(window, buffer.data(), length + 1);
            text.assign(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
        }
    }
    if (EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr)
        dispatcher->Publish(Event(EventIds::SetPropertyVerbatim, GetPropertyName(), text));
    return true;
}

bool EditControlBase::UpdateFromProperty() {
    // Our own text coming back as a property change.
    if (IsSaving())
        return true;
    // Must be up before SetWindowTextW, which can raise EN_CHANGE before it returns;
    // SaveUnlessLoading then sees it.
    CounterRaise raise(loading_);
    MsiDbSupport* db = GetDbSupport();
    const std::wstring property = GetPropertyName();
    std::wstring value = db && !property.empty() ? db->GetProperty(property) : std::wstring();
    if ((GetAttributes() & kAttributeMultiline) != 0 && lineBreaks_)
        value = RebuildLineBreaks(value);
    HWND window = GetHwnd();
    return window && SetWindowTextW(window, value.c_str()) != FALSE;
}

std::wstring EditControlBase::RebuildLineBreaks(const std::wstring& value) {
    std::wstring result;
    size_t start = 0;
    while (true) {
        const size_t cr = value.find(L'\r', start);
        // "a", CR LF, "b", LF, "c" splits into "a" and LF "b" LF "c"; the leading LF goes, the
        // inner one becomes CR LF.
        std::wstring piece = value.substr(start, cr == std::wstring::npos ? std::wstring::npos : cr - start);
        const size_t firstKept = piece.find_first_not_of(L'\n');
        piece.erase(0, firstKept == std::wstring::npos ? piece.size() : firstKept);
        if (!result.empty())
            result += L"\r\n";
        for (wchar_t c : piece) {
            if (c == L'\n')
                result += L"\r\n";
            else
                result += c;
        }
        if (cr == std::wstring::npos)
            break;
        start = cr + 1;
    }
    return result;
}

bool EditControlBase::SaveUnlessLoading() {
    if (IsLoading())
        return false;
    return DdxSave();
}
