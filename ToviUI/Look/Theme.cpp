/*
 * Builds the colour palettes for light and dark at standard and increased contrast, and does the
 * arithmetic that tells how readable a text is on its ground. palette() picks one of four
 * builders; the two increased ones start from the standard palette of their scheme and overwrite
 * most of it. drawnTexts() turns a palette into pairs of text and ground, flattening translucent
 * fills with over(), so that contrastRatio() can measure them and requiredTextContrast() gives the
 * limit to compare with. Everything is computed from the arguments and constants; no palette is
 * cached.
 */
#include "ToviUI/Look/Theme.h"

#include <algorithm>
#include <cmath>

namespace ToviUI {

namespace {

// Channels and alpha are fractions from 0 to 1, and a colour is opaque unless an alpha is given.
constexpr Colour rgb(double red, double green, double blue, double alpha = 1) { return {red, green, blue, alpha}; }
constexpr Colour white = rgb(1, 1, 1);

// The primary text colour at `alpha`, for the fills and lines drawn over a ground.
constexpr Colour ink(const Colour& text, double alpha) { return {text.red, text.green, text.blue, alpha}; }

Palette lightStandard() {
    Palette p;
    p.window = rgb(0.985, 0.985, 0.985);
    p.sidebar = rgb(0.945, 0.945, 0.95);
    p.panel = rgb(0.97, 0.97, 0.97);
    p.text = rgb(0.11, 0.11, 0.12);
    p.secondaryText = rgb(0.36, 0.36, 0.38);
    // ink() copies the channels of p.text at this moment, so p.text must be set before any line
    // that uses it, and a later change of p.text does not reach these fills.
    p.cardFill = ink(p.text, 0.035);
    p.cardBorder = ink(p.text, 0.10);
    p.hoverFill = ink(p.text, 0.05);
    p.selectionFill = rgb(0.90, 0.915, 0.99);
    p.divider = ink(p.text, 0.12);
    p.fieldBorder = ink(p.text, 0.55);
    p.focusRing = rgb(0.33, 0.36, 0.93);
    p.emberText = rgb(0.66, 0.27, 0.08);
    p.fail = rgb(0.72, 0.16, 0.14);
    p.okText = rgb(0.07, 0.42, 0.19);
    p.tealText = rgb(0.04, 0.42, 0.43);
    p.warnText = rgb(0.56, 0.30, 0.0);
    p.indigoText = rgb(0.28, 0.31, 0.84);
    p.link = rgb(0.18, 0.24, 0.78);
    p.ember = rgb(0.91, 0.42, 0.20);
    p.indigo = rgb(0.33, 0.36, 0.93);
    p.teal = rgb(0.16, 0.74, 0.76);
    p.ok = rgb(0.20, 0.70, 0.33);
    p.warn = rgb(0.90, 0.55, 0.10);
    // The button fills are the same in darkStandard(). Their label is onFill, white in both
    // schemes, and it lies on the opaque fill, so its contrast does not depend on the window
    // behind.
    p.stopFill = rgb(0.72, 0.30, 0.10);
    p.affirmFill = rgb(0.29, 0.32, 0.86);
    p.affirmFillEnd = rgb(0.20, 0.38, 0.70);
    p.neutralFill = ink(p.text, 0.08);
    p.onFill = white;
    p.cardBorderWidth = 1;
    return p;
}

Palette darkStandard() {
    Palette p;
    p.window = rgb(0.125, 0.125, 0.135);
    p.sidebar = rgb(0.10, 0.10, 0.11);
    p.panel = rgb(0.16, 0.16, 0.17);
    p.text = rgb(0.93, 0.93, 0.94);
    p.secondaryText = rgb(0.68, 0.68, 0.70);
    p.cardFill = ink(p.text, 0.05);
    p.cardBorder = ink(p.text, 0.12);
    p.hoverFill = ink(p.text, 0.07);
    p.selectionFill = rgb(0.21, 0.23, 0.38);
    p.divider = ink(p.text, 0.14);
    p.fieldBorder = ink(p.text, 0.55);
    p.focusRing = rgb(0.55, 0.60, 1.0);
    p.emberText = rgb(1.00, 0.70, 0.48);
    p.fail = rgb(1.00, 0.52, 0.49);
    p.okText = rgb(0.45, 0.85, 0.53);
    p.tealText = rgb(0.42, 0.83, 0.85);
    p.warnText = rgb(1.0, 0.72, 0.36);
    p.indigoText = rgb(0.66, 0.69, 1.0);
    p.link = rgb(0.62, 0.70, 1.0);
    p.ember = rgb(0.96, 0.52, 0.29);
    p.indigo = rgb(0.42, 0.45, 0.98);
    p.teal = rgb(0.20, 0.78, 0.80);
    p.ok = rgb(0.25, 0.78, 0.38);
    p.warn = rgb(0.98, 0.62, 0.18);
    p.stopFill = rgb(0.72, 0.30, 0.10);
    p.affirmFill = rgb(0.29, 0.32, 0.86);
    p.affirmFillEnd = rgb(0.20, 0.38, 0.70);
    p.neutralFill = ink(p.text, 0.14);
    p.onFill = white;
    p.cardBorderWidth = 1;
    return p;
}

// Increased contrast: deeper texts, stronger lines, no faint fills.
Palette lightIncreased() {
    // What is not overwritten below comes from the standard palette: ember, indigo, teal, ok, warn
    // and onFill.
    Palette p = lightStandard();
    p.window = rgb(1, 1, 1);
    p.sidebar = rgb(0.95, 0.95, 0.95);
    p.panel = rgb(1, 1, 1);
    p.text = rgb(0, 0, 0);
    p.secondaryText = rgb(0.24, 0.24, 0.26);
    // The alpha equals the standard one, but the line is still needed: the copied fill holds the
    // old text colour, 0.11 and not 0.
    p.cardFill = ink(p.text, 0.035);
    p.cardBorder = ink(p.text, 0.35);
    p.hoverFill = ink(p.text, 0.06);
    p.selectionFill = rgb(0.93, 0.94, 1.0);
    p.divider = ink(p.text, 0.45);
    p.fieldBorder = ink(p.text, 0.70);
    p.focusRing = rgb(0.10, 0.12, 0.60);
    p.emberText = rgb(0.46, 0.16, 0.02);
    p.fail = rgb(0.54, 0.06, 0.05);
    p.okText = rgb(0.03, 0.31, 0.12);
    p.tealText = rgb(0.0, 0.29, 0.30);
    p.warnText = rgb(0.44, 0.22, 0.0);
    p.indigoText = rgb(0.18, 0.20, 0.66);
    p.link = rgb(0.10, 0.14, 0.60);
    p.stopFill = rgb(0.52, 0.18, 0.04);
    p.affirmFill = rgb(0.18, 0.20, 0.64);
    p.affirmFillEnd = rgb(0.10, 0.26, 0.52);
    p.neutralFill = ink(p.text, 0.10);
    p.cardBorderWidth = 1.5;
    return p;
}

Palette darkIncreased() {
    // As in lightIncreased(), the fields made with ink() must be set again after p.text, or they
    // would keep the standard text colour.
    Palette p = darkStandard();
    p.window = rgb(0.04, 0.04, 0.045);
    p.sidebar = rgb(0.0, 0.0, 0.0);
    p.panel = rgb(0.07, 0.07, 0.075);
    p.text = rgb(1, 1, 1);
    p.secondaryText = rgb(0.84, 0.84, 0.86);
    p.cardFill = ink(p.text, 0.06);
    p.cardBorder = ink(p.text, 0.45);
    p.hoverFill = ink(p.text, 0.10);
    p.selectionFill = rgb(0.16, 0.18, 0.34);
    p.divider = ink(p.text, 0.50);
    p.fieldBorder = ink(p.text, 0.75);
    p.focusRing = rgb(0.72, 0.76, 1.0);
    p.emberText = rgb(1.00, 0.80, 0.64);
    p.fail = rgb(1.00, 0.74, 0.72);
    p.okText = rgb(0.60, 0.95, 0.66);
    p.tealText = rgb(0.58, 0.93, 0.95);
    p.warnText = rgb(1.0, 0.82, 0.52);
    p.indigoText = rgb(0.78, 0.80, 1.0);
    p.link = rgb(0.76, 0.81, 1.0);
    p.stopFill = rgb(0.52, 0.18, 0.04);
    p.affirmFill = rgb(0.18, 0.20, 0.64);
    p.affirmFillEnd = rgb(0.10, 0.26, 0.52);
    p.neutralFill = ink(p.text, 0.18);
    p.cardBorderWidth = 1.5;
    return p;
}

// Undoes the sRGB transfer curve, since luminance has to be summed over linear light. Dark
// channels up to 0.04045 use the straight part and the rest the power curve: 0.5 becomes about
// 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored, so a translucent colour
// must go through over() first.
double luminance(const Colour& c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

}  // namespace

std::string_view rawValue(ColourScheme value) { return value == ColourScheme::dark ? "dark" : "light"; }
std::string_view rawValue(ColourContrast value) {
    return value == ColourContrast::increased ? "increased" : "standard";
}

// Compares with rawValue(), so both directions share one spelling. The match is exact, including
// case, and other text, the empty one too, gives nullopt. A new enumerator has to be added to this
// list and to rawValue(), which reads anything but dark as "light".
std::optional<ColourScheme> colourSchemeFromRaw(std::string_view text) {
    for (const auto value : {ColourScheme::light, ColourScheme::dark})
        if (rawValue(value) == text) return value;
    return std::nullopt;
}

std::optional<ColourContrast> colourContrastFromRaw(std::string_view text) {
    for (const auto value : {ColourContrast::standard, ColourContrast::increased})
        if (rawValue(value) == text) return value;
    return std::nullopt;
}

Palette palette(ColourScheme scheme, ColourContrast contrast) {
    const bool increased = contrast == ColourContrast::increased;
    if (scheme == ColourScheme::dark) return increased ? darkIncreased() : darkStandard();
    return increased ? lightIncreased() : lightStandard();
}

int animationDuration(int milliseconds, const Appearance& appearance) {
    // Reduced motion only ever shortens: a duration already below motion.reduced stays as it is.
    return appearance.reduceMotion ? std::min(milliseconds, motion.reduced) : milliseconds;
}

// Lays `front` on `back` with alpha not multiplied into the channels. The light fieldBorder over
// the window has a red of 0.11 * 0.55 + 0.985 * 0.45, about 0.504, and an alpha of 1.
Colour over(const Colour& front, const Colour& back) {
    const double a = front.alpha + back.alpha * (1 - front.alpha);
    // Two fully transparent colours would otherwise lead to a division by zero in `mix`.
    if (a <= 0) return {0, 0, 0, 0};
    const auto mix = [&](double f, double b) { return (f * front.alpha + b * back.alpha * (1 - front.alpha)) / a; };
    return {mix(front.red, back.red), mix(front.green, back.green), mix(front.blue, back.blue), a};
}

// The order of the arguments does not matter, as the lighter one goes on top. Equal luminances
// give 1, black and white give 1.05 / 0.05 = 21.
double contrastRatio(const Colour& a, const Colour& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// These are the WCAG contrast minimums for normal-size text, level AAA and level AA.
double requiredTextContrast(ColourContrast contrast) { return contrast == ColourContrast::increased ? 7.0 : 4.5; }

std::vector<DrawnPair> drawnTexts(const Palette& p) {
    const struct {
        std::string_view name;
        Colour colour;
    } texts[] = {{"text", p.text},
                 {"secondaryText", p.secondaryText},
                 {"emberText", p.emberText},
                 {"fail", p.fail},
                 {"okText", p.okText},
                 {"tealText", p.tealText},
                 {"warnText", p.warnText},
                 {"indigoText", p.indigoText},
                 {"link", p.link}};
    // Fills are flattened onto what lies beneath them, because contrastRatio() does not look at
    // alpha. A new ground with a translucent fill needs the same step.
    const struct {
        std::string_view name;
        Colour colour;
    } grounds[] = {{"window", p.window},
                   {"sidebar", p.sidebar},
                   {"panel", p.panel},
                   {"card", over(p.cardFill, p.window)},
                   {"hovered row", over(p.hoverFill, p.window)},
                   {"selected row", over(p.selectionFill, p.window)},
                   {"selected sidebar row", over(p.selectionFill, p.sidebar)},
                   {"neutral button", over(p.neutralFill, p.window)}};
    // Crosses 9 texts with 8 grounds and adds 3 button labels, so 75 pairs come out.
    std::vector<DrawnPair> out;
    for (const auto& ground : grounds)
        for (const auto& text : texts)
            out.push_back({.text = text.name, .ground = ground.name, .front = text.colour, .back = ground.colour});
    // onFill is paired with the button fills alone, as white text would not be readable on the
    // light grounds above. The first element spells out its type so that the braced ones after it
    // can take it over.
    for (const auto& [name, fill] : {std::pair<std::string_view, Colour>{"stop button", p.stopFill},
                                     {"affirm button", p.affirmFill},
                                     {"affirm button's end", p.affirmFillEnd}})
        out.push_back({.text = "onFill", .ground = name, .front = p.onFill, .back = over(fill, p.window)});
    return out;
}

}  // namespace ToviUI
