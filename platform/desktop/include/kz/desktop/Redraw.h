#pragma once
// Painting of windows by handle.
#include <kz/desktop/Messages.h>

namespace kz::desktop {

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_UPDATENOW = 0x0100;

struct TWindowRect
{
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;
};

/// Sets the four sides of a rectangle; always true.
KZ_EXPORT bool SetRect(TWindowRect& rect, Integer left, Integer top, Integer right, Integer bottom);
/// Repaints a window (or the part given; the region is not supported and must be nullptr), with
/// its children when RDW_ALLCHILDREN is given. False for a handle that names no window.
KZ_EXPORT bool RedrawWindow(HWND window, const TWindowRect* rect, const void* region, UINT flags);

} // namespace kz::desktop
