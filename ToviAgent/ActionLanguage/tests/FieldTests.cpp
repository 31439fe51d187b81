// The shared text rules and the field readers the verb checks stand on.
#include <cmath>
#include <limits>

#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ToviPlatform::Json;

namespace {

// NaN never equals anything, itself included, so it serves only as an input here. The rows that
// use it compare an integer, a text or a message, never a NaN result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The text starts with a space because the refused value is put straight in front of it. It has no
// full stop because the ending varies: a refused number is followed by ".", refused text by the
// advice to give "x" and "y" instead.
const std::string kNotID = R"( is not an element id. Use the number in brackets from the element list, e.g. "id":12)";

Target el(std::int64_t id) { return Target::element(id); }
Target pt(double x, double y) { return Target::point(x, y); }

// Used only to make a failed comparison readable; the checks compare the parse results themselves.
// A parse holds a target, a message or neither, and the last return covers neither.
std::string show(const ActionCodec::TargetParse& p) {
    if (auto t = p.target()) {
        if (auto id = t->elementID()) return "element " + std::to_string(*id);
        return "target " + ActionCodec::targetName(*t, nullptr);
    }
    if (auto m = p.badMessage()) return "bad: " + *m;
    return "none";
}

// These let a table row state its whole expected outcome in a word or two. Three outcomes exist
// because an absent target and an unusable one must stay apart: the first is none, the second
// carries a message.
ActionCodec::TargetParse ok(Target t) { return ActionCodec::TargetParse::ok(std::move(t)); }
ActionCodec::TargetParse bad(std::string m) { return ActionCodec::TargetParse::bad(std::move(m)); }
ActionCodec::TargetParse none() { return ActionCodec::TargetParse::none(); }

}  // namespace

// Both rules here feed many messages and lookups, so a change to either shows up well beyond these
// two functions.
TEST(ActionCodecTextRules, NormVerbAndClip) {
    // Case goes, and so do underscores, hyphens, spaces and dots, so all five spellings meet in
    // one key.
    for (const char* w : {"Set_Value", "set-value", "set value", "SET.VALUE", "setvalue"}) {
        EXPECT_EQ(ActionCodec::normVerb(w), "setvalue") << w;
    }
    // Field names follow the same rule as verbs. "Element ID" becomes "elementid", the form in
    // which the field lookups further down find it.
    EXPECT_EQ(ActionCodec::normVerb("Element ID"), "elementid");

    // The limit n counts the ellipsis too, so a shortened text is never longer than n characters.
    struct ClipCase {
        std::string text;
        std::int64_t n;
        std::string want;
    };
    // Exactly 40 characters fit a limit of 40 and come back unchanged. One more makes 41, and the
    // result is 39 characters plus the ellipsis, which is 40 again.
    const std::string forty(40, 'x');
    // Each line break character, vertical tab or form feed turns into one space, which keeps the
    // result on one line, and double quotes turn single so that the text can be quoted in a
    // message. Each flag is two code points, so counting code points would see at least five in
    // the two flags and the letter, and would cut at a limit of 3. Counted as characters they are
    // three and fit; the added "!" makes four, so two flags and the ellipsis remain.
    for (const auto& c : std::vector<ClipCase>{
             {"say \"hi\"\nnow", 40, "say 'hi' now"},
             {"a\rb\vc\fd\u0085e\u2028f\u2029g", 40, "a b c d e f g"},
             {forty, 40, forty},
             {forty + "y", 40, std::string(39, 'x') + "…"},
             // Counted by user-perceived characters, never cut inside one.
             {"🇫🇷🇩🇪é", 3, "🇫🇷🇩🇪é"},
             {"🇫🇷🇩🇪é!", 3, "🇫🇷🇩🇪…"},
             {"", 1, ""},
             // A double quote carrying a combining mark is still turned into a single quote.
             {"say \"\u0301hi\"", 40, "say '\u0301hi'"},
         }) {
        EXPECT_EQ(ActionCodec::clip(c.text, c.n), c.want) << c.text;
    }
}

// The two functions meet in key presses: a key may arrive as a JSON number or with modifier
// glyphs, and both must end as plain text.
TEST(ActionCodecTextRules, StringifyAndGlyphs) {
    // An empty optional means the value has no text form, which differs from a value whose text is
    // empty.
    struct Case {
        Json value;
        std::optional<std::string> want;
    };
    // A whole number held as a double loses its fraction, so 12.0 reads "12". Strings come back
    // untouched, even the trailing space, so trimming is left to the callers. Null, arrays and
    // objects give nothing.
    for (const auto& c : std::vector<Case>{
             {Json(12.0), "12"},
             {Json(999999999999999.0), "999999999999999"},
             {Json(2.5), "2.5"},
             {Json(-3), "-3"},
             {Json(true), "true"},
             {Json(false), "false"},
             {Json("as written "), "as written "},
             {Json(nullptr), std::nullopt},
             {Json::array({1}), std::nullopt},
             {Json::object(), std::nullopt},
         }) {
        EXPECT_EQ(ActionCodec::stringify(c.value), c.want) << c.value.dump();
    }
    // Not written as digits from 10^15 up.
    EXPECT_NE(ActionCodec::stringify(Json(1e15)), "1000000000000000");
    // 0.1 + 0.2 is not exactly 0.3 in binary. Reading the text back must give the very same
    // double, so stringify may not round to a few digits.
    EXPECT_EQ(ActionCodec::parseDouble(*ActionCodec::stringify(Json(0.1 + 0.2))), 0.1 + 0.2);

    // Only the run of modifier glyphs at the front is spelled out, and only if a key follows.
    // "⌘⇧4" becomes "cmd+shift+4", but in "⌘+⇧+4" the plus ends the run after the first glyph, so
    // the second stays as it is. Without a key, as in "⌘⇧" or "⌘ + ", the text comes back
    // unchanged, spaces included.
    for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
             {"⌘⇧4", "cmd+shift+4"},
             {"⌘ + C", "cmd+C"},
             {"⌘+⇧+4", "cmd+⇧+4"},
             {"⌥⌃x", "option+ctrl+x"},
             {"cmd+⌘", "cmd+⌘"},
             {"⌘⇧", "⌘⇧"},
             {"⌘ + ", "⌘ + "},
             {"", ""},
         }) {
        EXPECT_EQ(ActionCodec::expandGlyphs(in), want) << in;
    }
}

TEST(ActionCodecFields, WrappersNullsAndKeys) {
    // Each Json sits in a named local that lives as long as the Fields built from it, so the
    // checks hold whether or not Fields copies the values.
    const Json plain = Json::parse(R"({"Element_ID":5})");
    const Json wrapped = Json::parse(R"({"arguments":{"element-id":5}})");
    const ActionCodec::Fields a(plain), b(wrapped);
    // One entry each shows that the wrapper itself is gone after unwrapping, not kept beside its
    // contents. These are asserts because the lookups below are dereferenced and need the field to
    // be there.
    ASSERT_EQ(a.raw().size(), 1u);
    ASSERT_EQ(b.raw().size(), 1u);
    // The asked name is normalised as well as the stored one, so "elementid" and "element_id" find
    // the same field.
    EXPECT_EQ(*a.get("elementid"), *b.get("element_id"));

    // A field written outside the wrapper beats the one inside it: id is 3, not 4. After merging,
    // the wrapper's own name no longer counts as a field.
    const Json outerWins = Json::parse(R"({"id":3,"arguments":{"id":4}})");
    const ActionCodec::Fields o(outerWins);
    EXPECT_EQ(o.integer({"id"}), 3);
    EXPECT_FALSE(o.has("arguments"));

    // Only an object is unwrapped. When "arguments" holds text, it stays an ordinary field that
    // can be read by that name.
    const Json textWrapper = Json::parse(R"({"arguments":"text"})");
    EXPECT_EQ(ActionCodec::Fields(textWrapper).string({"arguments"}), "text");

    // An "input" inside "arguments" comes later in the order and is merged;
    // an "args" inside "params" comes earlier and is not.
    const Json nested = Json::parse(R"({"arguments":{"input":{"x":1}},"params":{"args":{"y":2}}})");
    // Wrapper names are handled in a fixed order. Opening "arguments" brings "input" to the top
    // while its turn is still to come, so x is reached. "params" is opened after the turn of
    // "args" has passed, so "args" stays a field and y remains inside it. Reordering the names
    // would change which nestings open.
    const ActionCodec::Fields n(nested);
    EXPECT_EQ(n.integer({"x"}), 1);
    EXPECT_FALSE(n.has("y"));
    EXPECT_TRUE(n.has("args"));

    // Both keys normalise to "text", and a null counts as absent, so it must not hide the usable
    // value under the other spelling.
    const Json nulls = Json::parse(R"({"text":null,"Text":"kept"})");
    EXPECT_EQ(ActionCodec::Fields(nulls).string({"text"}), "kept");
    // With nothing but a null, the reader reports no value rather than an empty string.
    const Json onlyNull = Json::parse(R"({"text":null})");
    EXPECT_FALSE(ActionCodec::Fields(onlyNull).string({"text"}));
}

TEST(ActionCodecFields, TypedReaders) {
    // The two readers differ on blank values. string skips a value of spaces and tries the next
    // name, giving "x"; text takes the first one present and keeps its spaces, for fields where
    // white space is content.
    const Json spaces = Json::parse(R"({"a":"  ","b":"x"})");
    const ActionCodec::Fields s(spaces);
    EXPECT_EQ(s.string({"a", "b"}), "x");
    EXPECT_EQ(s.text({"a", "b"}), "  ");
    EXPECT_FALSE(s.string({"missing"}));

    // Both readers run on the same value, so each row shows where they agree on refusing it and
    // where only rounding or clamping sets them apart.
    struct NumberCase {
        const char* json;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
    };
    // integer rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and stops at one billion,
    // while number keeps 1e12 as given. Text must be a number from end to end: spaces and tabs
    // around it are allowed, line breaks are not, and "inf" and "nan" are refused. In these raw
    // strings \t and \n reach the JSON parser as escapes. A boolean is not taken for 1.
    for (const auto& c : std::vector<NumberCase>{
             {R"({"n":"2.5"})", 3, 2.5},
             {R"({"n":-2.5})", -3, -2.5},
             {R"({"n":1e12})", 1'000'000'000, 1e12},
             {R"({"n":true})", std::nullopt, std::nullopt},
             {R"({"n":"12px"})", std::nullopt, std::nullopt},
             {R"({"n":" 1e3\t"})", 1000, 1000},
             {R"({"n":"\n12"})", std::nullopt, std::nullopt},
             {R"({"n":"12\n"})", std::nullopt, std::nullopt},
             {R"({"n":""})", std::nullopt, std::nullopt},
             {R"({"n":"inf"})", std::nullopt, std::nullopt},
             {R"({"n":"nan"})", std::nullopt, std::nullopt},
             {R"({"n":[1]})", std::nullopt, std::nullopt},
         }) {
        const Json j = Json::parse(c.json);
        const ActionCodec::Fields f(j);
        EXPECT_EQ(f.integer({"n"}), c.integer) << c.json;
        EXPECT_EQ(f.number({"n"}), c.number) << c.json;
    }
    // An unreadable first name moves on to the next.
    const Json two = Json::parse(R"({"a":"soon","b":"7"})");
    EXPECT_EQ(ActionCodec::Fields(two).integer({"a", "b"}), 7);

    struct BoolCase {
        const char* json;
        std::optional<bool> want;
    };
    // Words match in any case but are not trimmed, so " yes" has no answer. Any number other than
    // zero is true, as 2 shows. An unknown word gives no value instead of false, which lets a
    // caller tell "no" from "not understood".
    for (const auto& c : std::vector<BoolCase>{
             {R"({"b":"Yes"})", true},
             {R"({"b":" yes"})", std::nullopt},
             {R"({"b":2})", true},
             {R"({"b":0})", false},
             {R"({"b":"N"})", false},
             {R"({"b":"maybe"})", std::nullopt},
             {R"({"b":{}})", std::nullopt},
         }) {
        const Json j = Json::parse(c.json);
        EXPECT_EQ(ActionCodec::Fields(j).boolean({"b"}), c.want) << c.json;
    }

    // "640,420" is a coordinate and not an id, so the reader passes over it and takes 9 from the
    // second name.
    const Json ids = Json::parse(R"({"a":"640,420","b":"#9"})");
    EXPECT_EQ(ActionCodec::Fields(ids).elementID({"a", "b"}), 9);
}

TEST(ActionCodecFields, NumberForms) {
    struct Case {
        double x;
        std::int64_t clamped;
        std::string text;
    };
    // clampInt limits the result to one billion either way. NaN and infinity both become 0, so
    // infinity does not land on the upper limit as 1e12 does. fmt writes "?" for the two, and
    // drops the fraction of a whole number.
    for (const auto& c : std::vector<Case>{
             {2.5, 3, "2.5"},
             {-2.5, -3, "-2.5"},
             {12.0, 12, "12"},
             {-0.4, 0, "-0.4"},
             {1e12, 1'000'000'000, "1000000000000"},
             {-1e300, -1'000'000'000, "-1e+300"},
             {kNaN, 0, "?"},
             {kInf, 0, "?"},
         }) {
        EXPECT_EQ(ActionCodec::clampInt(c.x), c.clamped) << c.text;
        EXPECT_EQ(ActionCodec::fmt(c.x), c.text);
    }
    // From 10^15 up only two things are fixed: the text is not plain digits, and it reads back to
    // the same value. The exact spelling is left open.
    EXPECT_NE(ActionCodec::fmt(1e15), "1000000000000000");
    EXPECT_EQ(ActionCodec::parseDouble(ActionCodec::fmt(1e15)), 1e15);
}

TEST(ActionCodecFields, IdAndPointTexts) {
    struct IDCase {
        const char* text;
        std::optional<std::int64_t> want;
    };
    // An id is a whole number from 0 to 999999, with an optional mark before it or brackets around
    // it. "-0" passes because it equals zero, while "-3" is out of range. "12.0" is refused even
    // though its value is whole. The twenty-digit number does not fit in 64 bits and must be
    // refused, not wrapped round to some smaller id.
    for (const auto& c : std::vector<IDCase>{
             {"12", 12},
             {"[12]", 12},
             {"#12", 12},
             {"id:12", 12},
             {"id = 12", 12},
             {"e12", 12},
             {"E12", 12},
             {"element 12", 12},
             {" 12\t", 12},
             {"[ #12]", 12},
             {"+5", 5},
             {"-0", 0},
             {"999999", 999999},
             {"-3", std::nullopt},
             {"12.0", std::nullopt},
             {"id", std::nullopt},
             {"#", std::nullopt},
             {"", std::nullopt},
             {"1000000", std::nullopt},
             {"e1000000", std::nullopt},
             {"#99999999999999999999", std::nullopt},
             {"12 13", std::nullopt},
         }) {
        EXPECT_EQ(ActionCodec::parseIDString(c.text), c.want) << c.text;
    }

    struct PointCase {
        const char* text;
        std::optional<ToviCore::Point> want;
    };
    // A point is exactly two numbers, split by a comma or a space. Brackets are optional but must
    // come in pairs, so "(640,420" fails. The range is not judged at this step; checkedPoint does
    // that.
    for (const auto& c : std::vector<PointCase>{
             {"640,420", Point{640, 420}},
             {"640 420", Point{640, 420}},
             {"(640, 420)", Point{640, 420}},
             {"[640,420]", Point{640, 420}},
             {"-1.5,2e2", Point{-1.5, 200}},
             {"1,2,3", std::nullopt},
             {"640", std::nullopt},
             {"a,b", std::nullopt},
             {"(640,420", std::nullopt},
         }) {
        EXPECT_EQ(ActionCodec::parsePointString(c.text), c.want) << c.text;
    }

    // Negative coordinates are allowed, and the limit of 100000 either way is itself still
    // accepted. A value of 100001 is refused in the target cases below.
    EXPECT_EQ(ActionCodec::checkedPoint(-50, 20), ok(Target::point(-50, 20)));
    EXPECT_EQ(ActionCodec::checkedPoint(100000, -100000), ok(Target::point(100000, -100000)));
    // The refusal spells its numbers unlike fmt: a whole number keeps ".0", and NaN and infinity
    // are named, where fmt would give "0" and "?".
    EXPECT_EQ(ActionCodec::checkedPoint(0, kNaN), bad("x,y (0.0, nan) is off every screen. Use screenshot pixels."));
    EXPECT_EQ(ActionCodec::checkedPoint(1e20, -kInf),
              bad("x,y (1e+20, -inf) is off every screen. Use screenshot pixels."));
}

TEST(ActionCodecFields, TargetValues) {
    // The expected value is a whole parse, so each row fixes the exact wording of a refusal as
    // well as the fact of it.
    struct Case {
        const char* json;
        ActionCodec::TargetParse want;
    };
    // The kind of JSON value picks the route. A number must be an id; text is read as an id or a
    // pair of coordinates; a list is a pair, or a single item read on its own; an object is read
    // by its fields. "640,420000" is a readable pair, so it is refused for its range and not as a
    // bad id. Null and blank text mean that no target was given, which is not an error.
    for (const auto& c : std::vector<Case>{
             {"12", ok(el(12))},
             {"-0.0", ok(el(0))},
             {"12.5", bad("12.5" + kNotID + ".")},
             {"-1", bad("-1" + kNotID + ".")},
             {"1000000", bad("1000000" + kNotID + ".")},
             {"true", bad("1" + kNotID + ".")},
             {R"("[12]")", ok(el(12))},
             {R"("e12")", ok(el(12))},
             {R"(" #12 ")", ok(el(12))},
             {R"("640,420")", ok(pt(640, 420))},
             {R"("640,420000")", bad("x,y (640.0, 420000.0) is off every screen. Use screenshot pixels.")},
             {"[640,420]", ok(pt(640, 420))},
             {R"(["640","420"])", ok(pt(640, 420))},
             {"[12]", ok(el(12))},
             {"[1,2,3]", bad("a coordinate must be [x, y].")},
             {"[]", bad("a coordinate must be [x, y].")},
             {R"([1,"a"])", bad("a coordinate must be [x, y].")},
             {R"("Save button")", bad("\"Save button\"" + kNotID + R"(, or give "x" and "y".)")},
             {R"("")", none()},
             {R"(" \t")", none()},
             {"null", none()},
             {R"({"x":3,"y":4})", ok(pt(3, 4))},
             {R"({"id":"x"})", bad("\"x\"" + kNotID + R"(, or give "x" and "y".)")},
         }) {
        const auto got = ActionCodec::targetValue(Json::parse(c.json));
        EXPECT_EQ(got, c.want) << c.json << "\ngot " << show(got) << "\nwant " << show(c.want);
    }
    // Quoted back by its first 40 characters.
    const std::string longText(50, 'q');
    // The quote is a bare prefix: all 40 characters are kept and no ellipsis is added. clip with
    // the same limit would give 39 and an ellipsis.
    EXPECT_EQ(ActionCodec::targetValue(Json(longText)),
              bad("\"" + std::string(40, 'q') + "\"" + kNotID + R"(, or give "x" and "y".)"));
}

TEST(ActionCodecFields, Targets) {
    // skip names one field that the reader must leave alone, for verbs where that name means
    // something else. With "target" skipped, {"target":5} holds no target at all; without the skip
    // it is element 5.
    struct Case {
        const char* json;
        std::optional<std::string_view> skip;
        ActionCodec::TargetParse want;
    };
    // Blank values are not all treated alike. A blank "see" or "label" counts as absent, but a
    // blank "xy" or "target" is refused, since the field promised a place. One coordinate without
    // the other is refused too, so a half-given point never passes for no target.
    for (const auto& c : std::vector<Case>{
             {"{}", std::nullopt, none()},
             {R"({"x":100})", std::nullopt, bad("Give both x and y for a coordinate.")},
             {R"({"x":"100","y":"200"})", std::nullopt, ok(pt(100, 200))},
             {R"({"x":100,"y":100001})", std::nullopt,
              bad("x,y (100.0, 100001.0) is off every screen. Use screenshot pixels.")},
             {R"({"x":true,"y":1})", std::nullopt, bad("x and y must be numbers (screenshot pixels).")},
             {R"({"point":{"x":5,"y":6}})", std::nullopt, ok(pt(5, 6))},
             {R"({"at":7})", std::nullopt, ok(el(7))},
             {R"({"xy":""})", std::nullopt, bad("Give a valid coordinate pair.")},
             {R"({"see":"Save"})", std::nullopt,
              bad(R"("see" is not available here. Look, then give x,y from the picture.)")},
             {R"({"see":""})", std::nullopt, none()},
             {R"({"id":4,"see":"Save"})", std::nullopt, ok(el(4))},
             {R"({"label":"  Save  "})", std::nullopt, ok(Target::named("Save"))},
             {R"({"label":" \n "})", std::nullopt, none()},
             {R"({"label":["Save"]})", std::nullopt,
              bad(R"(label must be the element's visible text, e.g. "label":"Save".)")},
             {R"({"target":5})", "target", none()},
             {R"({"target":5})", std::nullopt, ok(el(5))},
             {R"({"target":""})", std::nullopt, bad("Give a valid element id, or omit the target.")},
             // The first element-id key decides; later ones are not read.
             {R"({"ref":"x","uid":3})", std::nullopt, bad("\"x\"" + kNotID + R"(, or give "x" and "y".)")},
             // An element id wins over loose coordinates, which win over a label.
             {R"({"x":1,"y":2,"node":8})", std::nullopt, ok(el(8))},
             {R"({"x":1,"y":2,"label":"Save"})", std::nullopt, ok(pt(1, 2))},
             // A bad place deep inside comes back as it is.
             {R"({"target":{"point":[1,2,3]}})", std::nullopt, bad("a coordinate must be [x, y].")},
         }) {
        const Json j = Json::parse(c.json);
        const auto got = ActionCodec::target(ActionCodec::Fields(j), c.skip);
        EXPECT_EQ(got, c.want) << c.json << "\ngot " << show(got) << "\nwant " << show(c.want);
    }
    // A label is cut to its first 200 characters with no ellipsis, so what remains is still a true
    // beginning of the given text.
    const Json longLabel = Json{{"label", std::string(250, 'L')}};
    EXPECT_EQ(ActionCodec::target(ActionCodec::Fields(longLabel)), ok(Target::named(std::string(200, 'L'))));
}

TEST(ActionCodecReaders, KeysWindowsAndMenuPaths) {
    using Combos = std::vector<std::string>;
    struct ComboCase {
        const char* json;
        Combos want;
    };
    // Modifiers come out in one fixed order, so "cmd+shift+4" becomes "shift+cmd+4" and equal
    // combos compare equal as text. "fn" is dropped and letters turn lowercase. A comma, a
    // semicolon, "then" or a space between keys starts a new combo. A list is joined into one
    // combo when its parts only make sense together, as "cmd" and "c" do, and otherwise stays a
    // sequence. A lone space or line break is a key itself, so it must not be trimmed away first.
    for (const auto& c : std::vector<ComboCase>{
             {R"("cmd+shift+4")", {"shift+cmd+4"}},
             {R"("⌘⇧4")", {"shift+cmd+4"}},
             {R"("fn+return")", {"return"}},
             {R"("fn+cmd+return")", {"cmd+return"}},
             {R"("cmd+c, cmd+v")", {"cmd+c", "cmd+v"}},
             {R"("cmd+a; ⌘C")", {"cmd+a", "cmd+c"}},
             {R"("cmd+a then cmd+c")", {"cmd+a", "cmd+c"}},
             {R"("tab tab")", {"tab", "tab"}},
             {R"(" ")", {"space"}},
             {R"("\n")", {"return"}},
             {R"("\r")", {"return"}},
             {R"(["cmd","c"])", {"cmd+c"}},
             {R"(["cmd+c","cmd+v"])", {"cmd+c", "cmd+v"}},
         }) {
        const auto got = ActionCodec::combos(Json::parse(c.json));
        // The result is either the list or an issue. The issue is read only while a failure is
        // being printed, when the list is absent.
        const auto* list = std::get_if<Combos>(&got);
        ASSERT_TRUE(list) << c.json << ": " << std::get<ParseIssue>(got).message;
        EXPECT_EQ(*list, c.want) << c.json;
    }

    struct WindowCase {
        const char* json;
        std::optional<std::int64_t> want;
    };
    // Windows count from 1, so 0 and "w0" are refused. A bare value must be whole: 2.5 is refused
    // here, although the reader that takes fields rounds.
    for (const auto& c : std::vector<WindowCase>{
             {"2", 2},
             {R"("2")", 2},
             {R"("w2")", 2},
             {R"("W2")", 2},
             {R"(" w2 ")", 2},
             {R"("+3")", 3},
             {"0", std::nullopt},
             {"2.5", std::nullopt},
             {"-1", std::nullopt},
             {R"("w")", std::nullopt},
             {R"("w0")", std::nullopt},
             {R"("two")", std::nullopt},
             {"true", std::nullopt},
             {"[2]", std::nullopt},
         }) {
        EXPECT_EQ(ActionCodec::windowNumber(Json::parse(c.json)), c.want) << c.json;
    }
    using Present = std::optional<std::optional<std::int64_t>>;
    // Present has two layers. The outer one is empty when no window field was given, the inner one
    // when a field was given but holds no usable number. The inner type is spelled out in the rows
    // because a plain nullopt would empty the outer layer instead.
    struct FieldsCase {
        const char* json;
        Present want;
    };
    // A number in a field is rounded before the range check: 2.6 becomes 3, while 0.4 becomes 0
    // and is refused as below 1.
    for (const auto& c : std::vector<FieldsCase>{
             {R"({"window":"w3"})", Present{3}},
             {R"({"window":"three"})", Present{std::optional<std::int64_t>{}}},
             {R"({})", Present{}},
             {R"({"id":2.6})", Present{3}},
             {R"({"number":2.4})", Present{2}},
             {R"({"w":0.4})", Present{std::optional<std::int64_t>{}}},
             {R"({"target":" 2 "})", Present{2}},
             // The first window key present decides.
             {R"({"window":"x","id":2})", Present{std::optional<std::int64_t>{}}},
         }) {
        const Json j = Json::parse(c.json);
        EXPECT_EQ(ActionCodec::windowNumber(ActionCodec::Fields(j)), c.want) << c.json;
    }

    using Path = std::vector<std::string>;
    // "->" has to be taken as one separator; splitting at ">" alone would leave "File-" as the
    // first name. Empty pieces from leading, trailing or doubled separators are dropped, so blank
    // text gives an empty path and not one empty name.
    for (const auto& [text, want] : std::vector<std::pair<std::string, Path>>{
             {"File > Save As…", {"File", "Save As…"}},
             {"File->Save As…", {"File", "Save As…"}},
             {"File → Export", {"File", "Export"}},
             {"View › Sort » Name", {"View", "Sort", "Name"}},
             {"> File >> Save >", {"File", "Save"}},
             {"View", {"View"}},
             {" \t", {}},
             {"", {}},
         }) {
        EXPECT_EQ(ActionCodec::splitMenuPath(text), want) << text;
    }
}
