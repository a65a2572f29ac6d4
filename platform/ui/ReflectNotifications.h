#pragma once
// Reflection: a parent sends the notifications of its child controls back to
// the control that sent them, as OCM_BASE + the message (WindowMessages.h),
// so that a control's own object handles what its parent is told about it.
#include <windows.h>

// For a message that a child sends its parent, sends OCM_BASE + message with
// the same wParam and lParam to that child and puts its answer in result:
// WM_COMMAND from a control (lParam the control; not menus or accelerators),
// WM_NOTIFY (hwndFrom), WM_PARENTNOTIFY for WM_CREATE and WM_DESTROY
// (lParam), WM_DRAWITEM, WM_COMPAREITEM and WM_DELETEITEM of a control
// (hwndItem), WM_MEASUREITEM of a control (its CtlID among parent's children),
// WM_VKEYTOITEM, WM_CHARTOITEM, WM_HSCROLL and WM_VSCROLL from a control,
// and every WM_CTLCOLOR* (lParam). True when reflected; false, result
// untouched, for any other message or when the sender is no window.
bool ReflectNotifications(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// For a control's message map, after its own handlers: a reflected message
// (OCM_BASE + one of the messages above) answers what DefWindowProcW gives for
// the original message, so a control that handles nothing answers as a
// parent that reflects nothing would. True for a reflected message.
bool DefaultReflectionHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
