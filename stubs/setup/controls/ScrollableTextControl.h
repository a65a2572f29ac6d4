#pragma once
// The ScrollableText control: a read-only, scrolling rich edit showing the
// row's RTF text (a licence, typically). Once the end of the text, less the
// ignored trailing lines, has come into view it sets its property to "1"
// (SetProperty, once), so the package can enable its accept controls.
// Without the visual style's colours it draws the themed edit border itself,
// hot under the mouse. It never writes its text to the property nor reads it
// from there.
#include "stubs/setup/controls/generic/GenericRichEditControl.h"
#include <memory>
#include <string>

struct ControlCreation;

class ScrollableTextControl : public GenericRichEditControl {
public:
    // ignoredLines: the trailing lines the read check ignores (the factory
    // reads TwEulaReadIgnoredLines; 5 when it is empty).
    ScrollableTextControl(ControlHost* host, NativeControl* parent, int ignoredLines = 5);
    ~ScrollableTextControl() override;
    // The factory's creator: the control with the creation's ignored lines.
    static std::unique_ptr<NativeControl> Make(const ControlCreation& creation);

    // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_GROUP |
    // WS_TABSTOP | ES_READONLY | ES_MULTILINE (0x46230804), no extended
    // style, through the attribute adjustment; WS_EX_STATICEDGE with Sunken
    // (0x4) when visual styles are off. The rich-edit window on the dialog.
    void Create() override;
    // The rich-edit base's Init without the fade; the event mask
    // ENM_REQUESTRESIZE only; the themed frame; the text streamed in as RTF
    // (each character its low eight bits); then CheckRead(0).
    void Init() override;
    bool DdxSave() override { return false; }
    bool UpdateFromProperty() override { return false; }
    bool HasText() override { return false; }

    // Ahead of the rich-edit base's map: the themed border and its hot
    // state, the line height from EN_REQUESTRESIZE, and the read check
    // before keys, scrolling and the wheel reach the window.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Publishes SetProperty (property, "1") when the control has a property,
    // the property is still empty, and IsReadToEnd holds for the window's
    // first visible line, its visible lines, offset and its line count.
    void CheckRead(int offset);

    // The lines a client area of clientHeight shows at lineHeight pixels a
    // line, a partly shown one included; 0 while the line height is unknown
    // (0 or less).
    static int VisibleLines(int clientHeight, int lineHeight);
    // first + visible + offset >= count - ignored.
    static bool IsReadToEnd(int first, int visible, int offset, int count, int ignored);
    // The wheel's offset: -(delta / 120) * lines, integer division.
    static int WheelOffset(int wheelDelta, int scrollLines);
    // The text as bytes: each character's low eight bits.
    static std::string ToRtfBytes(const std::wstring& text);

    int GetLineHeight() const { return lineHeight_; }
    int GetIgnoredLines() const { return ignoredLines_; }
    bool IsHot() const { return hot_; }
    const RECT& GetBorderMargins() const { return margins_; }

private:
    void OnNcCalcSize(WPARAM wParam, LPARAM lParam, LRESULT& result);
    void DrawThemedBorder(HWND window);

    RECT margins_ = {0, 0, 0, 0};
    bool movedOnce_ = false;
    bool hot_ = false;
    bool buttonDown_ = false;
    // The rich edit's requested height divided by its line count: the
    // height of a line.
    int lineHeight_ = 0;
    int ignoredLines_;
};
