#include "stubs/setup/nativeui/GdiplusSession.h"
#include <windows.h>
#include <gdiplus.h>

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    started_ = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    token_ = static_cast<unsigned long>(token);
}

GdiplusSession::~GdiplusSession() {
    if (started_)
        Gdiplus::GdiplusShutdown(token_);
}

void GdiplusSession::Start() {
    static GdiplusSession session;
    (void)session;
}
