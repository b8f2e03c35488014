// The drop shadow of the borderless main window: a separate click-through
// window with per-pixel alpha that lies around the window, a few pixels larger
// on every side, drawn as concentric rounded-rectangle rings whose opacity
// grows towards the window. It follows the window by subclassing it: every
// move, resize, show, hide and change between minimised, maximised and normal
// moves, redraws, shows or hides the shadow.
//
// Its state lives in four named properties: "Quorv.WndShadow" (the shadow
// window) and "Quorv.WndShadow.Proc" (the subclassing) on the window,
// "Quorv.WndShadow.Color" and "Quorv.WndShadow.Size" on the shadow window.
#pragma once

#include <QPainterPath>

#include <cstdint>
#include <optional>

class QEvent;
class QImage;
class QWidget;

namespace qinglan {

// A Windows colour value, 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr char kShadowWindowProp[] = "Quorv.WndShadow";
constexpr char kShadowProcProp[] = "Quorv.WndShadow.Proc";
constexpr char kShadowColorProp[] = "Quorv.WndShadow.Color";
constexpr char kShadowSizeProp[] = "Quorv.WndShadow.Size";
constexpr int kDefaultShadowSize = 5;
constexpr int kShadowCornerRadius = 4;

// The shadow module's initialiser, run by the program entry.
void InitShadowModule();

// Starts the drawing side once and records it in GdiplusToken.
void EnsureGdiplusStarted();

// Attaches a shadow of that colour and size (5 when none is given) to the
// window, or updates and redraws the one it has; returns 1. A size below 1
// removes the shadow and the subclassing and returns 0, as does a window that
// is none. Where no compositing manager runs (platform/runtime/compositing.h)
// no shadow is attached (one already there hides) and the result is 0.
int SetWindowShadow(QWidget* window, ColorRef color, std::optional<int> size = std::nullopt);

// The window's shadow window, made (hidden) when it has none.
QWidget* GetOrCreateShadowWindow(QWidget* window);

// Places, draws, shows or hides the shadow after the window. Without a given
// visibility the window's own is used; without a compositing manager the
// shadow hides.
void UpdateWindowShadow(QWidget* window, std::optional<bool> visible = std::nullopt);

// Draws the shadow at that size (the shadow window's own when 0) and shows it.
void RenderWindowShadow(QWidget* window, int width, int height);

// Draws the rings of the shadow window's colour and size onto `image`, a
// transparent picture of the shadow's full size: only the band around the
// window's own area is painted.
void DrawShadowRings(QWidget* shadow, QImage& image, int width, int height);

// The colour value with that alpha, as 0xAARRGGBB.
std::uint32_t ShadowColorArgb(ColorRef color, std::uint32_t alpha);

// A rectangle with corners rounded by `radius` (clamped to 1..100); a plain
// rectangle when the radius is 0 or less.
QPainterPath RoundedRectPath(float x, float y, float width, float height, int radius);

// The subclassing's routine: keeps the shadow in step with the window.
void ShadowWindowProc(QWidget* window, QEvent* event);

}  // namespace qinglan
