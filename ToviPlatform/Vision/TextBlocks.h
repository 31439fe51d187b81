#pragma once
// A screen's grey picture cut into blocks of one background each, and each
// block's pixels brought to dark text on white: windows, panels, buttons and
// paragraphs read apart, so that one window's dark theme or a white field on
// a dark desktop does not spoil the reading of the next, and light grey,
// coloured or inverted text reads as plain black on white.
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform::Vision {

struct GreyPicture {
    const std::uint8_t* pixels = nullptr;  // row-major, one byte a pixel
    int width = 0;
    int height = 0;

    [[nodiscard]] std::uint8_t at(std::int64_t x, std::int64_t y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// How a picture is cut: along blank bands (rows or columns of one colour,
// or of a smooth gradient) at least `rowGap` rows high or `columnGap`
// columns wide. Each piece is trimmed to its ink; with `withinTrimmed` a
// trimmed piece is cut again inside (a window's own panels and buttons),
// else it is a block (a window or a panel as a whole).
struct BlockCut {
    int rowGap = 10;
    int columnGap = 36;
    bool withinTrimmed = false;
};

// The blocks of a region of the picture that hold ink, top to bottom and
// left to right within each cut.
[[nodiscard]] std::vector<PixelRect> textBlocks(const GreyPicture& grey, const PixelRect& region, const BlockCut& how);

// A block cut where a panel of one background meets a panel of another
// down a long stretch of its rows (a gutter of line numbers beside the
// text, a side bar): the rows of that stretch cut at the edge into a left
// and a right piece (the one column between, where an enlarged picture
// blends the two greys, left out), each cut again so, with the rows above
// and below the stretch as pieces of their own. In a row the edge lies
// between columns x - 1 and x when the greys of `run` pixels left of
// x - 1 and right of x - 1 each stay within a few levels and the two
// differ by more than a few levels; it must hold in rows, with at most
// `gap` rows missing at a time (where ink touches it), for at least
// `shortest` rows, and lie `margin` or more columns inside the block. The
// block alone when there is none.
struct PanelEdges {
    int shortest = 120;
    int gap = 6;
    int run = 3;
    int margin = 12;
};
[[nodiscard]] std::vector<PixelRect> cutAtPanelEdges(const GreyPicture& grey, const PixelRect& block,
                                                     const PanelEdges& how);

// A block cut across into bands about `height` rows high (or less where the
// block is), each cut at blank rows so that no line of text is cut: pieces
// of one block to read side by side.
[[nodiscard]] std::vector<PixelRect> textBands(const GreyPicture& grey, const PixelRect& block, int height);

// A block of the picture as dark text on a white background, with `margin`
// white pixels on every side: the block's commonest grey is its background,
// the text is whichever side of it (darker or lighter) holds more of the
// pixels that differ from it by more than `inkDistance`, and the contrast is
// stretched so that the text's own grey becomes black. Nothing when the
// block holds no ink.
struct NormalisedBlock {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool inverted = false;  // the text was lighter than its background
};
[[nodiscard]] NormalisedBlock normalisedBlock(const GreyPicture& grey, const PixelRect& block, int margin,
                                              int inkDistance = 32);

// The block's lines of text: how many runs of inked rows it has and their
// median height (0 when it has none).
struct InkedLines {
    int count = 0;
    int height = 0;
};
[[nodiscard]] InkedLines inkedLines(const NormalisedBlock& block);
[[nodiscard]] int lineHeight(const NormalisedBlock& block);

// The block enlarged by `factor` (bilinear).
[[nodiscard]] NormalisedBlock enlarged(const NormalisedBlock& block, double factor);

// Rules made white: runs of dark pixels at least `length` long and at most
// `thickness` thick, across or down (the frames of buttons, fields and
// tables, underlines), so that what they framed reads and cuts on its own.
void eraseRules(NormalisedBlock& block, int length, int thickness);

// The frames drawn in a block (buttons, cells, boxes) made white, and their
// insides: each frame a ring of connected ink at least `smallest` pixels on
// either side, lying along its bounding box's edges no deeper than an
// eighth of its shorter side (3 pixels at least) and going most of the way
// round, with nothing of it further in. The insides lose that depth of
// frame; top to bottom, then left to right.
[[nodiscard]] std::vector<PixelRect> eraseFrames(NormalisedBlock& block, int smallest);

// The box around the pixels of a block darker than mid-grey; nothing when
// there are none.
[[nodiscard]] std::optional<PixelRect> inkBox(const NormalisedBlock& block);

}  // namespace ToviPlatform::Vision
