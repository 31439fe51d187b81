/*
 * Checks the desktop layer's plain values with no harness staged: each test builds a value through
 * a constructor or factory, reads or converts it, and compares the result with literals or with
 * the value it started from. The tables of cases run one row at a time through the same calls. The
 * one piece of state the tests share is the installed desktop, which ScopedDesktop swaps for the
 * length of a scope, so those tests depend on its objects being destroyed in reverse order.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviPlatform {
namespace {

TEST(DesktopInstall, EmptyDesktopRefusesEveryFacilityByName) {
    // Installing null still leaves desktop() callable: it answers with a desktop named "none", and
    // it is the facility getters that throw.
    ScopedDesktop none(nullptr);
    EXPECT_EQ(desktop().backendName, "none");
    EXPECT_FALSE(desktop().hasAccessibility());
    // Caught by hand because the message is checked as well as the type; the text has to name the
    // facility that was asked for.
    try {
        (void)desktop().accessibility();
        FAIL() << "no accessibility facility was installed";
    } catch (const DesktopUnavailable& e) {
        EXPECT_STREQ(e.what(), "accessibility is not available here");
    }
    EXPECT_THROW((void)desktop().screenCapture(), DesktopUnavailable);
    EXPECT_THROW((void)desktop().networkPath(), DesktopUnavailable);
    EXPECT_THROW((void)desktop().wakeEvents(), DesktopUnavailable);
}

TEST(NetworkPathValues, RawValuesReadBackAndUnknownWordsAreNone) {
    for (auto status : {NetworkPathStatus::satisfied, NetworkPathStatus::unsatisfied})
        EXPECT_EQ(networkPathStatusFromRaw(rawValue(status)), status);
    for (auto kind : {NetworkInterfaceKind::wifi, NetworkInterfaceKind::cellular, NetworkInterfaceKind::wiredEthernet,
                      NetworkInterfaceKind::loopback, NetworkInterfaceKind::other})
        EXPECT_EQ(networkInterfaceKindFromRaw(rawValue(kind)), kind);
    // The round trip above would still pass if both directions changed their spelling together, so
    // one word is pinned literally.
    EXPECT_EQ(rawValue(NetworkInterfaceKind::wiredEthernet), "wiredEthernet");
    EXPECT_EQ(networkPathStatusFromRaw("requiresConnection"), std::nullopt);
    // Matching is case-sensitive, and an unknown word gives nullopt instead of falling back to the
    // kind "other".
    EXPECT_EQ(networkInterfaceKindFromRaw("Wifi"), std::nullopt);
}

TEST(AppWindowValues, RolesReadBackAndUnknownWordsAreNone) {
    for (auto role : {AppWindowRole::other, AppWindowRole::bar, AppWindowRole::readingCard})
        EXPECT_EQ(appWindowRoleFromRaw(rawValue(role)), role);
    EXPECT_EQ(rawValue(AppWindowRole::readingCard), "readingCard");
    EXPECT_EQ(appWindowRoleFromRaw("Bar"), std::nullopt);
    EXPECT_EQ(appWindowRoleFromRaw(""), std::nullopt);
}

TEST(DesktopInstall, ScopedInstallsNestAndRestore) {
    auto outer = std::make_shared<const Desktop>(Desktop{.backendName = "outer"});
    auto inner = std::make_shared<const Desktop>(Desktop{.backendName = "inner"});
    ScopedDesktop a(outer);
    {
        // Lives only to the end of this block; its destructor must bring back outer, not the
        // desktop that was there before the test.
        ScopedDesktop b(inner);
        EXPECT_EQ(desktop().backendName, "inner");
        // Compares shared pointers, so the very object installed has to come back, not an equal
        // copy.
        EXPECT_EQ(currentDesktop(), inner);
    }
    EXPECT_EQ(desktop().backendName, "outer");
}

TEST(EventValues, FieldsReadAcrossIntegerAndRealAndSourceMarksUserData) {
    EventSource source{.stateID = -1, .userData = 0x546F7669};
    Event e = makeMouseEvent(&source, EventType::leftMouseDown, {10.5, 20}, MouseButton::left);
    // Pressure is written as a real and read below as the integer 1; click state goes the other
    // way, from the integer 2 to 2.0.
    e.setDoubleField(EventField::mouseEventPressure, 1.0);
    e.setIntegerField(EventField::mouseEventClickState, 2);
    EXPECT_EQ(e.userData(), 0x546F7669);
    EXPECT_EQ(e.integerField(EventField::mouseEventPressure), 1);
    EXPECT_DOUBLE_EQ(e.doubleField(EventField::mouseEventClickState), 2.0);
    // The test never sets this field, and it reads as zero instead of failing.
    EXPECT_EQ(e.integerField(EventField::mouseEventWindowUnderMousePointer), 0);
    EXPECT_TRUE(e.isMouse());

    Event key = makeKeyboardEvent(nullptr, 0, true);
    // The UTF-8 text is held as UTF-16 units, 1 + 1 + 2 here, and unicodeText must join the
    // surrogate pair again to return the same bytes.
    setUnicodeString(key, "e\u0301🙂");
    EXPECT_EQ(key.unicode.size(), 4u);  // e, combining acute, a surrogate pair
    EXPECT_EQ(key.unicodeText(), "e\u0301🙂");
    // With no source given, the user data is zero.
    EXPECT_EQ(key.userData(), 0);
}

TEST(EventValues, MediaKeyEventCarriesSubtypeAndData) {
    Event e = makeSystemDefinedEvent({0, 0}, 0xA00, 8, (0 << 16) | 0xA00, -1);
    // Asserted, not merely expected, because the next lines dereference it.
    ASSERT_TRUE(e.systemDefined);
    EXPECT_EQ(e.systemDefined->subtype, 8);
    EXPECT_EQ(e.systemDefined->data1, 0xA00);
    EXPECT_EQ(e.type, 14u);
}

// A line event carries lines and their points; a pixel event points and
// the lines they make, continuous. Axes beyond the wheel count stay empty.
TEST(EventValues, ScrollWheelEventsFillTheFieldsOfTheirUnit) {
    struct Case {
        ScrollUnit unit;
        std::uint32_t wheels;
        std::int32_t vertical, horizontal;
        std::int64_t continuous, lines1, lines2, points1, points2;
        double fixed1, fixed2;
    };
    // A line counts as ten points: -3 lines give -30 points and a fixed delta of -3.0. Pixels go
    // the other way for the fixed delta only: -45 points give -4.5, while the whole-line fields
    // stay 0. In the one-wheel rows the horizontal amounts 7 and 9 are dropped.
    const Case cases[] = {
        {ScrollUnit::line, 2, -3, 2, 0, -3, 2, -30, 20, -3.0, 2.0},
        {ScrollUnit::line, 1, 5, 7, 0, 5, 0, 50, 0, 5.0, 0.0},
        {ScrollUnit::pixel, 2, -45, 12, 1, 0, 0, -45, 12, -4.5, 1.2},
        {ScrollUnit::pixel, 1, 8, 9, 1, 0, 0, 8, 0, 0.8, 0.0},
    };
    EventSource source{.stateID = -1, .userData = 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.unit == ScrollUnit::line ? "lines " : "pixels ") << c.vertical);
        const Event e = makeScrollWheelEvent(&source, c.unit, c.wheels, c.vertical, c.horizontal);
        EXPECT_EQ(e.type, EventType::scrollWheel);
        EXPECT_EQ(e.userData(), 7);
        EXPECT_EQ(e.integerField(EventField::scrollWheelEventIsContinuous), c.continuous);
        EXPECT_EQ(e.integerField(EventField::scrollWheelEventDeltaAxis1), c.lines1);
        EXPECT_EQ(e.integerField(EventField::scrollWheelEventDeltaAxis2), c.lines2);
        EXPECT_EQ(e.integerField(EventField::scrollWheelEventPointDeltaAxis1), c.points1);
        EXPECT_EQ(e.integerField(EventField::scrollWheelEventPointDeltaAxis2), c.points2);
        EXPECT_DOUBLE_EQ(e.doubleField(EventField::scrollWheelEventFixedPtDeltaAxis1), c.fixed1);
        EXPECT_DOUBLE_EQ(e.doubleField(EventField::scrollWheelEventFixedPtDeltaAxis2), c.fixed2);
    }
}

TEST(WindowValues, BoundsDictionaryRoundTripsAndMissingEntriesCountAsZero) {
    Rect r = makeRect(-1440, 30, 800, 600.5);
    EXPECT_EQ(rectFromBoundsDictionary(PlistValue(boundsDictionary(r))), r);
    PlistDict partial;
    partial.emplace("X", 5);
    partial.emplace("Height", 7.5);
    // Y and Width are absent and become 0; an integer and a real entry are both accepted.
    EXPECT_EQ(rectFromBoundsDictionary(PlistValue(partial)), makeRect(5, 0, 0, 7.5));
    // A value that is not a dictionary gives no rectangle at all, unlike a dictionary with gaps.
    EXPECT_FALSE(rectFromBoundsDictionary(PlistValue("not a dictionary")));
}

TEST(PropertyListValues, JsonRoundTripKeepsKindsAndNamesBadPlaces) {
    // One entry of each kind, so the comparison fails if a kind is lost on the way, such as data
    // or a date coming back as a string.
    PlistDict tile;
    tile.emplace("file-label", "Mail");
    tile.emplace("count", 3);
    tile.emplace("ratio", 0.5);
    tile.emplace("on", true);
    tile.emplace("blob", PlistData{"\x01\x02"});
    tile.emplace("when", Date{1.5e9});
    PlistValue v(PlistArray{PlistValue(tile)});
    EXPECT_EQ(plistFromJson(plistToJson(v)), v);
    try {
        (void)plistFromJson(Json::parse(R"([{"a": {"b": null}}])"));
        FAIL();
    } catch (const JsonDecodeError& e) {
        // The error gives the path to the bad value: the root, index 0, then keys a and b.
        EXPECT_NE(std::string(e.what()).find("$[0].a.b"), std::string::npos) << e.what();
    }
}

TEST(KeyboardLayoutTables, UsAndGermanTypeTheirOwnCharacters) {
    struct Case {
        const KeyLayout* layout;
        std::string character;
        std::uint16_t keyCode;
        std::uint32_t state;
    };
    // Each row is checked in both directions. Key 6 is "z" on the US layout but "y" on the German
    // one, and German key 26 gives "/" with shift and a backslash with shift and option, so the
    // modifier state matters as much as the code.
    const std::vector<Case> cases = {
        {&KeyLayout::us(), "/", 44, ModifierState::none},
        {&KeyLayout::us(), "?", 44, ModifierState::shift},
        {&KeyLayout::us(), "a", 0, ModifierState::none},
        {&KeyLayout::us(), "z", 6, ModifierState::none},
        {&KeyLayout::us(), "å", 0, ModifierState::option},
        {&KeyLayout::german(), "z", 16, ModifierState::none},
        {&KeyLayout::german(), "y", 6, ModifierState::none},
        {&KeyLayout::german(), "ü", 33, ModifierState::none},
        {&KeyLayout::german(), "@", 37, ModifierState::option},
        {&KeyLayout::german(), "\\", 26, ModifierState::shift | ModifierState::option},
        {&KeyLayout::german(), "/", 26, ModifierState::shift},
    };
    for (const auto& c : cases) {
        auto key = c.layout->keyFor(c.character);
        // Stops here when the character has no key, since the result is dereferenced next.
        ASSERT_TRUE(key) << c.layout->sourceID << " " << c.character;
        EXPECT_EQ(key->first, c.keyCode) << c.character;
        EXPECT_EQ(key->second, c.state) << c.character;
        EXPECT_EQ(c.layout->translate(c.keyCode, c.state), c.character);
    }
    // Return types a control character under any modifier; a letter needs its own entry.
    EXPECT_EQ(KeyLayout::us().translate(36, ModifierState::shift), "\r");
    EXPECT_FALSE(KeyLayout::us().translate(200, ModifierState::none));
    // keyFor looks up a single character, so a string of two finds nothing.
    EXPECT_FALSE(KeyLayout::german().keyFor("€€"));
}

TEST(AttributeValues, BooleansAreNotNumbersAndBoxedTypesHaveTheirCodes) {
    // C++ would convert true to 1 silently; the value has to remember that it was given a boolean.
    EXPECT_FALSE(AttributeValue(true).isNumber());
    EXPECT_TRUE(AttributeValue(3).isNumber());
    EXPECT_EQ(AttributeValue(2.5).number(), 2.5);
    EXPECT_EQ(AttributeValue(Point{1, 2}).boxedType(), AXValueType::point);
    EXPECT_EQ(AttributeValue(AXErrorValue{AXErrors::attributeUnsupported}).boxedType(), AXValueType::axError);
    // A plain string is not a boxed type and reports illegal.
    EXPECT_EQ(AttributeValue("x").boxedType(), AXValueType::illegal);
    EXPECT_EQ(Element(), Element());
    AttributeValue::Array nested{AttributeValue(1), AttributeValue(AttributeValue::Array{AttributeValue("a")})};
    // Equality has to descend into the inner array, because the two sides are separately
    // constructed values.
    EXPECT_EQ(AttributeValue(nested), AttributeValue(nested));
}

}  // namespace
}  // namespace ToviPlatform
