// Checks of the verbs that act at one place: click, hover and scroll.
#include <cmath>
#include <cstdlib>

#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::MouseButton;

namespace {

// Wheel notches from an amount that may be pixels.
std::int64_t notches(std::int64_t v) {
    // A size of 50 or less is taken as notches already; a larger one is divided by 40 and rounded,
    // and the sign is put back. So 50 stays 50, 120 becomes 3 and -120 becomes -3.
    if (std::llabs(v) <= 50) return v;
    const std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(std::llabs(v) / 40.0)));
    return v < 0 ? -n : n;
}

}  // namespace

// The target, button, count and modifiers are checked in that order, and the first problem found
// ends the check, so the action is built only from parts that passed.
std::vector<ParseResult> checkClick(const Check& c) {
    auto parsed = target(c.fields, c.skip());
    if (auto m = parsed.badMessage()) return c.fail(*m);
    if (parsed.isNone()) {
        return c.fail(
            "needs an element id or x,y. Use {\"do\":\"click\",\"id\":12} or {\"do\":\"click\",\"x\":640,"
            "\"y\":400}.");
    }
    // The verb's own button is just the default; a button written in the fields replaces it, and
    // an unknown name is refused rather than ignored.
    MouseButton button = c.verb.button.value_or(MouseButton::left);
    if (auto written = c.fields.string({"button", "mouse_button", "btn"})) {
        const std::string w = Text::lowercased(*written);
        if (w == "left" || w == "primary") {
            button = MouseButton::left;
        } else if (w == "right" || w == "secondary" || w == "context") {
            button = MouseButton::right;
        } else if (w == "middle" || w == "center" || w == "wheel") {
            button = MouseButton::middle;
        } else {
            return c.fail("button must be left, right or middle; got \"" + *written + "\".");
        }
    }
    std::int64_t count = 1;
    // A true "double" settles the count at 2, and a written count is then not read. Otherwise a
    // written count wins over the verb's, and the 1 to 3 range applies to both sources.
    if (c.fields.boolean({"double"}) == std::optional<bool>(true)) {
        count = 2;
    } else {
        count = c.fields.integer({"count", "clicks", "click_count", "num_clicks", "times"})
                    .value_or(c.verb.count.value_or(1));
        if (count < 1 || count > 3) return c.fail("count must be 1, 2 or 3; got " + std::to_string(count) + ".");
    }
    auto mods = modifiers(c.fields.first({"modifiers", "mods", "with", "hold", "modifier"}));
    if (auto f = std::get_if<ParseIssue>(&mods)) return c.fail(f->message);
    return c.ok(Action::Click{*parsed.target(), button, count, std::get<std::vector<std::string>>(mods)});
}

std::vector<ParseResult> checkHover(const Check& c) {
    auto parsed = target(c.fields, c.skip());
    if (auto m = parsed.badMessage()) return c.fail(*m);
    if (parsed.isNone()) return c.fail("needs an element id or x,y, e.g. {\"do\":\"hover\",\"id\":12}.");
    return c.ok(Action::Hover{*parsed.target()});
}

std::vector<ParseResult> checkScroll(const Check& c) {
    std::int64_t dy = c.fields.integer({"dy", "delta_y", "deltay", "scroll_y", "y_amount", "vertical"}).value_or(0);
    std::int64_t dx = c.fields.integer({"dx", "delta_x", "deltax", "scroll_x", "x_amount", "horizontal"}).value_or(0);
    // The verb's direction wins over a written one. Without either, a plain amount is read as
    // vertical, and only when dy and dx are both zero.
    std::optional<std::string> direction = c.verb.dir;
    if (!direction) direction = c.fields.string({"direction", "dir", "scroll_direction"});
    if (!direction) {
        if (dy == 0 && dx == 0) dy = c.fields.integer({"amount", "delta", "notches"}).value_or(0);
    } else {
        // The sign of the amount is dropped because the direction alone decides it: direction "up"
        // with amount 200 gives 200 / 40 = 5 and so dy = -5. A missing amount means 5.
        std::int64_t n = std::llabs(c.fields
                                        .integer({"amount", "clicks", "notches", "delta", "distance", "lines", "steps",
                                                  "pages", "scroll_amount", "times", "count"})
                                        .value_or(5));
        if (n > 50) n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(n / 40.0)));
        const std::string d = Text::lowercased(*direction);
        if (d == "down" || d == "d" || d == "south") {
            dy = n;
        } else if (d == "up" || d == "u" || d == "north") {
            dy = -n;
        } else if (d == "right" || d == "r" || d == "east") {
            dx = n;
        } else if (d == "left" || d == "l" || d == "west") {
            dx = -n;
        } else {
            return c.fail("direction must be up, down, left or right; got \"" + *direction + "\".");
        }
    }
    // A direction with amount 0 also ends here. Testing before the conversion is enough, as
    // notches never turns a nonzero value into zero.
    if (dy == 0 && dx == 0)
        return c.fail("needs dy (notches, positive scrolls down) or dx, e.g. {\"do\":\"scroll\",\"dy\":5}.");
    dy = notches(dy);
    dx = notches(dx);
    auto parsed = target(c.fields, c.skip());
    if (auto m = parsed.badMessage()) return c.fail(*m);
    // Unlike click and hover, a scroll may go without a target, and the place then stays empty. A
    // target that is written but malformed has already failed above.
    std::optional<ToviCore::Target> where;
    if (auto t = parsed.target()) where = *t;
    return c.ok(Action::Scroll{where, dx, dy});
}

}  // namespace ToviAgent::ActionCodec
