/*
 * Builds, as strings, the description and the JSON schemas of a tool that takes a batch of actions
 * on a Mac. There are two separate schemas: makeParameters describes an action as one flat object
 * of mostly optional fields, while makeReplySchema offers the strict per-form objects of
 * actionShapes under anyOf. JSON is pasted together from fragments and never parsed here, so each
 * fragment must already be valid. The plain description, parameters and spec are built on first
 * use and kept; the planAhead versions and the reply schema are built anew on each call. Prose,
 * flat schema and strict shapes are written by hand, so a changed action has to be changed in each
 * that offers it.
 */
#include "ToviAgent/Prompt/ComputerTool.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAgent/Prompt/PromptVocabulary.h"
#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent::ComputerTool {

namespace {

using PromptVocabulary::joined;

// Puts the batch rules first and then one line per action. The verbs of app, window and system are
// spliced in from their enums, so these lines follow the enums without an edit here.
std::string buildDescription() {
    std::string text =
        "Act on the Mac. Pass {\"actions\":[...]}, run in order; the batch stops at the first failure. The result "
        "gives each action's outcome, then the screen after it settled. Batch only actions that cannot change each "
        "other's targets, or a known sequence such as "
        "[{\"do\":\"key\",\"keys\":\"cmd+l\"},{\"do\":\"type\",\"text\":\"nytimes.com\",\"submit\":true}]. End with "
        "done when confident the batch completes the request: the task ends and its text is shown. A failed "
        "action's message says what to try.\n";
    // In a raw string the "\n" in the type line stays a backslash and an n, which is what the
    // reader should see. The line breaks are the literal's own, and the last one lets the "app:"
    // line start on a fresh line.
    text += R"T(Actions ("do": fields):
click: id or x,y; button left|right|middle; count 1-3; modifiers ["cmd",...]
hover: id or x,y
type: text ("\n" for new lines); id of the field (else the focused one); replace: true to change the contents; submit: true presses Return after
key: keys like "cmd+l", "return", "shift+tab"; times
scroll: dy notches (+ down), dx; id or x,y
drag: from {"id":3} or {"x":..,"y":..}; to (same); or shape circle, centre, radius (ellipse rx, ry; rectangle from, to)
stroke: points (2-32, like from), pressed through in order; modifiers
hold: keys, or id or x,y; ms held down (up to 5000)
set_value: id, value (fields, sliders, checkboxes)
menu: path ["File","Save As…"]; app
open: target (app, URL or path); brings it to the front
)T";
    text += "app: verb " + joined<ToviCore::AppVerb>("|") + "; name\n";
    text += "window: verb " + joined<ToviCore::WindowVerb>("|") + "\n";
    text +=
        "switch_window: window (the number from the Windows line: 2 for w2); brings that window and its app to "
        "the front\n";
    text += "system: verb " + joined<ToviCore::SystemVerb>("|") + "; value (set_volume: 0-100)\n";
    // Only this last part passes through named, because it carries the @NAME@ mark; a mark written
    // into the text above would not be handled.
    text += ToviCore::AssistantName::named(R"T(read: id or x,y (or the window); returns text
shell: command (zsh). applescript: source. Only for what the interface cannot do; they often need the person's yes, and a declined one must not be retried another way.
wait: ms. Rarely needed: only while something visibly loads, never after open, click, key or type.
say: text (shown now; task goes on)
ask: question; last action; alone, only when two readings of the request would do different things
remember: note (kept for later tasks)
camera: a picture from the Mac's camera, for what the person holds up or shows
capture: id, or left,top,width,height (a rectangle by its top left corner, not a centre), or nothing for the front window; saves a picture of it and copies it, to paste with cmd+v
record: seconds (1-60), then the same as capture; saves a screen recording and copies it, to paste with cmd+v
rule: when snap, request (what to do each time, in the person's words, one line; "" removes it)
write: text, full new text of the file just read; @NAME@ writes its file. Only in the reply after the read
done: text (what was done, at most ten words; last action only))T");
    return text;
}

using Property = std::pair<std::string, std::string>;
using Properties = std::vector<Property>;

// Adds the quotes and escapes nothing, so s must hold no quote, backslash or control character.
// Field names, verbs and enum words meet that.
std::string jsonString(std::string_view s) { return "\"" + std::string(s) + "\""; }

// choice({"cmd", "fn"}) gives {"type":"string","enum":["cmd","fn"]}. With a single value it works
// as a constant, which is how shape ties an object to one verb.
std::string choice(std::initializer_list<std::string_view> values) {
    std::string out = "{\"type\":\"string\",\"enum\":[";
    bool first = true;
    for (auto v : values) {
        if (!first) out += ",";
        first = false;
        out += jsonString(v);
    }
    return out + "]}";
}

// The same schema as choice, with the values taken from an enum. A null skip leaves every value
// in; otherwise the value it points to is left out.
template <class E>
std::string choiceOf(const E* skip = nullptr) {
    return "{\"type\":\"string\",\"enum\":[" + joined<E>(",", "\"", skip) + "]}";
}

// required is a count, not a list: the first that many properties are mandatory, so callers must
// put mandatory fields in front. A count beyond the list is cut to its size. Fields not listed are
// refused, which is why each combination of fields needs an object of its own.
std::string object(const Properties& properties, std::size_t required) {
    std::string out = "{\"type\":\"object\",\"properties\":{";
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i) out += ",";
        out += jsonString(properties[i].first) + ":" + properties[i].second;
    }
    out += "},\"required\":[";
    for (std::size_t i = 0; i < required && i < properties.size(); ++i) {
        if (i) out += ",";
        out += jsonString(properties[i].first);
    }
    return out + "],\"additionalProperties\":false}";
}

// Puts "do" in front and counts it in, so callers give the number without it: "scroll" with dy,
// id, dx and 1 requires "do" and dy.
std::string shape(std::string_view verb, const Properties& properties, std::size_t required) {
    Properties all{{"do", choice({verb})}};
    all.insert(all.end(), properties.begin(), properties.end());
    return object(all, required + 1);
}

// Takes finished schemas, at least one, since JSON Schema does not allow an empty anyOf.
std::string any(const std::vector<std::string>& schemas) {
    std::string out = "{\"anyOf\":[";
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        if (i) out += ",";
        out += schemas[i];
    }
    return out + "]}";
}

// Keeps the order, left before right. Optional fields therefore belong on the right, or the count
// given to object would make the wrong ones mandatory.
Properties operator+(Properties a, const Properties& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Whole schema fragments, used as property values as they are; passing one through jsonString
// would turn it into a broken string.
const std::string INT = R"J({"type":"integer"})J";
const std::string NUM = R"J({"type":"number"})J";
const std::string STR = R"J({"type":"string"})J";
const std::string BOOL = R"J({"type":"boolean"})J";

// Returns one strict object per form of an action, so a verb appears as often as it has different
// sets of mandatory fields. The list is first built in full, and without sight the forms that
// depend on seeing are struck out at the end.
std::vector<std::string> actionShapes(bool sight, bool planAhead) {
    const std::string BUTTON = choice({"left", "right", "middle"});
    // A single click is sent by leaving count out, so 1 is not offered here.
    const std::string COUNT = R"J({"type":"integer","enum":[2,3]})J";
    const std::string MODS =
        "{\"type\":\"array\",\"items\":" + choice({"cmd", "shift", "option", "control", "fn"}) + "}";
    // Appended after a form's own fields and outside its count, so these three stay optional.
    const Properties EXTRAS{{"button", BUTTON}, {"count", COUNT}, {"modifiers", MODS}};
    const std::string GRIDNUM = R"J({"type":"integer","minimum":1,"maximum":100})J";
    const std::string CELL = R"J({"type":"string","maxLength":6})J";
    const std::string TIMES = R"J({"type":"integer","minimum":1,"maximum":50})J";
    const std::string SECS = R"J({"type":"number","minimum":1,"maximum":60})J";
    const std::string RECSECS = R"J({"type":"integer","minimum":1,"maximum":60})J";
    const std::string WATCHSECS = R"J({"type":"number","minimum":0.5,"maximum":12})J";
    const std::string FRAMES = R"J({"type":"integer","minimum":2,"maximum":16})J";
    const std::string MS = R"J({"type":"integer","minimum":1,"maximum":5000})J";
    const std::string RADIUS = R"J({"type":"number","minimum":3,"maximum":5000})J";
    // The type form below requires id, so null is the way to name no element and write to the
    // focused field.
    const std::string NULLID = R"J({"type":["integer","null"]})J";
    const std::string PATH = R"J({"type":"array","items":{"type":"string"}})J";
    const std::string WIN1 = R"J({"type":"integer","minimum":1})J";
    const std::string REQUEST = R"J({"type":"string","maxLength":120})J";
    const Properties SEEGRID{{"see", STR}, {"column", GRIDNUM}, {"row", GRIDNUM}};
    const Properties SEECELL{{"see", STR}, {"cell", CELL}};

    const std::string O_ID = object({{"id", INT}}, 1);
    const std::string O_XY = object({{"x", NUM}, {"y", NUM}}, 2);
    const std::string O_IDAT = object({{"id", INT}, {"at", choice({"top", "bottom", "left", "right", "centre"})}}, 2);
    const std::string O_COLROW = object({{"col", INT}, {"row", INT}}, 2);
    const std::string O_WINDOW = object({{"window", INT}}, 1);
    const std::string O_SEE = object({{"see", STR}}, 1);
    const std::string O_SEEGRID = object(SEEGRID, 3);
    const std::string O_SEECELL = object(SEECELL, 2);
    // Stays empty without sight, and has to: the filter at the end searches the whole text of a
    // shape, so a nested "see" inside from or to would take the entire drag action away.
    std::vector<std::string> sighted;
    if (sight) sighted = {O_SEEGRID, O_SEECELL, O_SEE};
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& middle,
                   std::initializer_list<std::string> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail);
        return head;
    };
    // With sight, from has six alternatives and to has seven; without it they have three and four.
    const std::string FROM = any(with({O_IDAT, O_ID}, sighted, {O_XY}));
    const std::string TO = any(with({O_COLROW, O_ID}, sighted, {O_WINDOW, O_XY}));
    // Points are given by id or by x and y only, even with sight.
    const std::string POINTS =
        "{\"type\":\"array\",\"minItems\":2,\"maxItems\":32,\"items\":{\"anyOf\":[" + O_ID + "," + O_XY + "]}}";
    const std::string SPOT = sight ? any({O_SEE, O_XY}) : O_XY;

    std::vector<std::string> shapes;
    // n leaves out "do", which shape adds to the count.
    auto add = [&](std::string_view verb, const Properties& p, std::size_t n) { shapes.push_back(shape(verb, p, n)); };
    add("click", Properties{{"id", INT}} + EXTRAS, 1);
    add("click", SEEGRID + EXTRAS, 3);
    add("click", SEECELL + EXTRAS, 2);
    add("click", Properties{{"see", STR}} + EXTRAS, 1);
    // see and each are mandatory, which sets this form apart from the click above it; it takes no
    // button, count or modifiers.
    add("click", {{"see", STR}, {"each", BOOL}, {"times", TIMES}, {"seconds", SECS}, {"where", STR}, {"again", BOOL}},
        2);
    add("click", Properties{{"x", NUM}, {"y", NUM}} + EXTRAS, 2);
    add("type", {{"id", NULLID}, {"text", STR}, {"replace", BOOL}}, 3);
    add("key", {{"keys", STR}, {"times", INT}}, 1);
    // A second key form rather than an optional field on the first: it goes when there is no
    // sight, and the plain one must remain.
    add("key", {{"keys", STR}, {"when", STR}, {"times", TIMES}, {"seconds", SECS}, {"again", BOOL}}, 2);
    // see is optional here, yet its mere presence among the properties removes watch altogether
    // when there is no sight.
    add("watch", {{"seconds", WATCHSECS}, {"see", STR}, {"frames", FRAMES}}, 1);
    add("scroll", {{"dy", INT}, {"id", INT}, {"dx", INT}}, 1);
    add("hover", {{"id", INT}}, 1);
    add("hover", SEEGRID, 3);
    add("hover", SEECELL, 2);
    add("hover", {{"see", STR}}, 1);
    add("hover", {{"x", NUM}, {"y", NUM}}, 2);
    add("drag", {{"from", FROM}, {"to", TO}}, 2);
    add("drag", {{"shape", choice({"circle"})}, {"centre", SPOT}, {"radius", RADIUS}}, 3);
    add("drag", {{"shape", choice({"ellipse"})}, {"centre", SPOT}, {"rx", RADIUS}, {"ry", RADIUS}}, 4);
    add("drag", {{"shape", choice({"rectangle"})}, {"from", SPOT}, {"to", SPOT}}, 3);
    add("stroke", {{"points", POINTS}}, 1);
    add("hold", {{"keys", STR}, {"ms", MS}}, 2);
    add("hold", {{"id", INT}, {"ms", MS}}, 2);
    add("hold", {{"x", NUM}, {"y", NUM}, {"ms", MS}}, 3);
    // ms lands behind see, column and row, so a count of 4 makes all of them mandatory.
    add("hold", SEEGRID + Properties{{"ms", MS}}, 4);
    add("hold", {{"see", STR}, {"ms", MS}}, 2);
    add("set_value", {{"id", INT}, {"value", STR}}, 2);
    add("menu", {{"path", PATH}, {"app", STR}}, 1);
    add("open", {{"target", STR}}, 1);
    add("app", {{"verb", choiceOf<ToviCore::AppVerb>()}, {"name", STR}}, 2);
    add("window", {{"verb", choiceOf<ToviCore::WindowVerb>()}}, 1);
    add("switch_window", {{"window", WIN1}}, 1);
    const auto setVolume = ToviCore::SystemVerb::setVolume;
    // set_volume is left out here and gets the next shape, where value is mandatory. Left in, it
    // would be accepted without a volume.
    add("system", {{"verb", choiceOf<ToviCore::SystemVerb>(&setVolume)}}, 1);
    add("system", {{"verb", choice({ToviCore::rawValue(setVolume)})}, {"value", STR}}, 2);
    // Nothing but "do" is required; without an id the window is read.
    add("read", {{"id", INT}}, 0);
    add("look", {}, 0);
    // Asking for a grid makes columns and rows possible but not mandatory. Without sight this form
    // and the next one go, and only the bare look stays.
    add("look", {{"grid", STR}, {"columns", GRIDNUM}, {"rows", GRIDNUM}}, 1);
    add("look", {{"see", STR}}, 1);
    add("shell", {{"command", STR}}, 1);
    add("applescript", {{"source", STR}}, 1);
    add("wait", {{"ms", INT}}, 1);
    add("remember", {{"note", STR}}, 1);
    add("camera", {}, 0);
    // A capture area by element, by rectangle (only where pictures are shown), or the front window.
    auto areaShapes = [&](std::string_view verb, const Properties& lead) {
        add(verb, lead + Properties{{"id", INT}}, lead.size() + 1);
        if (sight)
            add(verb, lead + Properties{{"left", NUM}, {"top", NUM}, {"width", NUM}, {"height", NUM}}, lead.size() + 4);
        add(verb, lead, lead.size());
    };
    areaShapes("capture", {});
    areaShapes("record", {{"seconds", RECSECS}});
    add("rule", {{"when", choice({"snap"})}, {"request", REQUEST}}, 2);
    add("write", {{"text", STR}}, 1);
    if (planAhead) {
        // The label forms take the place of id for elements not yet on screen. They hold none of
        // the keys the filter below looks for, so they remain without sight.
        add("click", Properties{{"label", STR}} + EXTRAS, 1);
        add("type", {{"label", STR}, {"text", STR}, {"replace", BOOL}}, 2);
        add("hover", {{"label", STR}}, 1);
    }
    if (!sight) {
        // The rule action has a "when" of its own that has nothing to do with watching the screen,
        // so it must survive the filter. This text matches only as long as shape also writes "do"
        // through choice.
        const std::string ruleDo = "\"do\":" + choice({"rule"});
        // Searches the finished JSON. The quotes and the colon make it find keys and not values,
        // at any depth, so one such key removes the whole shape, even where it is optional.
        std::erase_if(shapes, [&](const std::string& s) {
            bool seeOrGrid = s.find("\"see\":") != std::string::npos || s.find("\"grid\":") != std::string::npos;
            bool when = s.find("\"when\":") != std::string::npos && s.find(ruleDo) == std::string::npos;
            return seeOrGrid || when;
        });
    }
    return shapes;
}

}  // namespace

// Built on the first call; the reference stays valid for the rest of the program.
const std::string& description() {
    static const std::string text = buildDescription();
    return text;
}

// The rules for label, kept apart from the description because they apply only when planning
// ahead. The name is put in once, on the first call.
const std::string& labelParagraph() {
    static const std::string text = ToviCore::AssistantName::named(
        "label: instead of id, for an element an earlier action of this batch makes appear (a menu item, a "
        "dialog's button), exactly as it will read. @NAME@ looks again before that action and stops the batch "
        "if no single element has that label. After such an action every later action of the batch must use "
        "label, not id or x/y. When you know the screens a request goes through, put the whole sequence in one "
        "batch. A batch whose label step comes after an action that changed the screen does not end at its done: "
        "you are shown the screen it led to, then answer once it shows the request is done.");
    return text;
}

// One item object serves every action, with "do" as its only mandatory field, so which fields
// belong to which action is left to the description. planAhead adds label directly after id.
std::string makeParameters(bool planAhead) {
    // Requires nothing, so the same object fits an id as well as x and y.
    const std::string point =
        R"J({"type":"object","properties":{"id":{"type":"integer"},"x":{"type":"number"},"y":{"type":"number"}}})J";
    std::vector<Property> props;
    // Written by hand and not the same set as in actionShapes: say, ask and done are only here,
    // watch and look only there.
    props.push_back({"do",
                     "{\"type\":\"string\",\"enum\":[\"click\",\"hover\",\"type\",\"key\",\"scroll\",\"drag\","
                     "\"stroke\",\"hold\",\"set_value\",\"menu\",\"open\",\"app\",\"window\",\"switch_window\","
                     "\"system\",\"read\",\"shell\",\"applescript\",\"wait\",\"say\",\"ask\",\"remember\","
                     "\"camera\",\"capture\",\"record\",\"rule\",\"write\",\"done\"]}"});
    props.push_back({"id", R"J({"type":"integer","description":"element id from the list"})J"});
    if (planAhead)
        props.push_back(
            {"label",
             R"J({"type":"string","description":"instead of id: the visible label of an element an earlier action of this batch makes appear"})J"});
    // A key can stand only once in an object, so a field shared by several actions has one entry
    // for all of them, as ms for wait and hold. The doubled backslash in the text entry is JSON's
    // escape: once parsed, the reader sees \n written out and not a line break.
    Properties rest{
        {"x", R"J({"type":"number","description":"screenshot pixels"})J"},
        {"y", NUM},
        {"button", R"J({"type":"string","enum":["left","right","middle"]})J"},
        {"count", R"J({"type":"integer","minimum":1,"maximum":3})J"},
        {"modifiers", R"J({"type":"array","items":{"type":"string","enum":["cmd","shift","option","control","fn"]}})J"},
        {"text",
         R"J({"type":"string","description":"to type (\\n for a new line), to say, or for done the sentence to show"})J"},
        {"replace", R"J({"type":"boolean","description":"replace the field's contents"})J"},
        {"submit", R"J({"type":"boolean","description":"press Return after typing"})J"},
        {"keys",
         R"J({"type":"string","description":"cmd, shift, option, control joined by + to one key: a character, return (the Return/Enter key), escape, tab, space, delete, forwarddelete, up, down, left, right, home, end, pageup, pagedown, f1-f20"})J"},
        {"times", R"J({"type":"integer","minimum":1,"maximum":100})J"},
        {"dx", INT},
        {"dy", R"J({"type":"integer","description":"notches, positive scrolls down"})J"},
        {"from", point},
        {"to", point},
        {"points", "{\"type\":\"array\",\"items\":" + point + "}"},
        {"shape", R"J({"type":"string","enum":["circle","ellipse","rectangle"]})J"},
        {"centre", R"J({"type":"object"})J"},
        {"radius", NUM},
        {"value", R"J({"type":"string","description":"for set_value; for system set_volume 0-100"})J"},
        {"path", R"J({"type":"array","items":{"type":"string"}})J"},
        {"app", STR},
        {"target", R"J({"type":"string","description":"app name, URL or path for open"})J"},
        {"verb", STR},
        {"name", STR},
        {"window",
         R"J({"type":"integer","description":"switch_window: the number from the Windows line (2 for w2)"})J"},
        {"command", STR},
        {"source", STR},
        {"ms", R"J({"type":"integer","description":"wait or hold"})J"},
        {"question", STR},
        {"note", STR},
        {"left", R"J({"type":"number","description":"capture/record: the rectangle's top left corner"})J"},
        {"top", NUM},
        {"width", NUM},
        {"height", NUM},
        {"seconds", R"J({"type":"integer","minimum":1,"maximum":60})J"},
        {"when", R"J({"type":"string","enum":["snap"]})J"},
        {"request", R"J({"type":"string","maxLength":120})J"},
    };
    props.insert(props.end(), rest.begin(), rest.end());
    // Assembled here and not by object, which would close the item to fields that are not listed.
    std::string item = "{\"type\":\"object\",\"properties\":{";
    for (std::size_t i = 0; i < props.size(); ++i) {
        if (i) item += ",";
        item += jsonString(props[i].first) + ":" + props[i].second;
    }
    item += "},\"required\":[\"do\"]}";
    // A batch holds 1 to 16 actions. The reply schema has the same upper limit but no lower one.
    return "{\"type\":\"object\",\"properties\":{\"actions\":{\"type\":\"array\",\"minItems\":1,\"maxItems\":16,"
           "\"items\":" +
           item + "}},\"required\":[\"actions\"]}";
}

// All four fields of a reply are mandatory, so one with nothing to say is still sent, for instance
// an empty actions array. note is held to 60 characters.
std::string makeReplySchema(bool sight, bool planAhead) {
    auto shapes = actionShapes(sight, planAhead);
    std::string out =
        "{\"type\":\"object\",\"properties\":{\"note\":{\"type\":\"string\",\"maxLength\":60},"
        "\"actions\":{\"type\":\"array\",\"maxItems\":16,\"items\":{\"anyOf\":[";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (i) out += ",";
        out += shapes[i];
    }
    // The three closing marks end the anyOf list, the items object and the actions object, in that
    // order, which puts "next" beside "actions".
    out += "]}},\"next\":" + choiceOf<ToviCore::ReplyNext>() +
           ",\"reply\":{\"type\":\"string\"}},\"required\":[\"note\",\"actions\",\"next\",\"reply\"],"
           "\"additionalProperties\":false}";
    return out;
}

const std::string& parameters() {
    static const std::string text = makeParameters(false);
    return text;
}

// The initialiser calls description() and parameters(), so both texts are ready whichever function
// is used first.
const ToviCore::ToolSpec& spec() {
    static const ToviCore::ToolSpec value{name, description(), parameters()};
    return value;
}

// The label rules and the label field are switched on together, so the text never speaks of a
// field the schema lacks. The description ends without a line break, hence the one added between
// the two. Without planAhead the result is a copy of the kept spec.
ToviCore::ToolSpec spec(bool planAhead) {
    if (!planAhead) return spec();
    return ToviCore::ToolSpec{name, description() + "\n" + labelParagraph(), makeParameters(true)};
}

}  // namespace ToviAgent::ComputerTool
