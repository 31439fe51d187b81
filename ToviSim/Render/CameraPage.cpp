/*
 * Paints a two-tone room, moves the origin to the picture's centre and draws the page and its
 * lines around it, all sized from the page height.
 */
#include "ToviSim/Render/CameraPage.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Pictures/Canvas.h"

namespace ToviSim::Render {

Picture paintCameraPage(const CameraPageLook& look) {
    // Sizes under 16, zero and negative included, become 16, so the picture is never empty.
    Picture picture(std::max(look.width, 16), std::max(look.height, 16), Colour::rgb(74, 66, 58));
    Canvas c(picture);
    const double w = picture.width(), h = picture.height();
    // A lighter wall behind, a desk edge below.
    c.fillRect({0, 0, w, h * 0.55}, Colour::rgb(96, 90, 84));
    const double pageH = h * std::clamp(look.pageShare, 0.1, 0.95);
    const double pageW = pageH / 1.414;
    c.translate(w / 2, h / 2);
    c.save();
    // A turned page: its corners and the start of each line turned about the centre.
    const double turn = look.tiltDegrees * M_PI / 180;
    const double cs = std::cos(turn), sn = std::sin(turn);
    // Turns a page point about the centre; the sheet's corners and the line starts share it, so
    // text stays on the tilted page.
    auto at = [&](double x, double y) { return DrawPoint{x * cs - y * sn, x * sn + y * cs}; };
    c.fillPolygon(
        {at(-pageW / 2, -pageH / 2), at(pageW / 2, -pageH / 2), at(pageW / 2, pageH / 2), at(-pageW / 2, pageH / 2)},
        Colour::rgb(244, 242, 236));
    const double size = pageH / 28;
    const Font font{FontFace::sans, size};
    double y = -pageH / 2 + size * 3;
    for (const std::string& line : look.lines) {
        // Counted in text sizes, lines start at -11 and step by 1.6 up to 13, so about fifteen
        // fit; the rest are dropped.
        if (y > pageH / 2 - size) break;
        if (look.tiltDegrees == 0) {
            c.text(line, -pageW / 2 + size * 2, y, font, Colour::rgb(35, 35, 40));
        } else {
            const DrawPoint p = at(-pageW / 2 + size * 2, y);
            c.save();
            c.translate(p.x, p.y);
            c.rotate(turn);
            c.text(line, 0, 0, font, Colour::rgb(35, 35, 40));
            c.restore();
        }
        y += size * 1.6;
    }
    c.restore();
    c.flush();
    return picture;
}

}  // namespace ToviSim::Render
