#pragma once
// The HtmlHost control: an HTML page in the dialog, shown by the HTML host
// window (GenericAxControl, window class "AtlAxWin140") which this control's
// window part subclasses. The start page is the formatted Control.Text; one
// that the URL filter refuses is replaced by the error page built from the
// UIText row "HtmlHostNavError" ([1] = the page, HTML-escaped). The control
// calls the page's LoadPage, SavePage, ResetPage, MsiPropertyChanged(name),
// SetProgress(percent) and, for mapped events, the event's name with its
// text; every call goes through SendMessage of kCallPageFunction to the host
// window, so callers may be on any thread. Pages reach the installation
// through window.external (ExternalDispatch).
#include "platform/ui/HtmlGenericAxControl.h"
#include "stubs/setup/controls/ExternalDispatch.h"
#include "stubs/setup/eventsystem/EventHandlerPairs.h"
#include "stubs/setup/eventsystem/ProgressSink.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <cstdint>
#include <string>

class HtmlHostControl : public NativeControl, public ProgressSink {
public:
    // wParam: the function's name (zero-terminated); lParam: a VARIANT* with
    // the single argument, or null. Answers 0.
    static constexpr UINT kCallPageFunction = WM_USER + 155;
    static constexpr int32_t kExAttributeNoBorder = 0x2;
    static constexpr int32_t kExAttributeHScroll = 0x100;
    static constexpr int32_t kExAttributeVScroll = 0x200;

    HtmlHostControl(ControlHost* host, NativeControl* parent);
    ~HtmlHostControl() override;

    // The host window on the dialog at the scaled rectangle, WS_CHILD |
    // WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_GROUP | WS_TABSTOP
    // through AdjustCreateStyles; subclassed by this control.
    void Create() override;
    // The base adjustment, then TW_ControlEx 0x2 (no border), 0x100 and 0x200
    // (scroll bars).
    void AdjustCreateStyles(DWORD& style, DWORD& exStyle) override;
    // The base Init, then opens the start page or shows the error page.
    void Init() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    bool DdxLoad() override;
    bool DdxSave() override;
    bool Reset() override;
    bool OnPropertyChanged(const std::wstring& property) override;
    void OnMappedEvent(const Event& event) override;
    ProgressSink* GetProgressSink() override { return this; }

    bool StaysHidden() override { return false; }
    bool CanDisable() override { return false; }
    bool IsTabStop() override { return false; }
    bool HasTooltip() override { return false; }
    bool HasText() override { return false; }
    bool HasImage() override { return false; }
    bool UsesTextStyleColor() override { return false; }
    bool IsBackgroundSource() override { return false; }
    bool IsTransparent() override { return true; }
    bool UpdateFromProperty() override { return false; }

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Stores both limits, then SetPos with the stored position.
    void SetRange(int32_t minimum, int32_t maximum) override;
    // Stores the position and calls SetProgress with the percentage.
    void SetPos(int32_t position) override;
    int32_t GetRange(bool lowLimit) override { return lowLimit ? minimum_ : maximum_; }
    int32_t GetPos() override { return position_; }

    // min(position, maximum) * 100 / maximum over unsigned values (0 when the
    // maximum is 0), computed without overflow.
    static float ProgressPercent(int32_t position, int32_t maximum);
    // The text with <, >, & and " written as character entities.
    static std::wstring EscapeHtml(const std::wstring& text);

    GenericAxControl& GetBrowserHost() { return browser_; }
    ExternalDispatch& GetExternal() { return external_; }

private:
    class Browser : public GenericAxControl {
    public:
        explicit Browser(HtmlHostControl& owner) : owner_(owner) {}

    protected:
        void OnCreated(HWND window) override;
        void ShowErrorPage(const std::wstring& resource) override;
        void OnDocumentComplete() override;
        IDispatch* GetExternalDispatch() override { return &owner_.external_; }

    private:
        HtmlHostControl& owner_;
    };

    void ShowErrorPage(const std::wstring& resource);
    // SendMessage of kCallPageFunction; nothing without a window.
    void CallPage(const std::wstring& name, const VARIANT* argument);
    void CallPageWithText(const std::wstring& name, const std::wstring& text);
    std::wstring GetLocationUrl();

    Browser browser_;
    EventHandlerPairs mappingPairs_;
    ExternalDispatch external_;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    int32_t position_ = 0;
};
