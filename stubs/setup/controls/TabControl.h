#pragma once
// The TabHost control: a tab strip ("SysTabControl32", text "TabHost") whose
// pages are other dialogs of the package. The tab host's SpawnDialog rows
// whose condition holds while "TwTabPage" is "1" are the pages; their
// controls are built as children of the tab window below the strip, and the
// control's property names the current page so that the Show and Hide
// conditions added here show only that page's controls.
//
// The tab host's ControlEvent rows run at Init and on every arrival on a
// page (the property then holds MakeInitPageValue(page)), before every
// change ("TwTabPagePreChange" "1"; a row that sets "TwStopPageChange"
// refuses it), for the page that was left (after the dialog saved its
// controls, on a thread of its own) and at every data save. Each page's
// default-button rows but EndDialog are copied to the tab host as temporary
// rows that hold only while that page is current.
//
// Keys: Ctrl+Tab and Ctrl+Shift+Tab (commands 10001, 10002), Alt+the letter
// or digit after a title's single "&" (10003 + page).
//
// Threads: everything on the UI thread but FinishPageSwitch. The change
// counter (one change at a time) is the hand-over between the two.
#include "platform/core/Holders.h"
#include "stubs/setup/controls/TabPageReader.h"
#include "stubs/setup/nativeui/ControlCreators.h"
#include "stubs/setup/nativeui/StaticControlBase.h"
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventPublisher;

class TabControl : public StaticControlBase {
public:
    explicit TabControl(const ControlCreation& creation);
    // Stops and joins a page-switch thread still running.
    ~TabControl() override;

    static std::unique_ptr<NativeControl> Make(const ControlCreation& creation);

    // WM_PAINT (OnPaint), WM_PRINT and WM_PRINTCLIENT (with themes drawn as
    // WM_PAINT draws, answer 1; else the tab control's own drawing, answer
    // 0), the accelerator commands, reflected
    // TCN_SELCHANGING (true keeps the tab) and TCN_SELCHANGE, then the base.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    void Create() override;
    // Reads the pages, registers the keys, inserts the tabs, copies the
    // default-button rows and announces the first page.
    void Init() override;
    // Runs the tab host's rows, unless the page-switch thread is saving.
    bool DdxSave() override;
    bool Reset() override { return true; }
    bool IsTabStop() override { return false; }
    bool IsBackgroundSource() override;
    bool IsTransparent() override { return true; }
    // The top-level controls of every page, placed below the strip, with
    // their page conditions added.
    void GetChildRecords(std::vector<ControlRecord*>& records) override;
    // Ends a page switch still under way first.
    void UnsubscribeEvents() override;
    std::wstring GetName() const override { return L"TabControl"; }

    // True refuses the change (one under way, or a pre-change row set
    // "TwStopPageChange").
    bool PreChange();
    void OnPageChanged();
    // On the page-switch thread: waits for the dialog's publishing event
    // (or the stop), publishes TwDdxSaveTop, then the rows kept for the page
    // that was left; ends the change.
    void FinishPageSwitch();

    const std::vector<std::wstring>& GetPageTitles() const { return reader_.GetTitles(); }
    const std::vector<std::wstring>& GetPageNames() const { return reader_.GetNames(); }
    HWND GetTabWindow() const { return tabWindow_; }
    bool IsChanging() const { return changeCounter_.load() > 0; }

    // The condition of a copied default-button row: "(condition) AND " +
    // the page test, or the page test alone for an empty condition.
    static std::wstring CopiedRowCondition(const std::wstring& condition, const std::wstring& property,
                                           const std::wstring& page);
    // property + " = \"page\"" (or " <> " when equal is false).
    static std::wstring PageTest(const std::wstring& property, const std::wstring& page, bool equal);
    // The upper-cased letter or digit after the title's first single "&"
    // ("&&" is a literal ampersand); 0 when there is none.
    static WORD AcceleratorKeyOf(const std::wstring& title);

    static constexpr int32_t kAttributeSunken = 0x4;
    static constexpr int32_t kAttributeOwnBackground = 0x10000;
    static constexpr WORD kCommandNext = 10001;
    static constexpr WORD kCommandPrevious = 10002;
    static constexpr WORD kCommandFirstPage = 10003;

private:
    // Raises a counter for its scope.
    class CounterScope {
    public:
        explicit CounterScope(std::atomic<long>& counter) : counter_(counter) { ++counter_; }
        ~CounterScope() { --counter_; }
        CounterScope(const CounterScope&) = delete;
        CounterScope& operator=(const CounterScope&) = delete;

    private:
        std::atomic<long>& counter_;
    };

    void InsertPageDefaultButtonEvents(const std::wstring& page);
    void AddPageConditions(const std::wstring& page, const std::vector<ControlRecord*>& records);
    void SwitchPage();
    void OnAcceleratorCommand(WORD command);
    void OnPaint();
    // The tabs and, unless 0x10000, the page body by the tab control; the
    // rest in the dialog's background.
    void Draw(HDC dc);
    void PublishOwnRows();
    void PublishProperty(const std::wstring& value);
    void EndChange();
    void JoinSwitchThread();
    std::wstring DialogName() const;
    std::wstring ControlName() const;
    HWND DialogWindow();

    HWND tabWindow_ = nullptr;
    TabPageReader reader_;
    MsiDbSupport* dbSupport_;
    std::unique_ptr<EventPublisher> publisher_;
    bool vistaOrLater_;
    bool themeActive_;
    std::atomic<long> initCounter_{0};
    std::atomic<long> saveCounter_{0};
    std::atomic<long> changeCounter_{0};
    ScopedHandle switchThread_;
    // Set by UnsubscribeEvents: a waiting page-switch thread gives up.
    ScopedHandle stopEvent_;
};
