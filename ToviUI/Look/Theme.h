#pragma once
// The one look of every window: the colours of the light and dark schemes
// at standard and increased contrast, the type sizes, the spacing, the
// corner radii and the motion (shortened to a brief ease when the person
// asked for reduced motion). Views take every value from here and spell
// none of their own.
#include <optional>
#include <string_view>
#include <vector>

namespace ToviUI {

// An sRGB colour, components in 0…1.
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Colour&) const = default;
};

enum class ColourScheme { light, dark };
enum class ColourContrast { standard, increased };

[[nodiscard]] std::string_view rawValue(ColourScheme value);
[[nodiscard]] std::string_view rawValue(ColourContrast value);
[[nodiscard]] std::optional<ColourScheme> colourSchemeFromRaw(std::string_view text);
[[nodiscard]] std::optional<ColourContrast> colourContrastFromRaw(std::string_view text);

// What the desktop asks of the look.
struct Appearance {
    ColourScheme scheme = ColourScheme::light;
    ColourContrast contrast = ColourContrast::standard;
    bool reduceMotion = false;
    bool operator==(const Appearance&) const = default;
};

struct Palette {
    // Grounds.
    Colour window;
    Colour sidebar;
    // The floating panels' own ground (the bar, the reading card).
    Colour panel;
    // Drawn over the window: a card, a hovered row, a selected row.
    Colour cardFill;
    Colour cardBorder;
    double cardBorderWidth = 1;
    Colour hoverFill;
    Colour selectionFill;
    Colour divider;
    Colour fieldBorder;
    Colour focusRing;
    // Texts and the symbols drawn as text.
    Colour text;
    Colour secondaryText;
    Colour emberText;
    Colour fail;
    Colour okText;
    Colour tealText;
    Colour warnText;
    Colour indigoText;
    Colour link;
    // Hues of shapes that carry no text (the orb, the marker, dots).
    Colour ember;
    Colour indigo;
    Colour teal;
    Colour ok;
    Colour warn;
    // Button fills and the label drawn on them.
    Colour stopFill;
    Colour affirmFill;
    Colour affirmFillEnd;
    Colour neutralFill;
    Colour onFill;
};

[[nodiscard]] Palette palette(ColourScheme scheme, ColourContrast contrast);

struct TypeSizes {
    int display = 26;
    int title = 17;
    int request = 15;
    int reply = 14;
    int body = 13;
    int label = 12;
    int caption = 11;
};

struct Spacing {
    int tight = 4;
    int small = 8;
    int medium = 12;
    int large = 16;
    int wide = 24;
};

struct Radii {
    int small = 6;
    int control = 8;
    int card = 12;
    int panel = 16;
};

// Durations in milliseconds.
struct Motion {
    int spring = 320;
    int snap = 160;
    int press = 100;
    // What every animation takes instead under reduced motion.
    int reduced = 120;
};

inline constexpr TypeSizes typeSizes{};
inline constexpr Spacing spacing{};
inline constexpr Radii radii{};
inline constexpr Motion motion{};

// How long an animation of `milliseconds` runs under the appearance.
[[nodiscard]] int animationDuration(int milliseconds, const Appearance& appearance);

// `front` over `back`, each composited by its alpha (`back` over `ground`).
[[nodiscard]] Colour over(const Colour& front, const Colour& back);
// WCAG 2 contrast ratio of two opaque colours (1…21).
[[nodiscard]] double contrastRatio(const Colour& a, const Colour& b);
// The ratio every text and badge reaches: 4.5 at standard contrast, 7 at increased.
[[nodiscard]] double requiredTextContrast(ColourContrast contrast);

// A text colour as it is drawn on one ground, both opaque.
struct DrawnPair {
    std::string_view text;
    std::string_view ground;
    Colour front;
    Colour back;
};
// Every text colour on every ground the views draw it on.
[[nodiscard]] std::vector<DrawnPair> drawnTexts(const Palette& palette);

}  // namespace ToviUI
