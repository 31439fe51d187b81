/*
 * Turns a description of one display into pixels. The public paint makes the picture, sets the
 * canvas to global points and draws from back to front: wallpaper, windows, menu bar, menus, dock,
 * pointer. A window draws its shadow, body and title bar, then passes its elements in list order
 * to paintElement, which picks a drawing helper by role. Later drawing covers earlier drawing, so
 * the order of calls decides what is seen. Code that sets a clip saves the canvas first and
 * restores it afterwards, and no state is kept from one picture to the next.
 */
#include "ToviSim/Render/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/TextLayout.h"

namespace ToviSim::Render {

namespace {

constexpr Colour ink = Colour::rgb(29, 29, 31);
constexpr Colour softInk = Colour::rgb(110, 110, 115);
constexpr Colour faintInk = Colour::rgb(170, 170, 175);
constexpr Colour accent = Colour::rgb(0, 110, 230);
constexpr Colour selectionFill = Colour::rgb(179, 215, 255);
constexpr Colour border = Colour::rgb(196, 196, 200);
constexpr Colour windowFill = Colour::rgb(246, 246, 246);
constexpr Colour titleFill = Colour::rgb(234, 234, 236);
constexpr Colour white = Colour::white();
// Half transparent (alpha 128), so whatever lies under a focus ring shows through it.
constexpr Colour focusRing = Colour{0, 110, 230, 128};

// Taken from TextLayout instead of being named here, so that labels, carets and highlights are
// measured in the font the text layout uses.
const Font body = TextLayout::font();
const Font bold{FontFace::sansBold, 13};
const Font menuFont{FontFace::sans, 14};

bool is(const ElementLook& e, std::string_view role) { return e.role == role; }

// A negative amount grows the rectangle, which drawFocus relies on. There is no lower limit:
// insetting a 14-point box by 4.5 leaves 5 points, while insetting it by 8 would give a width of
// -2.
DrawRect inset(const DrawRect& r, double by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

// Baseline that centres a line of the font vertically in the rectangle.
double centredBaseline(const DrawRect& r, Font font) {
    // The sample "Ag" is measured instead of the real label, so labels in equal rectangles share
    // one baseline whatever letters they hold. With height 22, ascent 10 and descent 3 the
    // baseline is 14.5 below the top, and the text runs from 4.5 to 17.5 with equal margins.
    const TextExtent e = measureText("Ag", font);
    return r.y + (r.height + e.ascent - e.descent) / 2;
}

// The longest prefix of whole characters that fits the width, with "…" when cut.
std::string fitted(const std::string& text, Font font, double width) {
    if (measureText(text, font).width <= width) return text;
    // Cutting only at these byte offsets keeps a character of several bytes, or of several code
    // points, in one piece.
    const std::vector<std::size_t> cuts = Text::clusterBoundaries(text);
    std::size_t lo = 0, hi = cuts.size();
    // Binary search, which works because a longer prefix is taken to be wider. The prefix at lo
    // fits, or lo is still 0 and untested; hi is too wide or one past the last cut. With six cuts,
    // where cut 3 fits and cut 4 does not, mid goes 3, then 4, and the loop stops with lo at 3.
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (measureText(text.substr(0, cuts[mid]) + "…", font).width <= width)
            lo = mid;
        else
            hi = mid;
    }
    // When not even the shortest tested prefix fits with its "…", the result is empty, not a lone
    // "…". drawButton depends on this to know when to switch to a glyph. A zero or negative width
    // ends here as well.
    return cuts.empty() || lo == 0 ? std::string() : text.substr(0, cuts[lo]) + "…";
}

// A stable colour per name (Dock icons, images).
Colour tint(const std::string& name) {
    // Computed by hand because std::hash may give other values with another standard library,
    // which would change the colours. The type is unsigned, so overflow in the multiplication
    // wraps and is well defined.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    const Colour palette[] = {Colour::rgb(232, 84, 70),  Colour::rgb(245, 166, 35), Colour::rgb(88, 180, 90),
                              Colour::rgb(52, 152, 219), Colour::rgb(142, 98, 200), Colour::rgb(90, 100, 112),
                              Colour::rgb(26, 160, 150), Colour::rgb(215, 70, 140)};
    // Adding, removing or reordering palette entries changes the colour of existing names. An
    // empty name keeps the starting value, and 2166136261 % 8 is 5, so it gets the grey (90, 100,
    // 112).
    return palette[h % std::size(palette)];
}

std::string shownValue(const ElementLook& e) {
    // The second argument tells the layout that the field is secure, so the text to draw can
    // differ from the value itself. Callers measure and draw this result, not e.value.
    return TextLayout::fieldText(e.value, e.subrole == AXSubroles::secureTextField);
}

void drawFocus(Canvas& c, const DrawRect& r, double radius) {
    // The stroke is 3 wide and centred 2 points outside the rectangle, so it covers from 0.5 to
    // 3.5 points beyond the edge. The radius grows by the same 2 points to keep the corners
    // concentric.
    c.strokeRoundedRect(inset(r, -2), radius + 2, 3, focusRing);
}

// One line of editable text with its selection and caret.
void drawFieldText(Canvas& c, const ElementLook& e, const DrawRect& area, const std::string& shown) {
    const double baseline = centredBaseline(area, body);
    // An empty field shows its placeholder, cut to fit, but still reaches the caret code below, so
    // a focused empty field has both.
    if (shown.empty()) {
        if (!e.placeholder.empty()) c.text(fitted(e.placeholder, body, area.width), area.x, baseline, body, faintInk);
    } else {
        // The text is drawn at full length and cut by the clip, not shortened with "…", since the
        // caret and highlight positions are measured on the uncut string.
        c.save();
        c.clip(area);
        // Only a focused field with a non-empty selection is highlighted, and a secure field never
        // is.
        if (e.focused && e.selection && e.selection->second > 0 && e.subrole != AXSubroles::secureTextField) {
            // Offsets count bytes of the shown text. They are limited to its size because substr
            // throws when its start lies past the end. For "hello" with start 3 and length 9, end
            // becomes 5 and "lo" is highlighted.
            const std::size_t start = std::min(e.selection->first, shown.size());
            const std::size_t end = std::min(start + e.selection->second, shown.size());
            const double x0 = area.x + measureText(shown.substr(0, start), body).width;
            const double x1 = area.x + measureText(shown.substr(0, end), body).width;
            // Filled before the text is drawn, or the highlight would cover the letters.
            c.fillRect({x0, area.y + 2, x1 - x0, area.height - 4}, selectionFill);
        }
        c.text(shown, area.x, baseline, body, e.enabled ? ink : faintInk);
        c.restore();
    }
    // Highlight and caret exclude each other. A focused field without any selection puts the caret
    // after the last character. This comes after the restore, so a caret at the very edge of the
    // area is not clipped.
    if (e.focused && (!e.selection || e.selection->second == 0)) {
        const std::size_t at = e.selection ? std::min(e.selection->first, shown.size()) : shown.size();
        const double x = area.x + measureText(shown.substr(0, at), body).width;
        // A line is stroked around its centre, so the half point puts the left edge of the
        // one-point caret exactly at x.
        c.line({x + 0.5, area.y + 3}, {x + 0.5, area.y + area.height - 3}, 1, ink);
    }
}

// The lines of a text as the world lays them out, each with its text.
struct TextLine {
    // Byte offset of the line in the whole text. Selections use offsets of the same kind, so the
    // two can be compared directly.
    std::size_t start = 0;
    std::string text;
};

// Keeps each line's offset beside its text, so that a selection in the whole text can be mapped to
// lines. Start plus text size gives back the line's end, which drawViewSelection uses.
std::vector<TextLine> laidOut(const std::string& text, double width) {
    std::vector<TextLine> out;
    for (const TextLayout::Line& line : TextLayout::lines(text, width))
        out.push_back({line.start, text.substr(line.start, line.end - line.start)});
    return out;
}

std::vector<std::string> wrapped(const std::string& text, double width) {
    std::vector<std::string> lines;
    // The loop variable is a non-const reference into a temporary that lives as long as the loop,
    // so the strings can be moved out instead of copied.
    for (TextLine& line : laidOut(text, width)) lines.push_back(std::move(line.text));
    return lines;
}

// A text view's selection highlight, or its caret when nothing is selected
// (focused views only; an unfocused view keeps its selection in grey).
void drawViewSelection(Canvas& c, const ElementLook& e, const std::vector<TextLine>& lines, double top,
                       double lineHeight) {
    // An unfocused view has no caret, so an empty selection draws nothing there; a non-empty one
    // goes on and is filled in grey at the end.
    if (!e.selection || (!e.focused && e.selection->second == 0)) return;
    const std::size_t from = e.selection->first, to = from + e.selection->second;
    const double left = e.frame.x + TextLayout::viewInset;
    // With no lines there is nowhere to put a caret; the loop further down then has nothing to
    // draw either.
    if (from == to && !lines.empty()) {
        // The caret, on the line the world puts it on.
        std::vector<TextLayout::Line> spans;
        // lineOf works on layout spans, so they are rebuilt from offset and length. It also
        // decides which line gets a caret that sits on a line break.
        for (const TextLine& line : lines) spans.push_back({line.start, line.start + line.text.size()});
        const std::size_t i = TextLayout::lineOf(spans, from);
        const TextLine& line = lines[i];
        const double y = top + lineHeight * static_cast<double>(i);
        // The max guards the unsigned subtraction. With the caret at 4 and the line starting at 5
        // it gives 0, where 4 - 5 would wrap to a huge number.
        const double x = left + TextLayout::advanceTo(line.text, std::max(from, line.start) - line.start);
        c.line({x + 0.5, y + 1}, {x + 0.5, y + lineHeight - 1}, 1, ink);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        const std::size_t end = line.start + line.text.size();
        const double y = top + lineHeight * static_cast<double>(i);
        if (to <= line.start || from > end) continue;
        const std::size_t a = std::max(from, line.start) - line.start, b = std::min(to, end) - line.start;
        const double x0 = left + measureText(line.text.substr(0, a), body).width;
        double x1 = left + measureText(line.text.substr(0, b), body).width;
        // The added 4 points also make an empty line inside a selection visible, because its
        // highlight would otherwise be 0 wide.
        if (to > end) x1 += 4;  // the line's end is selected too
        c.fillRect({x0, y, x1 - x0, lineHeight}, e.focused ? selectionFill : Colour::rgb(220, 220, 224));
    }
}

void drawScrollBar(Canvas& c, const ElementLook& e) {
    // The direction comes from the shape alone, and a square bar counts as horizontal. Only the
    // track is drawn here; the knob is a separate element with the valueIndicator role.
    const bool vertical = e.frame.height > e.frame.width;
    const DrawRect track = vertical ? DrawRect{e.frame.x + 0.5, e.frame.y, e.frame.width - 0.5, e.frame.height}
                                    : DrawRect{e.frame.x, e.frame.y + 0.5, e.frame.width, e.frame.height - 0.5};
    c.fillRect(track, Colour::rgb(250, 250, 250));
    if (vertical) {
        c.line({track.x, track.y}, {track.x, track.y + track.height}, 1, Colour::rgb(232, 232, 232));
    } else {
        c.line({track.x, track.y}, {track.x + track.width, track.y}, 1, Colour::rgb(232, 232, 232));
    }
}

void drawButton(Canvas& c, const ElementLook& e, bool windowIsKey) {
    // A default button loses its accent colour when its window is not key or the button is
    // disabled, and then looks like the others.
    const bool prominent = e.isDefault && windowIsKey && e.enabled;
    c.fillRoundedRect(e.frame, 6, prominent ? accent : white);
    if (!prominent) c.strokeRoundedRect(inset(e.frame, 0.5), 6, 1, border);
    // Toolbar buttons too narrow for their name show the usual glyph.
    std::string label = fitted(e.title, body, e.frame.width - 12);
    // fitted gives an empty string only when no cut version fits either. A 24-point button leaves
    // 12 points for text, so most names end up here. Titles are compared exactly, and an unknown
    // one shows its first character.
    if (label.empty() && !e.title.empty()) {
        label = e.title == "Back"               ? "‹"
                : e.title == "Forward"          ? "›"
                : e.title == "Reload this page" ? "↻"
                                                : Text::prefix(e.title, 1);
    }
    const double w = measureText(label, body).width;
    c.text(label, e.frame.x + (e.frame.width - w) / 2, centredBaseline(e.frame, body), body,
           prominent ? white : (e.enabled ? ink : faintInk));
}

void drawPopUp(Canvas& c, const ElementLook& e) {
    c.fillRoundedRect(e.frame, 6, white);
    c.strokeRoundedRect(inset(e.frame, 0.5), 6, 1, border);
    const std::string label = e.value.empty() ? e.title : e.value;
    // A disabled one is drawn greyed, as a Mac draws it.
    c.text(fitted(label, body, e.frame.width - 28), e.frame.x + 8, centredBaseline(e.frame, body), body,
           e.enabled ? ink : faintInk);
    const double cx = e.frame.x + e.frame.width - 12, cy = e.frame.y + e.frame.height / 2;
    c.polyline({{cx - 3.5, cy - 1.5}, {cx, cy + 2}, {cx + 3.5, cy - 1.5}}, 1.5, e.enabled ? softInk : faintInk);
}

void drawCheck(Canvas& c, const ElementLook& e, bool radio) {
    const DrawRect box{e.frame.x, e.frame.y + (e.frame.height - 14) / 2, 14, 14};
    // The comparison is with text: shownText turns both the integer 1 and the boolean true into
    // "1". Any other value, such as "2" or an empty one, draws as off.
    const bool on = e.value == "1";
    if (radio) {
        c.fillEllipse(box, on ? accent : white);
        if (!on) c.strokeEllipse(inset(box, 0.5), 1, border);
        // Insetting the 14-point circle by 4.5 leaves a white dot 5 points across.
        if (on) c.fillEllipse(inset(box, 4.5), white);
    } else {
        c.fillRoundedRect(box, 3, on ? accent : white);
        if (!on) c.strokeRoundedRect(inset(box, 0.5), 3, 1, border);
        if (on) c.polyline({{box.x + 3, box.y + 7}, {box.x + 6, box.y + 10}, {box.x + 11, box.y + 4}}, 2, white);
    }
    // The ring goes round the box and not the title, so it is drawn here, where the box is known.
    // For a radio button the radius 7 is half the box, which makes the ring a circle.
    if (e.focused) drawFocus(c, box, radio ? 7 : 3);
    c.text(e.title, box.x + 20, centredBaseline(e.frame, body), body, e.enabled ? ink : faintInk);
}

void drawSlider(Canvas& c, const ElementLook& e) {
    const double cy = e.frame.y + e.frame.height / 2;
    // The lower limit keeps the division below from dividing by zero when the maximum equals the
    // minimum, or by a negative number when it is smaller.
    const double span = std::max(e.maxValue - e.minValue, 1e-9);
    double v = 0;
    try {
        // std::stod throws on an empty string and on text without a leading number, but accepts
        // trailing characters, so "5 of 9" reads as 5.
        v = std::stod(e.value);
    } catch (...) {  // a value that is not a number draws at the minimum
        v = e.minValue;
    }
    // With a range of 0 to 100, the value "25" and a frame 116 wide at x = 0, share is 0.25, the
    // track runs from 8 to 108 and the knob's centre is at 33. Values outside the range stop at
    // the ends.
    const double share = std::clamp((v - e.minValue) / span, 0.0, 1.0);
    // The 8-point margins equal the knob's radius, so the knob stays inside the frame at both
    // ends.
    const double x0 = e.frame.x + 8, x1 = e.frame.x + e.frame.width - 8;
    const double knob = x0 + share * (x1 - x0);
    c.fillRoundedRect({x0, cy - 2, x1 - x0, 4}, 2, border);
    c.fillRoundedRect({x0, cy - 2, knob - x0, 4}, 2, accent);
    c.fillEllipse({knob - 8, cy - 8, 16, 16}, white);
    c.strokeEllipse({knob - 7.5, cy - 7.5, 15, 15}, 1, border);
}

void drawRow(Canvas& c, const ElementLook& e, bool windowIsKey) {
    const bool highlighted = e.selected;
    if (highlighted) c.fillRoundedRect(inset(e.frame, 1), 5, windowIsKey ? accent : Colour::rgb(220, 220, 224));
    const Colour text = highlighted && windowIsKey ? white : ink;
    // Each level of depth moves the content 16 points right. At depth 2 the triangle starts 40
    // points in and the label 54.
    double x = e.frame.x + 8 + 16 * e.depth;
    if (e.disclosable) {
        const double cy = e.frame.y + e.frame.height / 2;
        if (e.expanded) {
            c.fillPolygon({{x, cy - 3}, {x + 8, cy - 3}, {x + 4, cy + 3}}, highlighted ? white : softInk);
        } else {
            c.fillPolygon({{x + 1, cy - 4}, {x + 7, cy}, {x + 1, cy + 4}}, highlighted ? white : softInk);
        }
    }
    // Added whether or not a triangle was drawn, so labels of one depth line up.
    x += 14;
    const std::string label = e.title.empty() ? e.value : e.title;
    // The remaining width excludes a 6-point right margin. When a deep indent uses up the row it
    // turns negative, and fitted then returns an empty label.
    c.text(fitted(label, body, e.frame.x + e.frame.width - x - 6), x, centredBaseline(e.frame, body), body, text);
}

}  // namespace

// The first matching branch wins. The branches that also test a style, for terminals and large
// displays, must therefore stay before the general ones for the same role.
void paintElement(Canvas& c, const ElementLook& element, bool windowIsKey) {
    if (element.frame.width <= 0 || element.frame.height <= 0) return;
    // Focus rings and carets show in the key window only.
    ElementLook unfocused;
    if (element.focused && !windowIsKey) {
        unfocused = element;
        unfocused.focused = false;
    }
    // Binds to the changed copy only when focus has to be removed; otherwise the caller's element
    // is used without copying its strings. The copy is declared outside the if so that it outlives
    // this reference.
    const ElementLook& e = element.focused && !windowIsKey ? unfocused : element;
    if (is(e, AXRoles::button) || is(e, AXRoles::menuButton)) {
        drawButton(c, e, windowIsKey);
        if (e.focused) drawFocus(c, e.frame, 6);
    } else if (is(e, AXRoles::popUpButton) || is(e, AXRoles::comboBox)) {
        drawPopUp(c, e);
        if (e.focused) drawFocus(c, e.frame, 6);
    } else if (is(e, AXRoles::textField)) {
        const bool search = e.subrole == AXSubroles::searchField;
        c.fillRoundedRect(e.frame, search ? e.frame.height / 2 : 4, white);
        c.strokeRoundedRect(inset(e.frame, 0.5), search ? e.frame.height / 2 : 4, 1, border);
        // The text starts further in when the field is a search field. The right margin of 6 is
        // the same for both kinds.
        const double textInset = search ? TextLayout::searchFieldInset : TextLayout::fieldInset;
        const DrawRect area{e.frame.x + textInset, e.frame.y, e.frame.width - textInset - 6, e.frame.height};
        drawFieldText(c, e, area, shownValue(e));
        if (e.focused) drawFocus(c, e.frame, 4);
    } else if (is(e, AXRoles::textArea) && e.style == "terminal") {
        const Font mono{FontFace::mono, 12};
        c.fillRect(e.frame, Colour::rgb(30, 30, 32));
        c.save();
        c.clip(e.frame);
        const double lineHeight = 16;
        const std::vector<std::string> lines = Text::components(e.value, "\n");
        // The newest lines stay in view, as a terminal scrolls.
        const auto fit = static_cast<std::size_t>(std::max(1.0, std::floor((e.frame.height - 8) / lineHeight)));
        const std::size_t first = lines.size() > fit ? lines.size() - fit : 0;
        double baseline = e.frame.y + 16;
        for (std::size_t i = first; i < lines.size(); ++i) {
            c.text(lines[i], e.frame.x + 8, baseline, mono, Colour::rgb(225, 225, 225));
            baseline += lineHeight;
        }
        if (e.focused) {
            const std::string last = lines.empty() ? std::string() : lines.back();
            const double x = e.frame.x + 8 + measureText(last, mono).width;
            // The loop has already moved the baseline past the last line, so one line height is
            // taken off again. The block then reaches from 11 points above that line's baseline to
            // 3 below it.
            c.fillRect({x + 1, baseline - lineHeight - 11, 7, 14}, Colour{225, 225, 225, 200});
        }
        c.restore();
    } else if (is(e, AXRoles::textArea)) {
        c.fillRect(e.frame, white);
        c.save();
        c.clip(e.frame);
        const double lineHeight = TextLayout::lineHeight;
        const std::vector<TextLine> lines = laidOut(e.value, e.frame.width - 2 * TextLayout::viewInset);
        // Drawn between the white background and the text, so that a highlight covers the first
        // but not the second.
        drawViewSelection(c, e, lines, e.frame.y + TextLayout::topInset, lineHeight);
        double baseline = e.frame.y + 16;
        for (const TextLine& line : lines) {
            c.text(line.text, e.frame.x + TextLayout::viewInset, baseline, body, ink);
            baseline += lineHeight;
        }
        if (e.value.empty() && !e.placeholder.empty()) {
            c.text(e.placeholder, e.frame.x + 8, e.frame.y + 16, body, faintInk);
        }
        c.restore();
    } else if (is(e, AXRoles::staticText) && e.style == "display") {
        // The font follows the frame: 50 points of height give size 35, and anything below about
        // 17 stays at 12.
        const Font big{FontFace::sans, std::max(12.0, e.frame.height * 0.7)};
        const std::string text = fitted(e.value.empty() ? e.title : e.value, big, e.frame.width - 8);
        const double w = measureText(text, big).width;
        // Aligned right with a 4-point margin. The 8 points taken off for fitted are this margin
        // on both sides.
        c.text(text, e.frame.x + e.frame.width - w - 4, centredBaseline(e.frame, big), big, ink);
    } else if (is(e, AXRoles::staticText)) {
        const std::string text = e.value.empty() ? e.title : e.value;
        // Text in a highlighted row of a key window is white.
        const Colour colour = !e.enabled ? faintInk : (e.selected && windowIsKey ? white : ink);
        c.save();
        c.clip(e.frame);
        const std::vector<std::string> lines = wrapped(text, e.frame.width);
        // Below 34 points, twice the 17-point line step, there is no room for two lines. The text
        // is then drawn unwrapped on one centred line and the clip cuts what is too long.
        if (lines.size() <= 1 || e.frame.height < 34) {
            c.text(text, e.frame.x, centredBaseline(e.frame, body), body, colour);
        } else {
            double baseline = e.frame.y + 14;
            for (const std::string& line : lines) {
                c.text(line, e.frame.x, baseline, body, colour);
                baseline += 17;
            }
        }
        c.restore();
    } else if (is(e, AXRoles::heading)) {
        const Font heading{FontFace::sansBold, 17};
        const std::string text = e.title.empty() ? e.value : e.title;
        c.text(fitted(text, heading, e.frame.width), e.frame.x, centredBaseline(e.frame, heading), heading, ink);
    } else if (is(e, AXRoles::link)) {
        const std::string text = e.title.empty() ? e.value : e.title;
        const double baseline = centredBaseline(e.frame, body);
        c.text(text, e.frame.x, baseline, body, accent);
        c.line({e.frame.x, baseline + 2}, {e.frame.x + measureText(text, body).width, baseline + 2}, 1, accent);
        if (e.focused) drawFocus(c, e.frame, 3);
    } else if (is(e, AXRoles::checkBox) || is(e, AXRoles::radioButton)) {
        drawCheck(c, e, is(e, AXRoles::radioButton));
    } else if (is(e, AXRoles::slider)) {
        drawSlider(c, e);
        if (e.focused) drawFocus(c, e.frame, 4);
    } else if (is(e, AXRoles::row) || is(e, AXRoles::cell) || is(e, AXRoles::menuItem)) {
        drawRow(c, e, windowIsKey);
    } else if (is(e, AXRoles::helpTag)) {
        c.fillRect(e.frame, Colour::rgb(250, 250, 250));
        c.strokeRect(e.frame, 1, border);
        const Font small{FontFace::sans, 11};
        c.text(fitted(e.value, small, e.frame.width - 8), e.frame.x + 4, centredBaseline(e.frame, small), small, ink);
    } else if (is(e, AXRoles::disclosureTriangle)) {
        // Reuses the row drawing through a copy. Setting disclosable makes the triangle appear,
        // and depth 0 keeps it 8 points from the frame's left edge however deep the element is
        // nested.
        ElementLook row = e;
        row.disclosable = true;
        row.depth = 0;
        drawRow(c, row, windowIsKey);
    } else if (is(e, AXRoles::image)) {
        c.fillRoundedRect(e.frame, 6, tint(e.title));
        const std::string initial = Text::prefix(e.title.empty() ? "?" : e.title, 1);
        // Half the shorter side, so that the letter fits both wide and tall images, but at least
        // 9.
        const Font f{FontFace::sansBold, std::max(9.0, std::min(e.frame.width, e.frame.height) * 0.5)};
        const double w = measureText(initial, f).width;
        c.text(initial, e.frame.x + (e.frame.width - w) / 2, centredBaseline(e.frame, f), f, white);
    } else if (is(e, AXRoles::webArea) || is(e, AXRoles::table) || is(e, AXRoles::outline) || is(e, AXRoles::list)) {
        // These containers paint over their whole frame, so they must come before their contents
        // in the element list. The list is built parents first, which ensures that.
        c.fillRect(e.frame, white);
    } else if (is(e, AXRoles::toolbar)) {
        c.fillRect(e.frame, titleFill);
        c.line({e.frame.x, e.frame.y + e.frame.height - 0.5},
               {e.frame.x + e.frame.width, e.frame.y + e.frame.height - 0.5}, 1, border);
    } else if (is(e, AXRoles::progressIndicator)) {
        drawSlider(c, e);
    } else if (is(e, AXRoles::splitter)) {
        c.fillRect(e.frame, border);
    } else if (is(e, AXRoles::scrollBar)) {
        drawScrollBar(c, e);
    } else if (is(e, AXRoles::valueIndicator)) {
        // The knob, where the scroll position puts it.
        const double across = std::min(e.frame.width, e.frame.height);
        // A quarter of the thickness is removed on each side, and the radius is half of what
        // remains. A knob 12 thick becomes a bar 6 thick with round ends.
        c.fillRoundedRect(inset(e.frame, across * 0.25), across * 0.25, Colour::rgb(160, 160, 165));
    }
    // Groups, scroll areas, split groups and the rest draw nothing of their own.
}

namespace {

// A soft shadow of `rings` one-point rings around the frame, moved down by
// `drop`, fading outwards from `alpha`. Each ring is four thin rectangles
// (cairo's fast path); the rounded corners are left out.
void softShadow(Canvas& c, const DrawRect& f, double radius, int rings, double drop, int alpha) {
    for (int i = 1; i <= rings; ++i) {
        // Multiplying before dividing keeps the integer steps exact. Alpha 36 with 4 rings gives
        // 36, 27, 18 and 9.
        const Colour shade{0, 0, 0, static_cast<std::uint8_t>(alpha * (rings + 1 - i) / rings)};
        // right and bottom are the near edges of one-point strips, hence the - 1 here and the + 1
        // in the lengths below. With 4 rings and a drop of 3 the shadow reaches 4 points out at
        // the sides, 1 above and 7 below; hiddenBehind's margins depend on that.
        const double left = f.x - i, top = f.y - i + drop, right = f.x + f.width + i - 1,
                     bottom = f.y + f.height + i - 1 + drop;
        c.fillRect({left + radius, top, right - left + 1 - 2 * radius, 1}, shade);
        c.fillRect({left + radius, bottom, right - left + 1 - 2 * radius, 1}, shade);
        c.fillRect({left, top + radius, 1, bottom - top + 1 - 2 * radius}, shade);
        c.fillRect({right, top + radius, 1, bottom - top + 1 - 2 * radius}, shade);
    }
}

void paintWindow(Canvas& c, const WindowLook& w) {
    const DrawRect f = w.frame;
    if (f.width <= 0 || f.height <= 0) return;
    const double radius = w.sheet ? 10 : 10;
    // Drawn before the clip is set, because the shadow lies outside the frame and would be cut
    // away.
    softShadow(c, f, radius, 4, 3, w.key ? 36 : 20);
    c.fillRoundedRect(f, radius, windowFill);
    c.strokeRoundedRect(inset(f, 0.5), radius, 1, Colour{0, 0, 0, 40});
    c.save();
    c.clip(f);
    if (w.titled && !w.sheet) {
        c.fillRect({f.x, f.y, f.width, titleBarHeight}, titleFill);
        c.line({f.x, f.y + titleBarHeight - 0.5}, {f.x + f.width, f.y + titleBarHeight - 0.5}, 1, border);
        const Colour lights[] = {Colour::rgb(255, 95, 87), Colour::rgb(254, 188, 46), Colour::rgb(40, 200, 64)};
        for (int i = 0; i < 3; ++i) {
            // The circles start 8, 28 and 48 points in and the last ends at 60. The title below
            // keeps 80 points free on each side, so the two cannot meet.
            c.fillEllipse({f.x + 8 + 20 * i, f.y + 8, 12, 12}, w.key ? lights[i] : Colour::rgb(205, 205, 208));
        }
        const std::string title = fitted(w.title, bold, f.width - 160);
        const double tw = measureText(title, bold).width;
        c.text(title, f.x + (f.width - tw) / 2, centredBaseline({f.x, f.y, f.width, titleBarHeight}, bold), bold,
               w.key ? ink : softInk);
    }
    for (const ElementLook& e : w.elements) {
        if (!e.clip) {
            paintElement(c, e, w.key);
            continue;
        }
        // The element's clip is wrapped in its own save and restore, or it would also cut the
        // elements drawn after it.
        c.save();
        c.clip(*e.clip);
        paintElement(c, e, w.key);
        c.restore();
    }
    c.restore();
}

void paintMenuBar(Canvas& c, const DrawRect& display, const MenuBarLook& bar) {
    const DrawRect strip{display.x, display.y, display.width, bar.height};
    c.fillRect(strip, Colour{246, 246, 246, 235});
    const double baseline = centredBaseline(strip, menuFont);
    // The system menu's mark: a small dark leaf.
    c.fillEllipse({display.x + 16, display.y + (bar.height - 13) / 2, 12, 13}, ink);
    double x = display.x + 44;
    // Draws one title and moves x past it. A title with a frame is centred there and resets x, so
    // titles without one continue from it. Index 0 is the app's name and titles count from 1, the
    // numbering looksOf uses for openTitle.
    auto title = [&](const std::string& text, Font font, std::size_t index, const std::optional<DrawRect>& frame) {
        const double w = measureText(text, font).width;
        // A title wider than its frame starts at the frame's left edge instead of sticking out on
        // both sides.
        if (frame) x = frame->x + std::max(0.0, (frame->width - w) / 2);
        if (bar.openTitle && *bar.openTitle == index) {
            c.fillRoundedRect({x - 8, display.y + 2, w + 16, bar.height - 4}, 4, Colour{0, 0, 0, 40});
        }
        c.text(text, x, baseline, font, ink);
        x += w + 20;
    };
    const Font menuBold{FontFace::sansBold, 14};
    title(bar.appName, menuBold, 0, std::nullopt);
    for (std::size_t i = 0; i < bar.titles.size(); ++i)
        title(bar.titles[i].title, menuFont, i + 1, bar.titles[i].frame);
    if (!bar.clock.empty()) {
        const double w = measureText(bar.clock, menuFont).width;
        c.text(bar.clock, display.x + display.width - w - 16, baseline, menuFont, ink);
    }
}

void paintMenu(Canvas& c, const MenuLook& m) {
    const DrawRect f = m.frame;
    softShadow(c, f, 8, 3, 2, 21);
    c.fillRoundedRect(f, 7, Colour::rgb(250, 250, 250));
    c.strokeRoundedRect(inset(f, 0.5), 7, 1, Colour{0, 0, 0, 40});
    // The 5-point margin, the 22-point rows and the 11-point separators must agree with menuLook,
    // which sizes the menu, and openMenuLooks, which places submenus. Three items and one
    // separator need 10 + 66 + 11 = 87 points.
    double y = f.y + 5;
    for (const MenuItemLook& item : m.items) {
        if (item.separator) {
            c.line({f.x + 10, y + 5.5}, {f.x + f.width - 10, y + 5.5}, 1, border);
            y += 11;
            continue;
        }
        const DrawRect row{f.x + 5, y, f.width - 10, 22};
        if (item.highlighted && item.enabled) c.fillRoundedRect(row, 4, accent);
        const Colour text = !item.enabled ? faintInk : (item.highlighted ? white : ink);
        if (item.checked) c.text("✓", row.x + 4, centredBaseline(row, body), body, text);
        // The title starts 20 points in for the tick and leaves 50 at the right for a shortcut. A
        // menu sized by menuLook is at least 110 wider than its widest title, so only a menu with
        // a given frame can cut titles.
        c.text(fitted(item.title, body, row.width - 70), row.x + 20, centredBaseline(row, body), body, text);
        if (!item.shortcut.empty()) {
            const double w = measureText(item.shortcut, body).width;
            c.text(item.shortcut, row.x + row.width - w - 8, centredBaseline(row, body), body,
                   item.highlighted ? white : softInk);
        }
        if (item.submenu) {
            const double cx = row.x + row.width - 10, cy = row.y + 11;
            c.polyline({{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}}, 1.5, text);
        }
        y += 22;
    }
}

void paintDock(Canvas& c, const DrawRect& display, const std::vector<DockItemLook>& items) {
    const double icon = 48, gap = 8;
    // Items without a frame go in a centred row; the strip spans them all.
    std::vector<DrawRect> frames;
    // Needs at least one item, as does the front() call below; paint skips an empty dock. Three
    // items take 3 * 56 - 8 = 160 points.
    const double rowWidth = items.size() * (icon + gap) - gap;
    double x = display.x + (display.width - rowWidth) / 2;
    for (const DockItemLook& item : items) {
        frames.push_back(item.frame ? *item.frame
                                    : DrawRect{x, display.y + display.height - dockHeight + 8, icon, icon});
        // Advances for items with their own frame too, so the others keep the slot that belongs to
        // their position in the list.
        x += icon + gap;
    }
    double left = frames.front().x, top = frames.front().y, right = left, bottom = top;
    for (const DrawRect& f : frames) {
        left = std::min(left, f.x);
        top = std::min(top, f.y);
        right = std::max(right, f.x + f.width);
        bottom = std::max(bottom, f.y + f.height);
    }
    // The strip begins 4 points above the tiles and ends 6 below them, which leaves room for the
    // 4-point running dot that starts 2 points under a 48-point tile.
    const DrawRect strip{left - gap, top - 4, right - left + 2 * gap, bottom - top + 10};
    c.fillRoundedRect(strip, 16, Colour{255, 255, 255, 90});
    c.strokeRoundedRect(inset(strip, 0.5), 16, 1, Colour{255, 255, 255, 140});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DockItemLook& item = items[i];
        // A frame wider than 48 is shrunk evenly on all sides: 64 gives an inset of 8. A narrower
        // one is left as it is.
        const DrawRect r = inset(frames[i], std::max(0.0, (frames[i].width - icon) / 2));
        c.fillRoundedRect(r, r.width * 0.23, tint(item.name));
        const Font f{FontFace::sansBold, r.height * 0.46};
        const std::string initial = Text::prefix(item.name.empty() ? "?" : item.name, 1);
        const double w = measureText(initial, f).width;
        c.text(initial, r.x + (r.width - w) / 2, centredBaseline(r, f), f, white);
        if (item.running) c.fillEllipse({r.x + r.width / 2 - 2, r.y + r.height + 2, 4, 4}, ink);
    }
}

void paintPointer(Canvas& c, DrawPoint p) {
    // The first corner is the tip and lies exactly on the pointer's position.
    const std::vector<DrawPoint> arrow = {{p.x, p.y},
                                          {p.x, p.y + 17},
                                          {p.x + 4, p.y + 13},
                                          {p.x + 7, p.y + 19.5},
                                          {p.x + 9.5, p.y + 18.5},
                                          {p.x + 6.5, p.y + 12},
                                          {p.x + 12, p.y + 12}};
    c.fillPolygon(arrow, white);
    std::vector<DrawPoint> outline = arrow;
    // Repeating the first corner closes the outline along the last edge.
    outline.push_back(arrow.front());
    c.polyline(outline, 1.2, Colour::black());
    // The arrow's dark body inside its white edge.
    const std::vector<DrawPoint> inner = {{p.x + 1.5, p.y + 3.5},  {p.x + 1.5, p.y + 13.5}, {p.x + 4.3, p.y + 10.8},
                                          {p.x + 7.4, p.y + 17.5}, {p.x + 8.3, p.y + 17.1}, {p.x + 5.3, p.y + 10.6},
                                          {p.x + 9, p.y + 10.6}};
    c.fillPolygon(inner, Colour::black());
}

// Whether an opaque window in front covers window i with its shadow, clear
// of the front window's rounded corners (such a window is not drawn at all).
bool hiddenBehind(const std::vector<WindowLook>& windows, std::size_t i) {
    const DrawRect& back = windows[i].frame;
    // Windows are listed back to front, so only those after i can cover it. One window has to
    // cover it alone; two that do so together do not count.
    for (std::size_t j = i + 1; j < windows.size(); ++j) {
        if (windows[j].alpha < 1) continue;
        // The inset of 10 equals the corner radius paintWindow uses. If that radius grows, this
        // must grow too, or a window showing behind a rounded corner would be left out.
        const DrawRect front = inset(windows[j].frame, 10);
        // The margins of 5, 5 and 8 points cover the reach of the shadow, which is 4 at the sides,
        // 1 above and 7 below.
        if (back.x - 5 >= front.x && back.y - 5 >= front.y && back.x + back.width + 5 <= front.x + front.width &&
            back.y + back.height + 8 <= front.y + front.height) {
            return true;
        }
    }
    return false;
}

}  // namespace

Picture paint(const DisplayLook& d) {
    // Rounded, and at least 1, so that a display with an empty frame still gives a valid picture.
    const auto width = std::max<std::int64_t>(1, std::llround(d.frame.width * d.scale));
    const auto height = std::max<std::int64_t>(1, std::llround(d.frame.height * d.scale));
    Picture picture(width, height, d.wallpaperBottom);
    Canvas c(picture);
    // Scale must come before translate, so that the offset is counted in points. At scale 2 on a
    // display starting at x = 1440, a point at 1500 lands on pixel 120.
    c.scale(d.scale);
    c.translate(-d.frame.x, -d.frame.y);
    // Wallpaper in bands from the top colour to the bottom one.
    constexpr int bands = 48;
    for (int band = 0; band < bands; ++band) {
        const auto mix = [&](std::uint8_t a, std::uint8_t b) {
            // The division by bands - 1 makes the first band exactly the top colour and the last
            // exactly the bottom one. The sum is done in int, so a falling channel works too: from
            // 104 to 10, band 1 gives 102.
            return static_cast<std::uint8_t>(a + (b - a) * band / (bands - 1));
        };
        const Colour colour = Colour::rgb(mix(d.wallpaperTop.red, d.wallpaperBottom.red),
                                          mix(d.wallpaperTop.green, d.wallpaperBottom.green),
                                          mix(d.wallpaperTop.blue, d.wallpaperBottom.blue));
        // Each band is one point taller than its share, so no gap shows where a boundary falls
        // between pixels. The next band paints over the excess, and the last one's falls outside
        // the display.
        c.fillRect({d.frame.x, d.frame.y + d.frame.height * band / bands, d.frame.width, d.frame.height / bands + 1},
                   colour);
    }
    for (std::size_t i = 0; i < d.windows.size(); ++i) {
        const WindowLook& w = d.windows[i];
        if (w.alpha <= 0 || hiddenBehind(d.windows, i)) continue;
        paintWindow(c, w);
    }
    if (d.menuBar) paintMenuBar(c, d.frame, *d.menuBar);
    for (const MenuLook& m : d.menus) paintMenu(c, m);
    if (!d.dock.empty()) paintDock(c, d.frame, d.dock);
    if (d.pointer) paintPointer(c, *d.pointer);
    // Drawing may still be pending in cairo, so it has to be finished before the pixels are handed
    // back.
    c.flush();
    return picture;
}

}  // namespace ToviSim::Render
