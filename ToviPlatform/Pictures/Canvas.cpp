/*
 * Draws shapes and text with cairo straight into the memory of a borrowed picture. A shape call
 * sets the colour, builds a path under the current transform, and fills or strokes it, which also
 * clears the path. Text goes through one set of font faces shared by the whole process, and a
 * canvas and the free-standing measurement use the same routine for extents. Reading the picture's
 * bytes while a canvas is alive needs a flush first.
 */
#include "ToviPlatform/Pictures/Canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform {

namespace {

// The order must match FontFace, whose value is used as the index; the fallback below also relies
// on 1 being bold and 2 mono.
constexpr std::array<const char*, 3> fontFiles = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

// The three faces, made once for the process and never released.
struct Faces {
    std::array<cairo_font_face_t*, 3> faces{};
    cairo_font_options_t* options = nullptr;

    Faces() {
        FT_Library library = nullptr;
        const bool haveLibrary = FT_Init_FreeType(&library) == 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            FT_Face face = nullptr;
            if (haveLibrary && FT_New_Face(library, fontFiles[i], 0, &face) == 0) {
                // Cairo does not take ownership of the FreeType face, which has to live as long as
                // cairo's face does. That is why neither it nor the library is released here.
                faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
            } else {
                // Without the files, whatever fontconfig finds under the family name.
                faces[i] =
                    cairo_toy_font_face_create(i == 2 ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                               i == 1 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            }
        }
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // Advances are not rounded to whole pixels, so text widths stay in proportion when the
        // canvas is scaled.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    }
};

const Faces& faces() {
    // The language makes the first call initialise this exactly once, even when canvases on
    // several threads ask together.
    static const Faces shared;
    return shared;
}

void setColour(cairo_t* cr, Colour c) {
    // Cairo takes components from 0 to 1 that are not premultiplied and multiplies by alpha
    // itself; 255 becomes 1.0.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void roundedPath(cairo_t* cr, const DrawRect& r, double radius) {
    // Half the shorter side is the most two corners can share: a 100 × 20 rectangle with radius 50
    // gets 10, which makes a pill. A negative radius becomes 0 and gives a plain rectangle.
    radius = std::max(0.0, std::min(radius, std::min(r.width, r.height) / 2));
    if (radius == 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    const double right = r.x + r.width;
    const double bottom = r.y + r.height;
    // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
    // arcs then run clockwise from the top right, and cairo adds the straight sides between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, const DrawRect& r) {
    // A zero side would make the scale below singular and put the context in an error state. The
    // path stays empty instead, and the caller paints nothing.
    if (r.width <= 0 || r.height <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.x + r.width / 2, r.y + r.height / 2);
    // The unit circle is stretched to the rectangle: 40 × 20 at (10, 10) is centred on (30, 20)
    // and scaled by 20 and 10.
    cairo_scale(cr, r.width / 2, r.height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore but the scale does not, so a later stroke has the same width
    // all round.
    cairo_restore(cr);
}

// Cairo refuses ill-formed UTF-8 by putting the whole context in an error
// state, so such bytes become U+FFFD first.
std::string drawable(std::string_view utf8) {
    return Text::isValidUTF8(utf8) ? std::string(utf8) : Text::sanitizeUTF8(utf8);
}

void useFont(cairo_t* cr, Font font) {
    const Faces& f = faces();
    cairo_set_font_face(cr, f.faces[static_cast<std::size_t>(font.face)]);
    cairo_set_font_size(cr, font.size);
    cairo_set_font_options(cr, f.options);
}

TextExtent extentOf(cairo_t* cr, std::string_view utf8, Font font) {
    useFont(cr, font);
    // Cairo wants a NUL-terminated string, which a view need not be.
    const std::string text = drawable(utf8);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // The width is the advance, not the inked area, so trailing spaces count. Ascent and descent
    // belong to the font and do not change with the text.
    return {te.x_advance, fe.ascent, fe.descent};
}

}  // namespace

struct Canvas::State {
    Picture* picture = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

Canvas::Canvas(Picture& picture) : state_(std::make_unique<State>()) {
    // ARGB32 is a native 32-bit word, laid out as B, G, R, A on a little-endian machine, hence
    // bgra only. The check comes before any cairo object exists, so throwing leaves nothing to
    // release.
    if (picture.order() != PixelOrder::bgra || picture.empty()) {
        throw std::invalid_argument("a canvas needs a non-empty bgra picture");
    }
    state_->picture = &picture;
    // The surface uses the picture's own memory without a copy, so that memory must stay in place
    // for the canvas's lifetime.
    state_->surface = cairo_image_surface_create_for_data(picture.data(), CAIRO_FORMAT_ARGB32, picture.width(),
                                                          picture.height(), static_cast<int>(picture.stride()));
    state_->cr = cairo_create(state_->surface);
    cairo_set_antialias(state_->cr, CAIRO_ANTIALIAS_GRAY);
}

Canvas::~Canvas() {
    cairo_destroy(state_->cr);
    cairo_surface_flush(state_->surface);
    cairo_surface_destroy(state_->surface);
}

// Transforms add up, each acting within the earlier ones: after scale(2), translate(10, 0) moves
// by 20 pixels.
void Canvas::scale(double factor) { cairo_scale(state_->cr, factor, factor); }
void Canvas::translate(double dx, double dy) { cairo_translate(state_->cr, dx, dy); }
void Canvas::rotate(double radians) { cairo_rotate(state_->cr, radians); }
void Canvas::save() { cairo_save(state_->cr); }
// Needs a matching save; without one, cairo puts the context in an error state.
void Canvas::restore() { cairo_restore(state_->cr); }

void Canvas::clip(const DrawRect& rect) {
    cairo_rectangle(state_->cr, rect.x, rect.y, rect.width, rect.height);
    // A clip can only shrink the current one. To widen it again, save before and restore after.
    cairo_clip(state_->cr);
}

void Canvas::fillRect(const DrawRect& rect, Colour colour) {
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void Canvas::fillRoundedRect(const DrawRect& rect, double radius, Colour colour) {
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    const double r = std::max(0.0, std::min(radius, std::min(rect.width, rect.height) / 2));
    // A 100 × 60 rectangle with radius 8 qualifies, as both sides exceed 32, and gives bands of 84
    // × 60 and 100 × 44. At 20 × 20 the same radius takes the single path below.
    if (colour.alpha == 255 && r > 0 && rect.width > 4 * r && rect.height > 4 * r) {
        // A large opaque one as two crossing bands and four quarter discs:
        // rectangles take cairo's fast path, only the corners are rasterised.
        cairo_rectangle(cr, rect.x + r, rect.y, rect.width - 2 * r, rect.height);
        cairo_rectangle(cr, rect.x, rect.y + r, rect.width, rect.height - 2 * r);
        cairo_fill(cr);
        const double right = rect.x + rect.width - r, bottom = rect.y + rect.height - r;
        // Centre and start angle of each quarter. With y pointing down, angles grow clockwise, so
        // the top left runs from π to 3π/2.
        const double corners[4][3] = {{rect.x + r, rect.y + r, M_PI},
                                      {right, rect.y + r, 3 * M_PI / 2},
                                      {right, bottom, 0},
                                      {rect.x + r, bottom, M_PI / 2}};
        for (const auto& corner : corners) {
            // Starting at the centre makes each piece a closed pie slice, separate from the one
            // before.
            cairo_move_to(cr, corner[0], corner[1]);
            cairo_arc(cr, corner[0], corner[1], r, corner[2], corner[2] + M_PI / 2);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        return;
    }
    roundedPath(cr, rect, radius);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void Canvas::strokeRect(const DrawRect& rect, double lineWidth, Colour colour) {
    strokeRoundedRect(rect, 0, lineWidth, colour);
}

void Canvas::strokeRoundedRect(const DrawRect& rect, double radius, double lineWidth, Colour colour) {
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    cairo_set_line_width(cr, lineWidth);
    roundedPath(cr, rect, radius);
    // The stroke is centred on the path, so a line width of 2 reaches 1 unit outside the rectangle
    // and 1 inside.
    cairo_stroke(cr);
}

void Canvas::fillEllipse(const DrawRect& rect, Colour colour) {
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    ellipsePath(cr, rect);
    cairo_fill(cr);
}

void Canvas::strokeEllipse(const DrawRect& rect, double lineWidth, Colour colour) {
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    cairo_set_line_width(cr, lineWidth);
    ellipsePath(cr, rect);
    cairo_stroke(cr);
}

void Canvas::line(DrawPoint from, DrawPoint to, double lineWidth, Colour colour) {
    polyline({from, to}, lineWidth, colour);
}

void Canvas::polyline(const std::vector<DrawPoint>& points, double lineWidth, Colour colour) {
    // One point makes no line, and an empty list has no points[0] to read.
    if (points.size() < 2) return;
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
}

void Canvas::fillPolygon(const std::vector<DrawPoint>& points, Colour colour) {
    if (points.size() < 3) return;
    cairo_t* cr = state_->cr;
    setColour(cr, colour);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Canvas::text(std::string_view utf8, double x, double baseline, Font font, Colour colour) {
    if (utf8.empty()) return;
    cairo_t* cr = state_->cr;
    useFont(cr, font);
    setColour(cr, colour);
    const std::string text = drawable(utf8);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
    // Showing text leaves the current point at its end; clearing it keeps the next path from
    // starting there.
    cairo_new_path(cr);
}

TextExtent Canvas::measure(std::string_view utf8, Font font) { return extentOf(state_->cr, utf8, font); }

void Canvas::flush() { cairo_surface_flush(state_->surface); }

TextExtent measureText(std::string_view utf8, Font font) {
    // A 1 × 1 surface is enough for metrics; hint metrics are off, so they do
    // not depend on where the text is drawn.
    struct Scratch {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Scratch() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    // A cairo context must not be used by two threads at once, so each thread keeps its own,
    // reuses it between calls and frees it on exit.
    thread_local Scratch scratch;
    return extentOf(scratch.cr, utf8, font);
}

}  // namespace ToviPlatform
