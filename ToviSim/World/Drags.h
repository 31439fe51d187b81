#pragma once
// What the world keeps of a mouse press while the button is down (the
// drag it may become, and a press-and-hold), of the strokes drawn on
// canvases, and of the key the person holds down (Drags.cpp, HeldInput.cpp).
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviPlatform/Desktop/Events.h"

namespace ToviSim {

// A stroke drawn on a canvas: the points of its press, its drags and its
// release, in global points, in order.
struct Stroke {
    std::vector<ToviPlatform::Point> points;
    ToviPlatform::MouseButton button = ToviPlatform::MouseButton::left;
    std::uint64_t flags = 0;  // the modifier flags of the press
    bool operator==(const Stroke&) const = default;
};

// What a drag from the press's place does.
enum class DragKind : std::uint8_t {
    none,          // nothing: the press is a click or nothing at all
    slider,        // the slider's value follows the pointer
    text,          // the text input's selection runs from the press to the pointer
    moveWindow,    // the title bar (or empty tool bar) moves the window
    resizeWindow,  // an edge or corner resizes the window
    item,          // a row or file picked up: rows reorder, files drop onto what takes them
    canvas,        // the canvas records the stroke
};

// The window edges a resize moves.
namespace WindowEdge {
inline constexpr std::uint8_t left = 1, right = 2, top = 4, bottom = 8;
}  // namespace WindowEdge

// The press in progress: the window under its place gets every drag until the release.
struct MousePress {
    DragKind kind = DragKind::none;
    std::uint64_t node = 0;    // the slider, text input, item or canvas (the window's node for window drags)
    std::uint32_t window = 0;  // the window under the press
    ToviPlatform::Point start;
    ToviPlatform::Rect startFrame;  // window drags: the window's frame at the press
    std::uint8_t edges = 0;         // resizing: WindowEdge bits
    std::int64_t anchor = 0;        // text: the UTF-16 index under the press
    ToviPlatform::MouseButton button = ToviPlatform::MouseButton::left;
    std::uint64_t flags = 0;
    bool moved = false;  // dragged past the few points a click may wander
    Stroke stroke;       // canvas: the points so far
    // Press-and-hold: the element answering "hold" and when it runs (0: none).
    std::uint64_t holdNode = 0;
    std::int64_t holdAt = 0;  // milliseconds on the clock
    bool held = false;        // the hold ran: the release is no click
};

// The key the person holds down, repeating (only the last key pressed repeats).
struct HeldKey {
    ToviPlatform::Event down;  // the press it repeats
    std::int64_t nextAt = 0;   // when the next repeat comes, in milliseconds on the clock
};

}  // namespace ToviSim
