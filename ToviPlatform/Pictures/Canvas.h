#pragma once
// Drawing on a picture with cairo: rectangles, rounded rectangles, lines,
// polygons and text in DejaVu Sans, anti-aliased the same way on every
// machine (fonts are loaded from their files, not through the person's font
// settings).
#include <memory>
#include <string_view>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform {

enum class FontFace { sans, sansBold, mono };

struct Font {
    FontFace face = FontFace::sans;
    double size = 13;  // in the canvas's current units
};

struct TextExtent {
    double width = 0;    // advance of the whole text
    double ascent = 0;   // of the font, above the baseline
    double descent = 0;  // of the font, below the baseline (positive)
};

struct DrawPoint {
    double x = 0;
    double y = 0;
};

struct DrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Draws into a bgra picture it borrows (which must outlive the canvas). The
// picture's bytes are taken as premultiplied, which is the same for the opaque
// pictures drawn here. Not for concurrent use; canvases on different pictures
// may draw on different threads.
class Canvas {
public:
    explicit Canvas(Picture& picture);  // throws std::invalid_argument for an rgba or empty picture
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Units: a scale of 2 makes one unit two pixels (points on a Retina display).
    void scale(double factor);
    void translate(double dx, double dy);
    void rotate(double radians);
    void save();
    void restore();
    void clip(const DrawRect& rect);

    void fillRect(const DrawRect& rect, Colour colour);
    void fillRoundedRect(const DrawRect& rect, double radius, Colour colour);
    void strokeRect(const DrawRect& rect, double lineWidth, Colour colour);
    void strokeRoundedRect(const DrawRect& rect, double radius, double lineWidth, Colour colour);
    void fillEllipse(const DrawRect& rect, Colour colour);
    void strokeEllipse(const DrawRect& rect, double lineWidth, Colour colour);
    void line(DrawPoint from, DrawPoint to, double lineWidth, Colour colour);
    void polyline(const std::vector<DrawPoint>& points, double lineWidth, Colour colour);
    void fillPolygon(const std::vector<DrawPoint>& points, Colour colour);

    // UTF-8 text with its baseline starting at (x, baseline).
    void text(std::string_view utf8, double x, double baseline, Font font, Colour colour);
    [[nodiscard]] TextExtent measure(std::string_view utf8, Font font);

    // Pushes pending drawing into the picture's bytes (the destructor does it too).
    void flush();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The width of the text in a font, without a picture.
[[nodiscard]] TextExtent measureText(std::string_view utf8, Font font);

}  // namespace ToviPlatform
