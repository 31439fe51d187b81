// The keyboard layout's table: what the probe gives, the US and German
// layouts of the simulated desktop, the ASCII-capable layout filling gaps,
// the US fallback before a table exists, and the rebuild on the main
// executor when the person switches input source.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Text/KeyboardLayout.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
namespace P = ToviPlatform;

// The source is set in the scene before a desk is built from it, because the actuator warms its
// layout table up during construction.
ToviSim::Scene onSource(std::string_view source) {
    auto scene = ToviSim::Scene::standard();
    scene.inputSource = std::string(source);
    return scene;
}

TEST(KeyboardLayout, MakeTableKeepsTheFirstPressOfEachCharacter) {
    // Key 0 types a/A, key 1 gives a control character and two scalars
    // under Shift, key 65 (another key) types "a" again and "," plainly,
    // key 2 gives "," only with Option.
    const std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> keys{
        {{0, 0}, "a"},  {{0, 2}, "A"},  {{1, 0}, "\r"}, {{1, 2}, "e\u0301"},
        {{65, 0}, "a"}, {{65, 2}, ","}, {{2, 8}, ","},  {{3, 10}, "\u00C5"},
    };
    // In the state number 2 stands for Shift and 8 for Option, so 10 is both. A key with no entry
    // answers nullopt, meaning it types nothing in that state.
    const auto table = KeyboardLayout::makeTable([&](std::uint16_t code, std::uint32_t state) {
        auto it = keys.find({code, state});
        return it == keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(table, (KeyboardLayout::Table{
                         {"a", {0, 0}},
                         {",", {2, KeyCodes::optionFlag}},  // the typing keys come before key 65
                         {"\u00E5", {3, KeyCodes::shiftFlag | KeyCodes::optionFlag}},
                     }));
}

// An empty stroke means the layout cannot type the character at all.
struct LayoutCase {
    std::string character;
    std::optional<KeyStroke> stroke;
};

TEST(KeyboardLayout, USAndGermanStrokes) {
    const std::vector<std::pair<std::string_view, std::vector<LayoutCase>>> layouts{
        {P::InputSourceID::us,
         {{"/", KeyStroke{44, 0}},
          {"?", KeyStroke{44, KeyCodes::shiftFlag}},
          {"a", KeyStroke{0, 0}},
          {"A", KeyStroke{0, 0}},
          {"z", KeyStroke{6, 0}},
          {"@", KeyStroke{19, KeyCodes::shiftFlag}}}},
        {P::InputSourceID::german,
         {{"z", KeyStroke{16, 0}},
          {"y", KeyStroke{6, 0}},
          {"\u00FC", KeyStroke{33, 0}},
          {"\u00DC", KeyStroke{33, 0}},
          {"/", KeyStroke{26, KeyCodes::shiftFlag}},
          {"@", KeyStroke{37, KeyCodes::optionFlag}},
          {"\\", KeyStroke{26, KeyCodes::shiftFlag | KeyCodes::optionFlag}},
          {"\u2603", std::nullopt}}},
    };
    for (const auto& [source, cases] : layouts) {
        ActDesk desk(onSource(source));
        auto& layout = desk.actuator->keyboardLayout();
        EXPECT_TRUE(layout.isWarm()) << "the actuator warms it up";
        EXPECT_EQ(layout.currentLayoutID(), source);
        for (const auto& c : cases) EXPECT_EQ(layout.stroke(c.character), c.stroke) << source << " " << c.character;
    }
}

TEST(KeyboardLayout, PlansACharacterThatNeedsOptionOnGerman) {
    ActDesk desk(onSource(P::InputSourceID::german));
    // Joins the two halves: the resolver supplies key 37 with the Option flag, and the planner
    // turns that flag into a press of key 58 around it, although the combo names no modifier.
    const auto plan =
        KeyPlanner::plan(*ToviCore::KeyCombo::parse("@"), false, desk.actuator->keyboardLayout().resolver());
    EXPECT_EQ(plan, (std::vector<KeyEventSpec>{
                        {58, true, 0x80000}, {37, true, 0x80000}, {37, false, 0x80000}, {58, false, 0}}));
}

// Layouts given as tables: the current one and the ASCII-capable one.
class TableLayouts : public P::KeyboardLayouts {
public:
    // Both sources start out empty, so a test that sets only one of them leaves the other as not
    // available.
    std::optional<P::InputSource> current;
    std::optional<P::InputSource> ascii;
    // Keyed first by source id, then by key code and modifier state, with the typed text as the
    // value.
    std::map<std::string, std::map<std::pair<std::uint16_t, std::uint32_t>, std::string>> keys;

    std::optional<P::InputSource> currentKeyboardLayoutSource() override { return current; }
    std::optional<P::InputSource> currentASCIICapableKeyboardLayoutSource() override { return ascii; }
    std::uint32_t keyboardType() override { return 40; }
    // An unlisted key succeeds with status 0 and empty text instead of failing, and the dead-key
    // state is always cleared, so no key waits for a second one. Looking up an id that has no
    // table adds an empty one, which then types nothing.
    P::KeyTranslation translate(const P::InputSource& source, std::uint16_t code, P::KeyAction, std::uint32_t state,
                                std::uint32_t, bool, std::uint32_t& deadKeyState, std::size_t) override {
        deadKeyState = 0;
        const auto& table = keys[source.id];
        auto it = table.find({code, state});
        if (it == table.end()) return {0, {}};
        return {0, P::Text::toUTF16(it->second)};
    }
    std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view) override { return std::nullopt; }
    // The callback is dropped, so no source change is ever announced through these layouts.
    ObserverToken addSourceChangedObserver(std::function<void()>) override { return 1; }
    void removeSourceChangedObserver(ObserverToken) override {}
};

// Puts the table-driven layouts in place as the desktop for as long as the struct lives. The tests
// keep a shared pointer to them and fill them in afterwards. A KeyboardLayout that borrows the
// clock must be declared after this struct, so that it is destroyed first.
struct TableDesk {
    std::shared_ptr<TableLayouts> layouts = std::make_shared<TableLayouts>();
    std::unique_ptr<P::ScopedDesktop> scoped;
    ToviCore::ManualClock clock{1};

    TableDesk() {
        auto desktop = std::make_shared<P::Desktop>();
        desktop->keyboardLayoutsFacility = layouts;
        scoped = std::make_unique<P::ScopedDesktop>(desktop);
    }
};

TEST(KeyboardLayout, TheASCIICapableLayoutOnlyAddsWhatTheCurrentOneCannotType) {
    TableDesk desk;
    desk.layouts->current = P::InputSource{.id = "tiny"};
    desk.layouts->ascii = P::InputSource{.id = "ascii"};
    // "a" is in both tables at different keys, 12 and 0, so the code that comes back shows which
    // layout won; "/" exists only in the second.
    desk.layouts->keys["tiny"] = {{{12, 0}, "a"}, {{13, 2}, "!"}};
    desk.layouts->keys["ascii"] = {{{0, 0}, "a"}, {{44, 0}, "/"}};
    KeyboardLayout layout({.clock = &desk.clock, .sleeper = &desk.clock});
    EXPECT_EQ(layout.stroke("a"), (KeyStroke{12, 0})) << "the current layout wins";
    EXPECT_EQ(layout.stroke("/"), (KeyStroke{44, 0}));
    EXPECT_EQ(layout.stroke("!"), (KeyStroke{13, KeyCodes::shiftFlag}));
    // "q" is missing from both tables but present in the US one, at key 12; nullopt shows that the
    // US table was not asked.
    EXPECT_EQ(layout.stroke("q"), std::nullopt) << "a usable table never falls back to the US one";
    EXPECT_EQ(layout.currentLayoutID(), "tiny");
}

TEST(KeyboardLayout, WithoutLayoutDataTheUSTableServes) {
    TableDesk desk;
    // The source exists but has no layout data, and no ASCII-capable one is set either, so there
    // is nothing to build from.
    desk.layouts->current = P::InputSource{.id = "ime", .hasLayoutData = false};
    KeyboardLayout layout({.clock = &desk.clock, .sleeper = &desk.clock});
    EXPECT_EQ(layout.stroke("q"), (KeyStroke{12, 0}));
    EXPECT_EQ(layout.stroke("~"), (KeyStroke{50, KeyCodes::shiftFlag}));
    // Having settled on the US table still counts as warm. A character outside that table stays
    // untypable.
    EXPECT_TRUE(layout.isWarm());
    EXPECT_EQ(layout.stroke("\u00E9"), std::nullopt);
}

TEST(KeyboardLayout, ALookUpOffTheMainThreadWaitsBrieflyThenFallsBack) {
    TableDesk desk;
    desk.layouts->current = P::InputSource{.id = "tiny"};
    desk.layouts->keys["tiny"] = {{{12, 0}, "a"}};
    // Queued work runs only when the test calls runUntilIdle, which stands for a main thread that
    // is busy during the whole look-up.
    P::ManualMainExecutor main;
    KeyboardLayout layout({.main = &main, .clock = &desk.clock, .sleeper = &desk.clock});
    const double before = desk.clock.now();
    auto [future, thread] = ActDesk::start([&] { return layout.stroke("a"); });
    // Time moves 5 ms at a go, and only while the worker is waiting on the clock, so the elapsed
    // virtual time measures the worker's own wait. It comes to about 0.1 s, with two steps of
    // slack allowed.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (desk.clock.isWaiting(thread)) desk.clock.advance(0.005);
        std::this_thread::yield();
    }
    // The codes tell the tables apart: "a" is key 0 in the US table and key 12 in "tiny".
    EXPECT_EQ(future.get(), (KeyStroke{0, 0})) << "the main thread did not build in time: the US table";
    EXPECT_NEAR(desk.clock.now() - before, 0.1, 0.011);
    // The fallback answer is not kept as the layout's table. Once the queued build has run, the
    // same look-up gives key 12.
    EXPECT_FALSE(layout.isWarm());
    EXPECT_EQ(main.runUntilIdle(), 1u) << "one build queued";
    EXPECT_EQ(layout.stroke("a"), (KeyStroke{12, 0}));
}

TEST(KeyboardLayout, ASourceChangeRebuildsOnTheMainExecutor) {
    P::ManualMainExecutor main;
    ToviCore::ManualClock clock{10};
    ToviSim::SimDesktop sim(clock, onSource(P::InputSourceID::us));
    P::ScopedDesktop scoped(sim.desktop());
    KeyboardLayout layout({.main = &main, .clock = &clock, .sleeper = &clock});
    layout.warmUp();
    EXPECT_EQ(layout.stroke("z"), (KeyStroke{6, 0}));

    // The notice comes on another thread; the table stays whole until the
    // main executor runs the rebuild.
    std::thread([&] { sim.selectInputSource(std::string(P::InputSourceID::german)); }).join();
    // The German layout is already selected at this point, yet both the stroke and the layout id
    // still describe the US one. They change together when the queued rebuild runs, moving z from
    // key 6 to key 16.
    EXPECT_EQ(layout.stroke("z"), (KeyStroke{6, 0}));
    EXPECT_EQ(layout.currentLayoutID(), P::InputSourceID::us);
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_EQ(layout.stroke("z"), (KeyStroke{16, 0}));
    EXPECT_EQ(layout.currentLayoutID(), P::InputSourceID::german);
}

}  // namespace
}  // namespace ToviAct
