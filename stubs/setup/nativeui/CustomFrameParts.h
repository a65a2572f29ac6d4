#pragma once
// The custom frame's part images: their indices and the names their
// TW_CF_ properties end with, in that order.
#include <cstddef>

enum CustomFramePart : size_t {
    kSysCloseDown,
    kSysCloseHot,
    kSysCloseNormal,
    kSysCloseInactive,
    kSysMinDown,
    kSysMinHot,
    kSysMinNormal,
    kSysMinInactive,
    kFrameTopLeft,
    kFrameTopLeftInactive,
    kFrameTopMid,
    kFrameTopMidInactive,
    kFrameCaption,
    kFrameCaptionInactive,
    kFrameTopRight,
    kFrameTopRightInactive,
    kFrameLeft,
    kFrameLeftInactive,
    kFrameRight,
    kFrameRightInactive,
    kFrameBottomLeft,
    kFrameBottomLeftInactive,
    kFrameBottomMid,
    kFrameBottomMidInactive,
    kFrameBottomRight,
    kFrameBottomRightInactive,
    kCustomFramePartCount
};

inline constexpr const wchar_t* CustomFramePartNames[kCustomFramePartCount] = {
    L"SysCloseDown",         L"SysCloseHot",          L"SysCloseNormal",        L"SysCloseInactive",
    L"SysMinDown",           L"SysMinHot",            L"SysMinNormal",          L"SysMinInactive",
    L"FrameTopLeft",         L"FrameTopLeftInactive", L"FrameTopMid",           L"FrameTopMidInactive",
    L"FrameCaption",         L"FrameCaptionInactive", L"FrameTopRight",         L"FrameTopRightInactive",
    L"FrameLeft",            L"FrameLeftInactive",    L"FrameRight",            L"FrameRightInactive",
    L"FrameBottomLeft",      L"FrameBottomLeftInactive", L"FrameBottomMid",     L"FrameBottomMidInactive",
    L"FrameBottomRight",     L"FrameBottomRightInactive",
};

// The maximize button's state images: reserved, filled by no property, so a
// maximize box is hit-tested but never drawn.
enum CustomFrameMaximizeImage : size_t {
    kSysMaxNormal,
    kSysMaxInactive,
    kSysMaxHot,
    kSysMaxDown,
    kCustomFrameMaximizeImageCount
};
