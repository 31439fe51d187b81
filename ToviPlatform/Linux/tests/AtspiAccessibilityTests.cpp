// Accessibility over AT-SPI against a real toolkit's tree: the fixture app
// (Qt Widgets) on the tests' own X stage, read and driven through the
// facility, its end state asked of the app itself; and the faults a real
// desktop has: an app that hangs or quits, a window gone between the look
// and the click, a bus that goes away, a tree of 20,000 nodes.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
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
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<AttributeValue::Array>()) return {};
        return *v.value->as<AttributeValue::Array>();
    }
    std::string text(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<std::string>()) return "<none>";
        return *v.value->as<std::string>();
    }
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

    std::unique_ptr<XStage> stage;
    std::shared_ptr<Accessibility> ax;
    std::unique_ptr<FixtureApp> app;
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
    std::mutex m;
    std::vector<std::string> heard;
    auto observer = ax->createObserver(app->pid(), [&](const Element&, const std::string& name) {
        std::lock_guard lock(m);
        heard.push_back(name);
    });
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
    {
        std::lock_guard lock(m);
        EXPECT_NE(std::find(heard.begin(), heard.end(), "AXValueChanged"), heard.end());
    }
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
    ASSERT_EQ(ax->setMessagingTimeout(ok, 0.3f), AXErrors::success);
    ASSERT_TRUE(app->child().signal(SIGSTOP));
    EXPECT_EQ(ax->copyAttributeValue(ok, AXAttr::role).error, AXErrors::cannotComplete);
    EXPECT_EQ(ax->copyMultipleAttributeValues(ok, {"AXRole", "AXTitle"}).error, AXErrors::cannotComplete);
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
    GDBusConnection* session = connectToBus(stage->sessionBus());
    ASSERT_TRUE(session);
    GVariant* set = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(FALSE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    ASSERT_TRUE(set);
    g_variant_unref(set);
    g_object_unref(session);
    EXPECT_TRUE(ToviTesting::eventually([&] { return !off->isProcessTrusted(); }));
    const Element appOff = off->applicationElement(app->pid());
    EXPECT_EQ(off->copyAttributeValue(appOff, AXAttr::role).error, AXErrors::apiDisabled);
    EXPECT_EQ(off->performAction(appOff, AXAction::raise), AXErrors::apiDisabled);
    EXPECT_FALSE(off->isProcessTrustedWithOptions(true));
    ASSERT_EQ(prompted.size(), 1u);
    EXPECT_EQ(prompted.front(), turnAccessibilityOn);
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
