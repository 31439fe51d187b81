/*
 * Covers a look at the screen: finding elements and windows in it, stripping what was read from
 * the picture, the option presets, and the JSON forms of its parts. The helpers build small looks
 * whose elements differ in id and in the seen flag, so a test can tell which ones survived. The
 * JSON tests start from a record that decodes, then drop or spoil one member at a time to show
 * which members may be absent and which must raise JsonDecodeError.
 */
#include "ToviTesting/Looks.h"
#include "ToviCore/Screen/Observation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ToviCore;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// The label follows from the id, and the frame is left to the shared test builder; its centre is
// expected at (5, 5) further down.
UIElementInfo element(std::int64_t id, bool seen) {
    return ToviTesting::element({.id = id,
                                 .role = "AXButton",
                                 .label = "b" + std::to_string(id),
                                 .depth = 1,
                                 .actions = {"AXPress"},
                                 .seen = seen});
}

Observation look(std::vector<UIElementInfo> elements) {
    Observation o = ToviTesting::look({.id = 4, .map = ScreenMap::identity(100, 100), .elements = std::move(elements)});
    // Focus, truncation and timings are set here so that the stripping test can see them carried
    // over rather than left at their defaults.
    o.focusedElementID = 2;
    o.elementsTruncated = true;
    o.timings = {{"ax", 12.5}};
    return o;
}

// Keeps the order of the elements, so comparing the result checks both which elements are left and
// their sequence.
std::vector<std::int64_t> ids(const Observation& o) {
    std::vector<std::int64_t> out;
    for (const auto& e : o.elements) out.push_back(e.id);
    return out;
}

}  // namespace

TEST(ObservationLookups, FirstMatchOrNothing) {
    Observation empty;
    EXPECT_EQ(empty.element(1), nullptr);
    // Two elements share id 2 and differ in seen; the lookup must give the earlier one, whose flag
    // is false.
    Observation o = look({element(1, false), element(2, false), element(2, true)});
    o.windows = {ScreenWindow{1, "Finder", "Home", 10, 77, Rect{}, true, false}};
    ASSERT_NE(o.element(2), nullptr);
    EXPECT_FALSE(o.element(2)->seen);
    EXPECT_EQ(o.element(9), nullptr);
    // Windows are found by their number, not by their place in the list: the sole window sits at
    // index 0 but has number 1.
    EXPECT_EQ(o.window(0), nullptr);
    ASSERT_NE(o.window(1), nullptr);
    EXPECT_EQ(o.window(1)->windowID, 77u);
    EXPECT_EQ(element(3, false).centre(), (Point{5, 5}));
}

TEST(ObservationWithoutSeen, DropsPictureReadItemsAndTags) {
    // With no seen element and no untagged copy, stripping leaves the elements and the picture as
    // they were.
    Observation plain = look({element(1, false), element(2, false)});
    plain.screenshot = Screenshot{"JPEG", 100, 100};
    Observation same = plain.withoutSeen();
    EXPECT_EQ(ids(same), ids(plain));
    EXPECT_EQ(same.screenshot, plain.screenshot);
    EXPECT_EQ(same.elementsTruncated, true);

    // Seen elements stand between and after the others, so cutting the list at the first seen one
    // would wrongly lose element 3.
    Observation mixed =
        look({element(1, false), element(2, false), element(1001, true), element(3, false), element(1002, true)});
    mixed.screenshot = Screenshot{"TAGGED", 100, 80};
    mixed.untaggedJPEG = "PLAIN";
    mixed.seenTruncated = true;
    // While an untagged copy is held, it is the plain picture, not the tagged screenshot.
    EXPECT_EQ(mixed.plainJPEG(), "PLAIN");
    Observation stripped = mixed.withoutSeen();
    EXPECT_EQ(ids(stripped), (std::vector<std::int64_t>{1, 2, 3}));
    // The untagged bytes take the tagged ones' place, while the size stays 100 by 80.
    EXPECT_EQ(stripped.screenshot, (Screenshot{"PLAIN", 100, 80}));
    // The screenshot itself is now the plain picture, so no second copy is kept, and plainJPEG()
    // below still finds it there.
    EXPECT_FALSE(stripped.untaggedJPEG);
    EXPECT_FALSE(stripped.seenTruncated);
    EXPECT_EQ(stripped.focusedElementID, 2);
    EXPECT_TRUE(stripped.elementsTruncated);
    EXPECT_EQ(stripped.timings, mixed.timings);
    EXPECT_EQ(stripped.plainJPEG(), "PLAIN");

    // An untagged copy without a screenshot has no size to go with it, so it is dropped instead of
    // being made into a screenshot.
    Observation noShot = look({element(1, false)});
    noShot.untaggedJPEG = "PLAIN";
    Observation dropped = noShot.withoutSeen();
    EXPECT_FALSE(dropped.untaggedJPEG);
    EXPECT_FALSE(dropped.screenshot);
    EXPECT_EQ(ids(dropped), (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(dropped.plainJPEG());
}

TEST(ObservationOptions, Presets) {
    const ObserveOptions& full = ObserveOptions::full();
    // The two draft members are not named in this list and so take their defaults; the checks
    // after it state what those are.
    EXPECT_EQ(full, (ObserveOptions{.screenshot = true,
                                    .elements = true,
                                    .maxEdge = 1280,
                                    .quality = 0.6,
                                    .maxElements = 220,
                                    .axBudgetMS = 350,
                                    .seen = false,
                                    .seenTags = true,
                                    .seenWait = true,
                                    .pictureOnly = false}));
    EXPECT_FALSE(full.verifyDrafts);
    EXPECT_TRUE(full.draftReadbackLabels.empty());
    // Differs from the full preset in one member: no screenshot is taken.
    EXPECT_EQ(ObserveOptions::elementsOnly(), (ObserveOptions{.screenshot = false,
                                                              .elements = true,
                                                              .maxEdge = 1280,
                                                              .quality = 0.6,
                                                              .maxElements = 220,
                                                              .axBudgetMS = 350,
                                                              .seen = false,
                                                              .seenTags = true,
                                                              .seenWait = true,
                                                              .pictureOnly = false}));
    // Relative to the options passed in, elements go off and pictureOnly goes on; the limits stay,
    // though no elements are read.
    EXPECT_EQ(ObserveOptions::picture(full), (ObserveOptions{.screenshot = true,
                                                             .elements = false,
                                                             .maxEdge = 1280,
                                                             .quality = 0.6,
                                                             .maxElements = 220,
                                                             .axBudgetMS = 350,
                                                             .seen = false,
                                                             .seenTags = true,
                                                             .seenWait = true,
                                                             .pictureOnly = true}));

    // Values here are chosen to differ from the full preset, so that a picture preset built from
    // fixed defaults instead of from its argument would be caught.
    ObserveOptions custom{.screenshot = false,
                          .elements = true,
                          .maxEdge = 640,
                          .quality = 0.3,
                          .maxElements = 50,
                          .axBudgetMS = 100,
                          .seen = true,
                          .seenTags = false,
                          .seenWait = false,
                          .pictureOnly = false};
    custom.verifyDrafts = true;
    custom.draftReadbackLabels = {"Note"};
    ObserveOptions picture = ObserveOptions::picture(custom);
    EXPECT_EQ(picture.maxEdge, 640);
    EXPECT_EQ(picture.quality, 0.3);
    // seen is forced off although custom has it on, while seenTags keeps custom's false.
    EXPECT_FALSE(picture.seen);
    EXPECT_FALSE(picture.seenTags);
    EXPECT_TRUE(picture.pictureOnly);
    EXPECT_TRUE(picture.verifyDrafts);
    EXPECT_EQ(picture.draftReadbackLabels, std::set<std::string>{"Note"});
}

TEST(ObservationJson, AppInfoOptionalBundle) {
    AppInfo app = AppInfo::fromJson(Json::parse(R"({"name":"Notes","pid":42})"));
    EXPECT_EQ(app, (AppInfo{"Notes", std::nullopt, 42}));
    // A missing bundle ID is left out of the JSON rather than written as null; reading accepts
    // both forms.
    EXPECT_EQ(JC::encode(app.toJson()), R"({"name":"Notes","pid":42})");
    EXPECT_EQ(AppInfo::fromJson(Json::parse(R"({"name":"Notes","pid":42,"bundleID":null})")).bundleID, std::nullopt);
    AppInfo full{"Safari", "com.apple.Safari", 7};
    EXPECT_EQ(AppInfo::fromJson(full.toJson()), full);
    // The pid 4294967296 is 2^32, one past what 32 bits can hold. It must be refused, since a
    // narrowing cast would turn it into 0.
    EXPECT_THROW(AppInfo::fromJson(Json::parse(R"({"name":"X","pid":4294967296})")), JsonDecodeError);
    EXPECT_THROW(AppInfo::fromJson(Json::parse(R"({"pid":1})")), JsonDecodeError);
}

TEST(ObservationJson, AppInfoCategoriesComeAndGoWithTheApp) {
    AppInfo term{.name = "XTerm", .bundleID = "debian-xterm", .pid = 9, .categories = {"System", "TerminalEmulator"}};
    // Keys come out in alphabetical order, whatever the order of the members, so the text is
    // stable enough to compare whole.
    EXPECT_EQ(JC::encode(term.toJson()),
              R"({"bundleID":"debian-xterm","categories":["System","TerminalEmulator"],"name":"XTerm","pid":9})");
    EXPECT_EQ(AppInfo::fromJson(term.toJson()), term);
    EXPECT_TRUE(term.hasCategory("TerminalEmulator"));
    EXPECT_FALSE(term.hasCategory("terminalemulator")) << "the entry's own word, as written";
    EXPECT_FALSE((AppInfo{"Safari", "com.apple.Safari", 7}).toJson().contains("categories")) << "none: left out";
    EXPECT_THROW(AppInfo::fromJson(Json::parse(R"({"name":"X","pid":1,"categories":[3]})")), JsonDecodeError);
}

TEST(ObservationJson, ElementAndWindowDefaultsAndRanges) {
    UIElementInfo e = element(5, true);
    EXPECT_EQ(UIElementInfo::fromJson(e.toJson()), e);
    // The element was made with seen true, so the false read back can come just from the default
    // for an absent key.
    Json noSeen = e.toJson();
    noSeen.erase("seen");
    EXPECT_FALSE(UIElementInfo::fromJson(noSeen).seen);
    Json noDepth = e.toJson();
    noDepth.erase("depth");
    EXPECT_THROW(UIElementInfo::fromJson(noDepth), JsonDecodeError);
    Json badActions = e.toJson();
    // The member is an array as required, but its entry is a number: the entries' types are
    // checked too.
    badActions["actions"] = Json::array({1});
    EXPECT_THROW(UIElementInfo::fromJson(badActions), JsonDecodeError);

    // The window ID 4000000000 is above 2147483647, the signed 32-bit maximum, and must survive
    // the round trip as an unsigned value.
    ScreenWindow w{2, "Mail", "Inbox", 300, 4000000000u, Rect{1, 2, 3, 4}, false, true};
    EXPECT_EQ(ScreenWindow::fromJson(w.toJson()), w);
    // Frame sides are doubles and keep their ".0", while the counts and IDs are written as
    // integers.
    EXPECT_EQ(
        JC::encode(w.toJson()),
        R"({"app":"Mail","floating":true,"frame":{"h":4.0,"w":3.0,"x":1.0,"y":2.0},"front":false,"number":2,"pid":300,"title":"Inbox","windowID":4000000000})");
    Json noFloating = w.toJson();
    noFloating.erase("floating");
    EXPECT_FALSE(ScreenWindow::fromJson(noFloating).floating);
    Json negative = w.toJson();
    // A negative ID must be refused, not wrapped round to a large unsigned number.
    negative["windowID"] = -1;
    EXPECT_THROW(ScreenWindow::fromJson(negative), JsonDecodeError);
    EXPECT_EQ(std::hash<ScreenWindow>{}(w), std::hash<ScreenWindow>{}(ScreenWindow::fromJson(w.toJson())));
}

// Runs one set of checks over three record types. To add a required member to a record, list its
// key here as well, or its absence goes untested.
TEST(ObservationJson, EveryRequiredKeyIsRequired) {
    struct Record {
        Json json;
        std::vector<const char*> required;
        const char* optionalFlag;  // absent or null reads as false
        std::function<void(const Json&)> decode;
        std::function<bool(const Json&)> flagOf;
    };
    // Both optional flags start out true, so a record that merely kept its old flag could not pass
    // for one that read null as false.
    const Record records[] = {
        {element(5, true).toJson(),
         {"id", "role", "label", "value", "frame", "enabled", "focused", "secure", "depth", "actions"},
         "seen",
         [](const Json& j) { UIElementInfo::fromJson(j); },
         [](const Json& j) { return UIElementInfo::fromJson(j).seen; }},
        {ScreenWindow{2, "Mail", "Inbox", 300, 7, Rect{1, 2, 3, 4}, true, true}.toJson(),
         {"number", "app", "title", "pid", "windowID", "frame", "front"},
         "floating",
         [](const Json& j) { ScreenWindow::fromJson(j); },
         [](const Json& j) { return ScreenWindow::fromJson(j).floating; }},
        {AppInfo{"Safari", "com.apple.Safari", 7}.toJson(),
         {"name", "pid"},
         nullptr,
         [](const Json& j) { AppInfo::fromJson(j); },
         nullptr},
    };
    for (const Record& r : records) {
        // The untouched record must decode first; otherwise the failures below could come from
        // something other than the changed key.
        EXPECT_NO_THROW(r.decode(r.json));
        for (const char* key : r.required) {
            // A fresh copy for each key, so that one member at a time is missing.
            Json missing = r.json;
            missing.erase(key);
            EXPECT_THROW(r.decode(missing), JsonDecodeError) << key;
            // For a required member null is as bad as absence, unlike for the optional flag below.
            Json null = r.json;
            null[key] = nullptr;
            EXPECT_THROW(r.decode(null), JsonDecodeError) << key;
        }
        // AppInfo has no such flag and its flagOf is empty; calling an empty std::function would
        // throw.
        if (!r.optionalFlag) continue;
        Json null = r.json;
        null[r.optionalFlag] = nullptr;
        EXPECT_FALSE(r.flagOf(null)) << r.optionalFlag;
        Json wrong = r.json;
        // A string is not taken for a boolean: the flag may be absent or null, but a wrong type is
        // still an error.
        wrong[r.optionalFlag] = "yes";
        EXPECT_THROW(r.decode(wrong), JsonDecodeError) << r.optionalFlag;
    }
}
