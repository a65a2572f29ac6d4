#pragma once
// The balloon of a masked edit that refused a character.
class NativeControl;

// Shows control's balloon tip with the message of the package's Error row
// code as text and that of row 4181 as title (missing rows: empty texts),
// next to the last character of the control's window text: its position
// moved 10 pixels right and down, or the centre of the window when that
// point lies outside it.
void ShowMaskError(NativeControl& control, int code);
