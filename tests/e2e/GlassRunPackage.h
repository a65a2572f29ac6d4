#pragma once
// The package of the end-to-end run of the image-drawn controls, "glass.msi":
// product "Glass Product" without files, walked by the program's own UI
// sequence. GlassDlg "Glass setup" chains
//   Title (Text) -> Go (ImageButton "&Go", the default: NewDialog Dlg2)
//   -> Box (ImageCheckBox "Install the &extras" on P, CheckBox row P = "1")
//   -> GText (GlassText "[P]", magenta) -> Bar (StyledProgressBar, marquee)
//   -> Anim (ImageAnimation: Animate on P=1, AnimateReverse otherwise)
//   -> Group (styled GroupBox) -> Echo (Text "[P]")
//   -> Hid1, Hid2 (hidden GlassTexts; Hid2 shown on P=1) -> Cancel,
// so the layout makes hosts [Go], [Box], [GText..Group], [Hid1, Hid2].
// Dlg2 shows "Second page" with Cancel; every Cancel ends in UserExit.
#include <windows.h>
#include <string>

namespace glassrun {

extern const wchar_t kProductCode[];
// The strips' colours: check box checked frames, animation first and second
// image, the bar's marquee pieces, the glass texts.
constexpr COLORREF kChecked = RGB(0, 160, 0);
constexpr COLORREF kAnimFirst = RGB(200, 0, 0);
constexpr COLORREF kAnimSecond = RGB(0, 0, 200);
constexpr COLORREF kMarquee = RGB(0, 200, 200);
constexpr COLORREF kGlassText = RGB(255, 0, 255);

// Writes the package to path; failing steps fail the calling test.
bool BuildGlassRunPackage(const std::wstring& path);

}  // namespace glassrun
