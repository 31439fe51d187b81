// Accessibility over AT-SPI against a real toolkit's tree: the fixture app
// (Qt Widgets) on the tests' own X stage, read and driven through the
// facility, its end state asked of the app itself; and the faults a real
// desktop has: an app that hangs or quits, a window gone between the look
// and the click, a bus that goes away, a tree of 20,000 nodes.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <regex>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/MousepadApp.h"
#include "ToviPlatform/Linux/tests/AtspiReads.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

class AtspiOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
        stage = std::make_unique<XStage>();
        ax = makeAtspiAccessibility({.sessionBus = stage->sessionBus(), .display = stage->display()});
    }
    // The fixture app on `scene`, its app element once the bus knows it.
    void show(const std::string& scene) {
        app = std::make_unique<FixtureApp>(*stage, scene);
        element = ax->applicationElement(app->pid());
        ASSERT_TRUE(ToviTesting::eventually([&] { return ax->copyAttributeValue(element, AXAttr::role).ok(); }))
            << "the app never came on the accessibility bus";
        paths = app->paths();
    }
    AttributeValue::Array list(const Element& e, std::string_view attribute = AXAttr::children) {
        return listOf(*ax, e, attribute);
    }
    std::string text(const Element& e, std::string_view attribute) { return textOf(*ax, e, attribute); }
    // The element the app identifies `id`, found through the tree.
    Element identified(const std::string& id) {
        const auto path = paths.find(id);
        if (path == paths.end()) return {};
        std::vector<Element> open = {element};
        for (std::size_t seen = 0; !open.empty() && seen < 5000; ++seen) {
            Element e = open.back();
            open.pop_back();
            if (auto o = atspiObjectOf(e); o && o->path == path->second) return e;
            for (const auto& k : list(e))
                if (const auto* c = k.as<Element>()) open.push_back(*c);
        }
        return {};
    }

    // The notifications an observer heard.
    struct Heard {
        std::mutex mutex;
        std::vector<std::string> names;
        bool has(std::string_view name) {
            std::lock_guard lock(mutex);
            return std::find(names.begin(), names.end(), name) != names.end();
        }
    };
    AXResult<std::shared_ptr<AXObserver>> observe(Heard& heard) {
        return ax->createObserver(app->pid(), [&heard](const Element&, const std::string& name) {
            std::lock_guard lock(heard.mutex);
            heard.names.push_back(name);
        });
    }
    // Mousepad on the stage, its app element once the bus knows its window.
    Element showMousepad() {
        mousepad = std::make_unique<MousepadApp>(*stage);
        element = ax->applicationElement(mousepad->pid());
        EXPECT_TRUE(ToviTesting::eventually([&] { return !list(element, AXAttr::windows).empty(); }))
            << "Mousepad never came on the accessibility bus";
        const auto windows = list(element, AXAttr::windows);
        return windows.empty() ? Element{} : *windows.front().as<Element>();
    }
    // Every element under `root`, breadth first (at most `most`).
    std::vector<Element> everyElement(const Element& root, std::size_t most = 5000) {
        std::vector<Element> out{root};
        for (std::size_t i = 0; i < out.size() && out.size() < most; ++i)
            for (const auto& k : list(out[i]))
                if (const auto* c = k.as<Element>()) out.push_back(*c);
        return out;
    }
    std::optional<Rect> frameOf(const Element& e) {
        auto r = ax->copyMultipleAttributeValues(e, {"AXPosition", "AXSize"});
        if (!r.ok() || !(*r.value)[0].as<Point>() || !(*r.value)[1].as<Size>()) return std::nullopt;
        return Rect{*(*r.value)[0].as<Point>(), *(*r.value)[1].as<Size>()};
    }

    // A look's read of everything under `root` through `with`, a level at a
    // time, each level in one request as the perceiver reads: one line per
    // element, in the order read.
    static std::vector<std::string> look(Accessibility& with, const Element& root) {
        static const std::vector<std::string> names{"AXRole",       "AXTitle",   "AXDescription", "AXValue",
                                                    "AXEnabled",    "AXFocused", "AXPosition",    "AXSize",
                                                    "AXIdentifier", "AXChildren"};
        std::vector<std::string> lines;
        std::vector<Element> level{root};
        while (!level.empty() && lines.size() < 5000) {
            std::vector<Element> next;
            const auto read = with.copyMultipleAttributeValuesOfElements(level, names);
            for (const auto& r : read) {
                if (!r.ok()) {
                    lines.push_back("error " + std::to_string(r.error));
                    continue;
                }
                std::string line;
                for (std::size_t i = 0; i + 1 < names.size(); ++i) line += describe((*r.value)[i]) + "|";
                lines.push_back(line);
                if (const auto* kids = r.value->back().as<AttributeValue::Array>())
                    for (const auto& k : *kids)
                        if (const auto* c = k.as<Element>()) next.push_back(*c);
            }
            level = std::move(next);
        }
        return lines;
    }
    static std::string describe(const AttributeValue& v) {
        if (const auto* t = v.as<std::string>()) return *t;
        if (const auto* b = v.as<bool>()) return *b ? "yes" : "no";
        if (const auto* n = v.as<double>()) return std::to_string(*n);
        if (const auto* p = v.as<Point>()) return std::to_string(p->x) + "," + std::to_string(p->y);
        if (const auto* z = v.as<Size>()) return std::to_string(z->width) + "x" + std::to_string(z->height);
        return "-";
    }
    // The same look through a facility of its own that has kept nothing.
    std::vector<std::string> freshLook(pid_t32 pid) {
        auto fresh = makeAtspiAccessibility({.sessionBus = stage->sessionBus(), .display = stage->display()});
        const auto windows = fresh->copyAttributeValue(fresh->applicationElement(pid), AXAttr::windows);
        if (!windows.ok() || !windows.value->as<AttributeValue::Array>() ||
            windows.value->as<AttributeValue::Array>()->empty())
            return {"no window"};
        return look(*fresh, *windows.value->as<AttributeValue::Array>()->front().as<Element>());
    }
    Element firstWindow() {
        const auto windows = list(element, AXAttr::windows);
        return windows.empty() ? Element{} : *windows.front().as<Element>();
    }

    std::unique_ptr<XStage> stage;
    std::shared_ptr<Accessibility> ax;
    std::unique_ptr<FixtureApp> app;
    std::unique_ptr<MousepadApp> mousepad;
    Element element;
    std::map<std::string, std::string> paths;
};

TEST_F(AtspiOnTheStage, TheAppsTreeReadsInTheSystemsWords) {
    show("desktop");
    ASSERT_TRUE(ax->isProcessTrusted());
    EXPECT_EQ(text(element, AXAttr::role), "AXApplication");
    EXPECT_EQ(text(element, AXAttr::title), "Contract");
    const auto windows = list(element, AXAttr::windows);
    ASSERT_EQ(windows.size(), 1u);
    const Element window = *windows.front().as<Element>();
    EXPECT_EQ(text(window, AXAttr::role), "AXWindow");
    EXPECT_EQ(text(window, AXAttr::subrole), "AXStandardWindow");
    EXPECT_EQ(text(window, AXAttr::title), "Contract");
    auto frame = ax->copyMultipleAttributeValues(window, {"AXPosition", "AXSize"});
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(*(*frame.value)[0].as<Point>(), (Point{100, 100}));
    EXPECT_EQ(*(*frame.value)[1].as<Size>(), (Size{600, 400}));
    EXPECT_EQ(ax->pid(window).value, app->pid());
    auto main = ax->copyAttributeValue(element, AXAttr::mainWindow);
    ASSERT_TRUE(main.ok());
    EXPECT_EQ(*main.value->as<Element>(), window);
    // The app's attributes read together answer as each read alone.
    std::vector<std::string> appNames;
    for (auto a : {AXAttr::windows, AXAttr::focusedWindow, AXAttr::focusedUIElement, AXAttr::menuBar, AXAttr::children,
                   AXAttr::mainWindow, AXAttr::frontmost, AXAttr::title})
        appNames.emplace_back(a);
    auto together = ax->copyMultipleAttributeValues(element, appNames);
    ASSERT_TRUE(together.ok());
    ASSERT_EQ(together.value->size(), appNames.size());
    for (std::size_t i = 0; i < appNames.size(); ++i) {
        auto alone = ax->copyAttributeValue(element, appNames[i]);
        EXPECT_EQ((*together.value)[i], alone.ok() ? *alone.value : AttributeValue(AXNull{})) << appNames[i];
    }

    const Element ok = identified("ok");
    ASSERT_FALSE(ok.isNull());
    auto batch = ax->copyMultipleAttributeValues(
        ok, {"AXRole", "AXNoSuchAttribute", "AXSize", "AXTitle", "AXPlaceholderValue", "AXEnabled", "AXWindow"});
    ASSERT_TRUE(batch.ok());
    ASSERT_EQ(batch.value->size(), 7u);
    EXPECT_EQ(*(*batch.value)[0].as<std::string>(), "AXButton");
    EXPECT_EQ((*batch.value)[1], AttributeValue(AXErrorValue{AXErrors::attributeUnsupported}));
    EXPECT_EQ(*(*batch.value)[2].as<Size>(), (Size{80, 24}));
    EXPECT_EQ(*(*batch.value)[3].as<std::string>(), "OK");
    EXPECT_TRUE((*batch.value)[4].is<AXNull>()) << "a button has no placeholder";
    EXPECT_EQ((*batch.value)[5], AttributeValue(true));
    EXPECT_EQ(*(*batch.value)[6].as<Element>(), window);
    EXPECT_EQ(ax->copyAttributeValue(ok, "AXNoSuchAttribute").error, AXErrors::attributeUnsupported);

    const Element status = identified("status");
    EXPECT_EQ(text(status, AXAttr::role), "AXStaticText");
    EXPECT_EQ(text(status, AXAttr::value), "idle");
    auto at = ax->copyElementAtPosition(element, 160, 152);
    ASSERT_TRUE(at.ok());
    EXPECT_EQ(*at.value, ok);
    auto wide = ax->copyElementAtPosition(ax->systemWideElement(), 160, 152);
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(*wide.value, ok);
}

TEST_F(AtspiOnTheStage, APressRunsTheButtonAndItsChangeIsToldBeforeTheReadThatSeesIt) {
    show("desktop");
    const Element ok = identified("ok");
    const Element status = identified("status");
    auto actions = ax->copyActionNames(ok);
    ASSERT_TRUE(actions.ok());
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), "AXPress"), actions.value->end());
    Heard heard;
    auto observer = observe(heard);
    ASSERT_TRUE(observer.ok());
    ASSERT_EQ((*observer.value)->addNotification(element, AXNotification::valueChanged), AXErrors::success);
    EXPECT_EQ((*observer.value)->addNotification(element, AXNotification::valueChanged),
              AXErrors::notificationAlreadyRegistered);
    EXPECT_EQ((*observer.value)->addNotification(element, "AXNoSuchNotification"), AXErrors::notificationUnsupported);
    (*observer.value)->addToRunLoop(inlineRunLoop());
    EXPECT_EQ(ax->performAction(ok, AXAction::press), AXErrors::success);
    // Qt's press is an animated click: it lands a moment after the answer.
    EXPECT_TRUE(ToviTesting::eventually([&] { return app->state("status") == "pressed"; }));
    EXPECT_EQ(text(status, AXAttr::value), "pressed");
    EXPECT_TRUE(heard.has("AXValueChanged"));
    EXPECT_EQ(ax->performAction(status, "AXNoSuchAction"), AXErrors::actionUnsupported);
}

TEST_F(AtspiOnTheStage, AFieldTakesTextFocusAndSelectionInUtf16Units) {
    show("desktop");
    const Element name = identified("name");
    ASSERT_FALSE(name.isNull());
    EXPECT_EQ(text(name, AXAttr::role), "AXTextField");
    EXPECT_TRUE(*ax->isAttributeSettable(name, AXAttr::value).value);
    ASSERT_EQ(ax->setAttributeValue(name, AXAttr::value, AttributeValue("héllo 𝄞")), AXErrors::success);
    EXPECT_EQ(app->state("name"), "héllo 𝄞");
    EXPECT_EQ(text(name, AXAttr::value), "héllo 𝄞");
    EXPECT_EQ(ax->copyAttributeValue(name, AXAttr::numberOfCharacters).value->number(), 8);
    EXPECT_EQ(ax->setAttributeValue(name, AXAttr::value, AttributeValue(3)), AXErrors::illegalArgument);
    ASSERT_EQ(ax->setAttributeValue(name, AXAttr::selectedTextRange, AttributeValue(TextRange{6, 2})),
              AXErrors::success);
    EXPECT_EQ(*ax->copyAttributeValue(name, AXAttr::selectedTextRange).value->as<TextRange>(), (TextRange{6, 2}));
    EXPECT_EQ(text(name, AXAttr::selectedText), "𝄞");
    ASSERT_EQ(ax->setAttributeValue(identified("ok"), AXAttr::focused, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(ax->copyAttributeValue(identified("ok"), AXAttr::focused).value, AttributeValue(true));
    auto focused = ax->copyAttributeValue(element, AXAttr::focusedUIElement);
    ASSERT_TRUE(focused.ok());
    EXPECT_EQ(*focused.value->as<Element>(), identified("ok"));
}

TEST_F(AtspiOnTheStage, AnAppThatHangsGivesCannotCompleteAtItsTimeoutAndAnswersOnceItGoesOn) {
    show("desktop");
    const Element ok = identified("ok");
    const Element status = identified("status");
    ASSERT_EQ(ax->setMessagingTimeout(ok, 0.3f), AXErrors::success);
    ASSERT_EQ(ax->setMessagingTimeout(status, 0.3f), AXErrors::success);
    ASSERT_TRUE(app->child().signal(SIGSTOP));
    EXPECT_EQ(ax->copyAttributeValue(ok, AXAttr::role).error, AXErrors::cannotComplete);
    EXPECT_EQ(ax->copyMultipleAttributeValues(ok, {"AXRole", "AXTitle"}).error, AXErrors::cannotComplete);
    // Read together, all within the shortest time-out.
    const auto started = std::chrono::steady_clock::now();
    for (const auto& r : ax->copyMultipleAttributeValuesOfElements({ok, status}, {"AXRole", "AXTitle"}))
        EXPECT_EQ(r.error, AXErrors::cannotComplete);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "it waited past its time-out";
    EXPECT_EQ(ax->performAction(ok, AXAction::press), AXErrors::cannotComplete);
    ASSERT_TRUE(app->child().signal(SIGCONT));
    EXPECT_TRUE(ToviTesting::eventually([&] { return text(ok, AXAttr::role) == "AXButton"; }));
}

TEST_F(AtspiOnTheStage, AWindowClosedBetweenTheLookAndTheClickGivesInvalidElement) {
    show("desktop");
    const Element ok = identified("ok");
    ASSERT_EQ(text(ok, AXAttr::title), "OK");
    ASSERT_EQ(app->ask("close Contract"), "closed");
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const AXError e = ax->performAction(ok, AXAction::press);
        return e == AXErrors::invalidUIElement || e == AXErrors::actionUnsupported;
    }));
    EXPECT_EQ(app->state("status"), "<error no status>") << "the window and its elements are gone";
}

TEST_F(AtspiOnTheStage, AnAppThatQuitsWhileItsTreeIsReadGivesErrorsNeverACrash) {
    show("bench");
    const auto windows = list(element, AXAttr::windows);
    ASSERT_FALSE(windows.empty());
    std::vector<Element> open = {*windows.front().as<Element>()};
    app->tell("quit");
    // Reading on as it goes: every answer is an answer, then only errors.
    AXError last = AXErrors::success;
    for (std::size_t read = 0; !open.empty() && read < 400; ++read) {
        Element e = open.back();
        open.pop_back();
        auto r = ax->copyMultipleAttributeValues(e, {"AXRole", "AXTitle", "AXChildren", "AXPosition"});
        last = r.error;
        if (!r.ok()) continue;
        if (const auto* kids = (*r.value)[2].as<AttributeValue::Array>())
            for (const auto& k : *kids) open.push_back(*k.as<Element>());
    }
    EXPECT_TRUE(ToviTesting::eventually([&] { return !app->child().alive(); }));
    const AXError after = ax->copyAttributeValue(element, AXAttr::role).error;
    EXPECT_TRUE(after == AXErrors::invalidUIElement || after == AXErrors::cannotComplete) << after;
    (void)last;
}

TEST_F(AtspiOnTheStage, ANameOfInvalidUtf8ReadsAsValidText) {
    show("desktop");
    const Element status = identified("status");
    ASSERT_EQ(app->ask("name status 41ff42c3"), "named");
    const std::string read = text(status, AXAttr::value);
    EXPECT_TRUE(g_utf8_validate(read.data(), static_cast<gssize>(read.size()), nullptr)) << read;
    EXPECT_EQ(read.front(), 'A');
}

TEST_F(AtspiOnTheStage, ATreeOf20000NodesIsReadWithinTheTimeoutsAndNeverWalkedWhole) {
    show("huge");
    const Element list = identified("list");
    ASSERT_FALSE(list.isNull());
    ASSERT_EQ(ax->setMessagingTimeout(list, 10.0f), AXErrors::success);
    auto kids = ax->copyAttributeValue(list, AXAttr::children);
    ASSERT_TRUE(kids.ok());
    EXPECT_GE(kids.value->as<AttributeValue::Array>()->size(), 20000u);
    // The focus is found without visiting every item.
    auto focused = ax->copyAttributeValue(element, AXAttr::focusedUIElement);
    EXPECT_TRUE(focused.ok() || focused.error == AXErrors::noValue) << focused.error;
}

TEST_F(AtspiOnTheStage, WithoutTheAccessibilityBusEveryCallIsRefusedAndABusStartedAgainServesNewApps) {
    show("desktop");
    ASSERT_EQ(text(element, AXAttr::role), "AXApplication");
    stage->endAccessibilityBus();
    EXPECT_FALSE(ax->isProcessTrusted());
    const AXError gone = ax->copyAttributeValue(element, AXAttr::role).error;
    EXPECT_TRUE(gone == AXErrors::apiDisabled || gone == AXErrors::cannotComplete) << gone;
    app.reset();
    stage->startAccessibilityBus();
    EXPECT_TRUE(ToviTesting::eventually([&] { return ax->isProcessTrusted(); }));
    show("desktop");
    EXPECT_EQ(text(element, AXAttr::title), "Contract");
}

TEST_F(AtspiOnTheStage, WithToolkitAccessibilityOffEveryCallIsRefusedAndThePromptSaysHowToTurnItOn) {
    show("desktop");
    std::vector<std::string> prompted;
    auto off = makeAtspiAccessibility({.sessionBus = stage->sessionBus(),
                                       .display = stage->display(),
                                       .prompt = [&](std::string_view s) { prompted.emplace_back(s); }});
    ASSERT_TRUE(off->isProcessTrusted());
    stage->setToolkitAccessibility(false);
    EXPECT_TRUE(ToviTesting::eventually([&] { return !off->isProcessTrusted(); }));
    const Element appOff = off->applicationElement(app->pid());
    EXPECT_EQ(off->copyAttributeValue(appOff, AXAttr::role).error, AXErrors::apiDisabled);
    EXPECT_EQ(off->performAction(appOff, AXAction::raise), AXErrors::apiDisabled);
    EXPECT_FALSE(off->isProcessTrustedWithOptions(true));
    ASSERT_EQ(prompted.size(), 1u);
    EXPECT_EQ(prompted.front(), turnAccessibilityOn);
}

// The elements of a level read together answer as each read alone does:
// the fixture app's 300 elements in one request, against one each.
TEST_F(AtspiOnTheStage, ElementsReadTogetherAnswerAsEachReadAlone) {
    show("bench");
    const auto windows = list(element, AXAttr::windows);
    ASSERT_EQ(windows.size(), 1u);
    const auto elements = everyElement(*windows.front().as<Element>());
    ASSERT_GE(elements.size(), 300u);
    const std::vector<std::string> names{
        "AXRole",    "AXSubrole", "AXTitle",      "AXDescription",     "AXValue",    "AXPosition", "AXSize",
        "AXEnabled", "AXFocused", "AXIdentifier", "AXRoleDescription", "AXSelected", "AXChildren", "AXNoSuchAttribute"};
    const auto together = ax->copyMultipleAttributeValuesOfElements(elements, names);
    ASSERT_EQ(together.size(), elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto alone = ax->copyMultipleAttributeValues(elements[i], names);
        ASSERT_EQ(together[i].error, alone.error) << i;
        ASSERT_EQ(together[i].value, alone.value) << i;
    }
    // The fields' text and the boxes' checks came with them.
    std::size_t fields = 0, checks = 0;
    for (const auto& r : together) {
        const auto& role = *(*r.value)[0].as<std::string>();
        if (role == "AXTextField" && (*r.value)[4].as<std::string>()->rfind("Field ", 0) == 0) ++fields;
        if (role == "AXCheckBox" && (*r.value)[4].is<std::int64_t>()) ++checks;
    }
    EXPECT_GE(fields, 70u);
    EXPECT_GE(checks, 70u);
}

// A change told by an event reaches the observers before a read of many
// elements that sees it returns, as it does before a single read.
TEST_F(AtspiOnTheStage, AChangeIsToldBeforeALargeReadThatSeesItReturns) {
    show("bench");
    const auto windows = list(element, AXAttr::windows);
    ASSERT_EQ(windows.size(), 1u);
    const auto elements = everyElement(*windows.front().as<Element>());
    ASSERT_GE(elements.size(), 300u);
    Heard heard;
    auto observer = observe(heard);
    ASSERT_TRUE(observer.ok());
    ASSERT_EQ((*observer.value)->addNotification(element, AXNotification::valueChanged), AXErrors::success);
    (*observer.value)->addToRunLoop(inlineRunLoop());
    // The registry tells the app of the new listener in its own time, and
    // the app sends no event before it knows: changes until one is heard
    // show it knows (each read lets the events before it through).
    int warm = 0;
    ASSERT_TRUE(ToviTesting::eventually([&] {
        (void)app->ask(++warm % 2 ? "name bench-label 5761726d" : "name bench-label 57616974");
        (void)ax->copyAttributeValue(element, AXAttr::role);
        return heard.has(AXNotification::valueChanged);
    })) << "the app never told a change";
    {
        std::lock_guard lock(heard.mutex);
        heard.names.clear();
    }
    ASSERT_EQ(app->ask("name bench-label 52656e616d6564"), "named");
    for (int round = 0; round < 3; ++round) {
        const auto read = ax->copyMultipleAttributeValuesOfElements(elements, {"AXRole", "AXValue"});
        bool seen = false;
        for (const auto& r : read)
            if (r.ok() && (*r.value)[1] == AttributeValue("Renamed")) seen = true;
        if (!seen) continue;
        EXPECT_TRUE(heard.has(AXNotification::valueChanged)) << "the read saw the change before its event was told";
        return;
    }
    FAIL() << "no read saw the renamed label";
}

// GTK answers -2^31 for the extents of an element not on the screen:
// Mousepad's hidden toolbar and its buttons. They read as having no frame,
// the rest of the window as it stands.
// GTK serves a combo box's options as a menu of menu items, there while it
// is closed too: the pop-up's menu is its child only while it shows, and an
// option pressed is taken (Qt's options, a list, cannot be: see the Controls
// suite's skips).
TEST_F(AtspiOnTheStage, AGtkPopUpsMenuShowsOnlyWhileOpenAndTakesTheOptionPressed) {
    const Files::Path zenity("/usr/bin/zenity");
    if (!Files::exists(zenity)) GTEST_SKIP() << "zenity is not installed (Debian's zenity)";
    Process::Child form =
        Process::spawn({.program = zenity,
                        .arguments = {"--forms", "--add-combo=City", "--combo-values=Berlin|Paris|Rome"},
                        .environment = stage->environment()});
    element = ax->applicationElement(form.pid());
    Element city;
    ASSERT_TRUE(ToviTesting::eventually([&] {
        for (const auto& w : list(element, AXAttr::windows))
            for (const Element& e : everyElement(*w.as<Element>()))
                if (text(e, AXAttr::role) == AXRoles::popUpButton) city = e;
        return !city.isNull();
    })) << "zenity's form never showed its pop-up";
    EXPECT_TRUE(list(city).empty()) << "closed, it holds no menu";
    ASSERT_EQ(ax->performAction(city, AXAction::press), AXErrors::success);
    AttributeValue::Array menus;
    ASSERT_TRUE(ToviTesting::eventually([&] { return !(menus = list(city)).empty(); }));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(text(*menus[0].as<Element>(), AXAttr::role), AXRoles::menu);
    const auto options = list(*menus[0].as<Element>());
    std::vector<std::string> titles;
    for (const auto& o : options) titles.push_back(text(*o.as<Element>(), AXAttr::title));
    ASSERT_EQ(titles, (std::vector<std::string>{"Berlin", "Paris", "Rome"}));
    EXPECT_EQ(text(*options[1].as<Element>(), AXAttr::role), AXRoles::menuItem);
    ASSERT_EQ(ax->performAction(*options[1].as<Element>(), AXAction::press), AXErrors::success);
    EXPECT_TRUE(ToviTesting::eventually([&] { return text(city, AXAttr::value) == "Paris"; }));
    EXPECT_TRUE(ToviTesting::eventually([&] { return list(city).empty(); })) << "choosing closes the menu";
}

// Mousepad keeps a hidden toolbar (GTK answers -2^31 for its extents),
// which the app's tree leaves out, as a Mac's tree leaves a hidden view out.
TEST_F(AtspiOnTheStage, MousepadsHiddenToolbarIsLeftOutOfItsTree) {
    if (auto missing = MousepadApp::missing()) GTEST_SKIP() << *missing;
    const Element window = showMousepad();
    ASSERT_FALSE(window.isNull());
    const auto windowObject = atspiObjectOf(window);
    ASSERT_TRUE(windowObject);
    // The app's own answers, asked directly.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        stage->accessibilityBus().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(bus);
    const std::string app = windowObject->bus;
    auto ask = [&](const std::string& path, const char* interface, const char* method, GVariant* arguments,
                   const char* type) {
        return g_dbus_connection_call_sync(bus, app.c_str(), path.c_str(), interface, method, arguments,
                                           G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    };
    std::string toolbar;
    std::vector<std::string> open{windowObject->path};
    for (std::size_t i = 0; i < open.size() && open.size() < 5000 && toolbar.empty(); ++i) {
        if (GVariant* role = ask(open[i], "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)")) {
            guint32 value = 0;
            g_variant_get(role, "(u)", &value);
            g_variant_unref(role);
            if (value == ATSPI_ROLE_TOOL_BAR) toolbar = open[i];
        }
        for (auto& kid :
             childPathsIn(ask(open[i], "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))"), app))
            open.push_back(std::move(kid));
    }
    ASSERT_FALSE(toolbar.empty()) << "Mousepad keeps no toolbar";
    GVariant* extents = ask(toolbar, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u), "((iiii))");
    ASSERT_TRUE(extents);
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(extents, "((iiii))", &x, &y, &w, &h);
    g_variant_unref(extents);
    const bool hidden = hiddenInReply(ask(toolbar, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)"));
    g_object_unref(bus);
    EXPECT_EQ(x, INT_MIN);
    EXPECT_TRUE(hidden);
    // Read through the facility: the window and what shows, not the toolbar.
    for (const auto& e : everyElement(window)) {
        EXPECT_NE(text(e, AXAttr::role), "AXToolbar");
        const auto object = atspiObjectOf(e);
        EXPECT_TRUE(object && object->path != toolbar);
    }
    EXPECT_TRUE(frameOf(window));
}

// A look of Mousepad lists its menu bar, its text area and its window, the
// window's frame its client's as xdotool and xwininfo tell it (GTK's own
// extents are those of the window manager's frame around it), the others
// inside it.
TEST_F(AtspiOnTheStage, MousepadsMenuBarTextAreaAndWindowStandWhereXSaysTheyDo) {
    if (auto missing = MousepadApp::missing()) GTEST_SKIP() << *missing;
    if (!Files::exists(Files::Path("/usr/bin/xdotool"))) GTEST_SKIP() << "xdotool is not installed (Debian's xdotool)";
    const Element window = showMousepad();
    ASSERT_FALSE(window.isNull());
    const auto frame = frameOf(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(text(window, AXAttr::role), "AXWindow");
    EXPECT_NE(text(window, AXAttr::title).find("Mousepad"), std::string::npos);
    // The window manager's answer for the app's window.
    const auto found = Testing::programOutput("/usr/bin/xdotool",
                                              {"search", "--onlyvisible", "--pid", std::to_string(mousepad->pid())},
                                              {{"DISPLAY", stage->display()}});
    ASSERT_FALSE(found.empty());
    const std::string id = found.substr(0, found.find('\n'));
    const auto told =
        Testing::programOutput("/usr/bin/xdotool", {"getwindowgeometry", id}, {{"DISPLAY", stage->display()}});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(told, m, std::regex(R"(Position: (-?\d+),(-?\d+)[\s\S]*Geometry: (\d+)x(\d+))")))
        << told;
    EXPECT_EQ(frame->size, (Size{std::stof(m[3]), std::stof(m[4])})) << told;
    // xdotool's position adds the client's offset in its frame once more;
    // xwininfo tells where the client stands.
    const auto place = Testing::programOutput("/usr/bin/xwininfo", {"-id", id}, {{"DISPLAY", stage->display()}});
    ASSERT_TRUE(std::regex_search(
        place, m, std::regex(R"(Absolute upper-left X: +(-?\d+)[\s\S]*Absolute upper-left Y: +(-?\d+))")))
        << place;
    EXPECT_EQ(frame->origin, (Point{std::stof(m[1]), std::stof(m[2])})) << place;
    EXPECT_EQ(ax->getWindow(window).value, static_cast<std::uint32_t>(std::stoul(id)));

    const Element bar = [&] {
        auto v = ax->copyAttributeValue(element, AXAttr::menuBar);
        return v.ok() ? *v.value->as<Element>() : Element{};
    }();
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(text(bar, AXAttr::role), "AXMenuBar");
    // Asked with the windows, as a look asks, it is the same bar.
    auto withWindows =
        ax->copyMultipleAttributeValues(element, {std::string(AXAttr::windows), std::string(AXAttr::menuBar)});
    ASSERT_TRUE(withWindows.ok());
    EXPECT_EQ((*withWindows.value)[1], AttributeValue(bar));
    const auto items = list(bar);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(text(*items.front().as<Element>(), AXAttr::role), "AXMenuBarItem");
    EXPECT_EQ(text(*items.front().as<Element>(), AXAttr::title), "File");
    // Read again, with its kind and its parent's known, it is still the bar's item.
    EXPECT_EQ(text(*items.front().as<Element>(), AXAttr::role), "AXMenuBarItem");
    Element area;
    for (const auto& e : everyElement(window))
        if (text(e, AXAttr::role) == "AXTextArea") area = e;
    ASSERT_FALSE(area.isNull());
    for (const Element* inside : {&bar, const_cast<const Element*>(&area)}) {
        const auto f = frameOf(*inside);
        ASSERT_TRUE(f);
        EXPECT_TRUE(frame->contains(f->origin)) << text(*inside, AXAttr::role);
        EXPECT_LE(f->origin.x + f->size.width, frame->origin.x + frame->size.width);
        EXPECT_LE(f->origin.y + f->size.height, frame->origin.y + frame->size.height);
    }
}

// An app that runs on while the accessibility bus restarts: refused while
// there is none; on the new bus Qt 6.4 does not register again, so the app
// and its old elements are no elements there (invalidUIElement), while an
// app started then is read as any.
TEST_F(AtspiOnTheStage, AnAppRunningAcrossABusRestartIsNoElementOnTheNewBus) {
    show("desktop");
    const Element before = identified("ok");
    ASSERT_EQ(text(before, AXAttr::title), "OK");
    stage->endAccessibilityBus();
    EXPECT_TRUE(ToviTesting::eventually([&] { return !ax->isProcessTrusted(); }));
    const AXError gone = ax->copyAttributeValue(before, AXAttr::title).error;
    EXPECT_TRUE(gone == AXErrors::apiDisabled || gone == AXErrors::cannotComplete) << gone;
    stage->startAccessibilityBus();
    EXPECT_TRUE(ToviTesting::eventually([&] { return ax->isProcessTrusted(); }));
    ASSERT_TRUE(app->child().alive());
    EXPECT_EQ(ax->copyAttributeValue(before, AXAttr::title).error, AXErrors::invalidUIElement);
    EXPECT_EQ(ax->copyAttributeValue(ax->applicationElement(app->pid()), AXAttr::title).error,
              AXErrors::invalidUIElement);
    EXPECT_EQ(ax->copyAttributeValue(element, AXAttr::windows).error, AXErrors::invalidUIElement);
    auto other = std::make_unique<FixtureApp>(*stage, "other");
    const Element fresh = ax->applicationElement(other->pid());
    EXPECT_TRUE(ToviTesting::eventually([&] { return text(fresh, AXAttr::title) == "Other"; }));
}

// Each kind of change the fixture app makes between two looks: the second
// look reads what a facility that kept nothing reads, never what the first
// one saw (the kept trees hear it, or read it afresh).
TEST_F(AtspiOnTheStage, EachChangeBetweenTwoLooksShowsInTheSecond) {
    const auto hex = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    };
    const std::string changes[] = {
        "add Contract added",                // a node added
        "remove ok",                         // removed
        "name ok " + hex("Renamed"),         // its accessible name set
        "text status " + hex("Relabelled"),  // a label's own text set
        "disable ok",                        // a state flipped
        "move ok 40",                        // moved
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change);
        show("desktop");
        const Element window = firstWindow();
        ASSERT_FALSE(window.isNull());
        const auto first = look(*ax, window);
        ASSERT_EQ(look(*ax, window), first) << "two looks with no change between them differ";
        const std::string said = app->ask(change);
        ASSERT_TRUE(said == "changed" || said == "named") << said;
        const auto second = look(*ax, window);
        EXPECT_NE(second, first);
        EXPECT_EQ(second, freshLook(app->pid()));
        app.reset();
    }
}

// The method calls the accessibility bus routes to one app (those of one
// name only, when `member` is given), as a monitor of the bus sees them: a
// look's are counted up to a ping sent after it, which the bus routes after
// them.
class CallsToApp {
public:
    CallsToApp(const std::string& address, const std::string& app, const std::string& member = {}) : app_(app) {
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        monitor_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        pinger_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        if (!monitor_ || !pinger_) return;
        g_dbus_connection_add_filter(monitor_, &CallsToApp::seen, this, nullptr);
        const std::string rule = "type='method_call',destination='" + app + "'";
        const std::string calls = member.empty() ? rule : rule + ",member='" + member + "'";
        const std::string pings = rule + ",member='Ping'";
        const gchar* rules[] = {calls.c_str(), pings.c_str(), nullptr};
        GVariant* became = g_dbus_connection_call_sync(monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                       g_variant_new("(^asu)", rules, 0u), nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ready_ = became != nullptr;
        if (became) g_variant_unref(became);
    }
    ~CallsToApp() {
        if (monitor_) {
            g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
            g_object_unref(monitor_);
        }
        if (pinger_) g_object_unref(pinger_);
    }
    CallsToApp(const CallsToApp&) = delete;
    CallsToApp& operator=(const CallsToApp&) = delete;
    [[nodiscard]] bool ready() const { return ready_; }

    // The calls `read` made the bus route to the app; -1 when the count never closed.
    int during(const std::function<void()>& read) {
        calls_ = 0;
        pings_ = 0;
        read();
        GVariant* pong = g_dbus_connection_call_sync(pinger_, app_.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping",
                                                     nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (pong) g_variant_unref(pong);
        if (!ToviTesting::eventually([&] { return pings_ > 0; })) return -1;
        return calls_;
    }

private:
    static GDBusMessage* seen(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        auto* self = static_cast<CallsToApp*>(data);
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            const auto text = [](const char* t) { return std::string_view(t ? t : ""); };
            if (text(g_dbus_message_get_member(message)) == "Ping" &&
                text(g_dbus_message_get_sender(message)) == text(g_dbus_connection_get_unique_name(self->pinger_)))
                ++self->pings_;
            else
                ++self->calls_;
            // Taken here: GIO would answer another's call, and a monitor that sends is cut off.
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    std::string app_;
    GDBusConnection* monitor_ = nullptr;
    GDBusConnection* pinger_ = nullptr;
    bool ready_ = false;
    std::atomic<int> calls_{0}, pings_{0};
};

// A look of a window the facility has read before, unchanged since, asks
// the app a fraction of what a look that kept nothing asks: its extents
// and what its interfaces hold, not its names, states and children.
TEST_F(AtspiOnTheStage, ALookOfAnUnchangedWindowAsksLittleOfItsApp) {
    show("bench");
    const Element window = firstWindow();
    ASSERT_FALSE(window.isNull());
    const auto object = atspiObjectOf(window);
    ASSERT_TRUE(object);
    CallsToApp calls(stage->accessibilityBus(), object->bus);
    if (!calls.ready()) GTEST_SKIP() << "the accessibility bus does not let this test monitor it";
    const auto first = look(*ax, window);
    std::vector<std::string> again, fresh;
    const int kept = calls.during([&] { again = look(*ax, window); });
    const int whole = calls.during([&] { fresh = freshLook(app->pid()); });
    ASSERT_GT(first.size(), 250u);
    EXPECT_EQ(again, fresh);
    ASSERT_GT(kept, 0);
    EXPECT_LT(kept * 3, whole) << kept << " calls with what was kept, " << whole << " without";
}

// An app found once is found again without asking the registry, while its
// name on the bus is owned; once it is gone, its process is no app.
TEST_F(AtspiOnTheStage, AnAppFoundOnceIsFoundAgainWithoutTheRegistry) {
    show("desktop");
    const auto windows = [&] {
        return ax->copyAttributeValue(ax->applicationElement(app->pid()), AXAttr::windows).error;
    };
    ASSERT_EQ(windows(), AXErrors::success);
    // The apps ask the registry for its events themselves: only asks for its apps count.
    CallsToApp registry(stage->accessibilityBus(), "org.a11y.atspi.Registry", "GetChildren");
    if (!registry.ready()) GTEST_SKIP() << "the accessibility bus does not let this test monitor it";
    AXError again = AXErrors::failure;
    EXPECT_EQ(registry.during([&] { again = windows(); }), 0);
    EXPECT_EQ(again, AXErrors::success);
    const pid_t32 pid = app->pid();
    app.reset();
    EXPECT_TRUE(ToviTesting::eventually([&] {
        return ax->copyAttributeValue(ax->applicationElement(pid), AXAttr::windows).error == AXErrors::invalidUIElement;
    }));
}

// An app restarted between two looks: its old elements are gone, never read
// from what was kept, and the new one is read whole.
TEST_F(AtspiOnTheStage, AnAppRestartedBetweenTwoLooksIsReadAfresh) {
    show("desktop");
    const Element ok = identified("ok");
    ASSERT_FALSE(look(*ax, firstWindow()).empty());
    ASSERT_EQ(text(ok, AXAttr::title), "OK");
    app.reset();
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const AXError e = ax->copyAttributeValue(ok, AXAttr::title).error;
        return e == AXErrors::invalidUIElement || e == AXErrors::cannotComplete;
    }));
    show("desktop");
    ASSERT_EQ(app->ask("name ok " + std::string("416761696e")), "named");  // "Again"
    EXPECT_EQ(look(*ax, firstWindow()), freshLook(app->pid()));
}

// Mousepad (GTK 3) between two looks: text typed into it (its title and
// text change), a menu opened (nodes shown, states flipped), its window
// moved; the second look reads what a facility that kept nothing reads.
TEST_F(AtspiOnTheStage, MousepadsChangesBetweenTwoLooksShowInTheSecond) {
    if (auto missing = MousepadApp::missing()) GTEST_SKIP() << *missing;
    if (!Files::exists(Files::Path("/usr/bin/xdotool"))) GTEST_SKIP() << "xdotool is not installed (Debian's xdotool)";
    const Element window = showMousepad();
    ASSERT_FALSE(window.isNull());
    // Its window is listed before GTK has made all of it.
    Element textArea, fileMenu;
    ASSERT_TRUE(ToviTesting::eventually([&] {
        for (const auto& e : everyElement(window)) {
            if (text(e, AXAttr::role) == "AXTextArea" && textArea.isNull()) textArea = e;
            if (text(e, AXAttr::role) == "AXMenuBarItem" && fileMenu.isNull()) fileMenu = e;
        }
        return !textArea.isNull() && !fileMenu.isNull();
    })) << "Mousepad shows no text area or menu bar";
    const auto id = Testing::programOutput("/usr/bin/xdotool",
                                           {"search", "--onlyvisible", "--pid", std::to_string(mousepad->pid())},
                                           {{"DISPLAY", stage->display()}});
    ASSERT_FALSE(id.empty());
    const std::function<void()> changes[] = {
        [&] { EXPECT_EQ(ax->setAttributeValue(textArea, AXAttr::value, AttributeValue("typed")), AXErrors::success); },
        [&] { EXPECT_EQ(ax->performAction(fileMenu, AXAction::press), AXErrors::success); },
        [&] {
            (void)Testing::programOutput("/usr/bin/xdotool",
                                         {"windowmove", "--sync", id.substr(0, id.find('\n')), "300", "200"},
                                         {{"DISPLAY", stage->display()}});
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        const auto first = look(*ax, window);
        changes[i]();
        // GTK tells some changes a main-loop turn after it answers the call that made them.
        std::vector<std::string> second, fresh;
        EXPECT_TRUE(ToviTesting::eventually([&] {
            second = look(*ax, window);
            fresh = freshLook(mousepad->pid());
            return second != first && second == fresh;
        })) << "the second look differs from a fresh one";
    }
}

// The display goes away mid-task: its apps go with it, and every call
// answers an error (the window's X window and its raise among them),
// never a crash or a hang.
TEST_F(AtspiOnTheStage, ADisplayThatGoesAwayGivesErrorsNeverAHang) {
    show("desktop");
    const auto windows = list(element, AXAttr::windows);
    ASSERT_EQ(windows.size(), 1u);
    const Element window = *windows.front().as<Element>();
    ASSERT_TRUE(ax->getWindow(window).ok());
    ASSERT_NE(*ax->getWindow(window).value, 0u);
    const Element ok = identified("ok");
    stage->endDisplay();
    EXPECT_TRUE(ToviTesting::eventually([&] { return !app->child().alive(); })) << "the app outlived its display";
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const AXError e = ax->copyMultipleAttributeValues(window, {"AXPosition", "AXSize"}).error;
        return e == AXErrors::invalidUIElement || e == AXErrors::cannotComplete;
    }));
    const AXError raise = ax->performAction(window, AXAction::raise);
    EXPECT_TRUE(raise == AXErrors::invalidUIElement || raise == AXErrors::cannotComplete) << raise;
    const auto number = ax->getWindow(window);
    EXPECT_TRUE(!number.ok() || number.value == 0u) << number.error;
    const AXError press = ax->performAction(ok, AXAction::press);
    EXPECT_TRUE(press == AXErrors::invalidUIElement || press == AXErrors::cannotComplete) << press;
}

TEST(AtspiWithoutABus, NoSessionBusIsNoTrustAndEveryCallIsRefused) {
    auto ax = makeAtspiAccessibility({.sessionBus = std::string("unix:path=/nonexistent/lanternfly-bus")});
    EXPECT_FALSE(ax->isProcessTrusted());
    const Element app = ax->applicationElement(1);
    EXPECT_EQ(ax->copyAttributeValue(app, AXAttr::role).error, AXErrors::apiDisabled);
    EXPECT_EQ(ax->copyMultipleAttributeValues(app, {"AXRole"}).error, AXErrors::apiDisabled);
    EXPECT_EQ(ax->createObserver(1, [](const Element&, const std::string&) {}).error, AXErrors::apiDisabled);
}

}  // namespace
}  // namespace ToviPlatform::Linux
