#pragma once
// What one raw action object asks to find by sight: the words under "see",
// a grid cell, the two ends of a drag, and looks ("grid" or closer). Pure
// functions over the object; locating the asks is done elsewhere.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

namespace GridLabels {

struct Cell {
    std::int64_t column = 0;  // from 1, left to right
    std::int64_t row = 0;     // from 1, top to bottom
    auto operator<=>(const Cell&) const = default;
};

// "C2" (letters for the column, digits for the row), spaces around allowed.
[[nodiscard]] std::optional<Cell> cell(std::string_view text);
// 1 → "A", 26 → "Z", 27 → "AA".
[[nodiscard]] std::string column(std::int64_t number);

}  // namespace GridLabels

namespace Sight {

using Cell = GridLabels::Cell;

struct Ask {
    std::string words;
    std::optional<Cell> cell;
    std::optional<std::string> problem;  // why the ask cannot be put to the model
    std::optional<std::string> label;    // the cell label as drawn, "C2"

    auto operator<=>(const Ask&) const = default;
    bool operator==(const Ask&) const = default;

    // "cell C2 of board", "row 2, column 3 of grid", or the words.
    [[nodiscard]] std::string text() const;
};

struct Names {
    std::optional<Ask> own;
    std::optional<Ask> from;
    std::optional<Ask> to;

    [[nodiscard]] std::vector<Ask> all() const;
    bool isEmpty() const { return !own && !from && !to; }
    bool operator==(const Names&) const = default;
};

struct Found {
    Names names;
    std::vector<ToviCore::Point> points;  // one per ask of names.all()
    bool operator==(const Found&) const = default;
};

struct Look {
    struct Grid {
        std::string text;
        std::optional<std::int64_t> columns;
        std::optional<std::int64_t> rows;
        bool operator==(const Grid&) const = default;
    };
    struct Closer {
        std::string text;
        bool operator==(const Closer&) const = default;
    };
    std::variant<Grid, Closer> value;
    bool operator==(const Look&) const = default;
};

struct Miss {
    enum class Kind { notFound, moved, failed, tooMany, outside, stopped };
    std::string message;
    Kind kind = Kind::notFound;
    bool operator==(const Miss&) const = default;
};

using Points = std::map<Ask, ToviCore::Point>;

// Where the labelled elements of a look were: a picture taken with one still
// fits a later look while they stay put.
struct Layout {
    std::map<std::string, ToviCore::Rect> frames;  // by role + "|" + label

    Layout() = default;
    explicit Layout(const ToviCore::Observation* observation);
    // True when empty, or when every kept element still listed is within 1.5
    // of its frame and at least one is.
    [[nodiscard]] bool holds(const ToviCore::Observation& observation) const;
    bool operator==(const Layout&) const = default;
};

// "see", "seen" and "sight".
[[nodiscard]] const std::set<std::string>& keys();

// The runs of letters and digits, in order.
[[nodiscard]] std::vector<std::string> tokens(std::string_view text);
// Lower-cased with "_", "-" and spaces removed; keys are compared this way.
[[nodiscard]] std::string norm(std::string_view key);
// The verb under "do", "action", "op" or "tool", normalised.
[[nodiscard]] std::optional<std::string> verb(const ToviPlatform::Json& item);
// The first sight-words entry ("see", "seen", "sight") with text: its own key
// and the trimmed text cut to 160 characters.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> words(const ToviPlatform::Json& item);
// Whether the object names an element by id.
[[nodiscard]] bool hasID(const ToviPlatform::Json& item);
std::optional<Ask> ask(const ToviPlatform::Json& item);
// A row and column named in words ("row 2, column 3 of the sudoku").
[[nodiscard]] std::optional<std::pair<std::string, Cell>> cellInWords(std::string_view text);
// The asks of a pointer action (own, or a drag's from and to) that names its
// target by sight and not by id.
Names wanted(const ToviPlatform::Json& item);
// The object with each wanted ask replaced by its point ("x", "y").
[[nodiscard]] ToviPlatform::Json resolved(const ToviPlatform::Json& item, const Points& points);
// The look a "look"/"see" object asks for.
[[nodiscard]] std::optional<Look> look(const ToviPlatform::Json& item);
// "“words” found at x,y" per ask with a point, joined with "; ".
[[nodiscard]] std::string note(const Names& names, const Points& points);

// The action's verb and its asks: the identity of an action named by sight.
[[nodiscard]] std::string key(const ToviCore::Action& action, const Names& names);
// The step summary, with the asked words in place of the point found.
[[nodiscard]] std::string summary(const ToviCore::Action& action, const Names& names,
                                  const ToviCore::Observation* observation);
// The result line of an action named by sight that went through.
[[nodiscard]] std::string resultLine(const ToviCore::Action& action, const Names& names,
                                     const ToviCore::Observation* observation);
// "x,y" of a point target, else "its place".
[[nodiscard]] std::string xy(const ToviCore::Target& target);
// Every ask names a grid cell or a chess square.
[[nodiscard]] bool allOnGrids(const Names& names);
// The words name the Dock, the menu bar, the desktop or a menu extra.
[[nodiscard]] bool namesOutside(std::string_view words);
// The picture point lies outside the front window and every floating window.
[[nodiscard]] bool outsideFront(ToviCore::Point point, const ToviCore::Observation& observation);
[[nodiscard]] std::string outsideMessage(std::string_view words);

}  // namespace Sight

namespace BoardSight {

struct Square {
    std::int64_t file = 0;  // 0…7 for a…h
    std::int64_t rank = 0;  // 0…7 for 1…8
    bool operator==(const Square&) const = default;
};

// Words that make a lone square like "e4" a chess square.
[[nodiscard]] const std::set<std::string>& chessWords();
// The one chess square the words name.
[[nodiscard]] std::optional<Square> square(std::string_view words);

}  // namespace BoardSight

namespace LiveLoop {
// The object asks to be repeated live ("each": true).
[[nodiscard]] bool isLoop(const ToviPlatform::Json& item);
}  // namespace LiveLoop

}  // namespace ToviAgent
