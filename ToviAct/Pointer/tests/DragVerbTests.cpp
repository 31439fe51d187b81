// The drag verb on the simulated desktop, through perform: a slider's
// thumb, a window by its title bar, a Finder row dropped on a message being
// written (at the model's point, or at the live drop point of the window
// named), the background attempt and its fall-back to the real pointer,
// and the drags that cannot succeed, refused before any event with their
// sentences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Point;
using ToviCore::Target;
using ToviSim::NodeSpec;
namespace P = ToviPlatform;
namespace fs = std::filesystem;

// Runs drags on a simulated desktop and judges them by three things: the returned result, the
// mouse events recorded, and what changed in the scene. A DragVerb takes its look at the screen
// when it is built, and its drags are checked against that stored look, so a test that alters the
// desktop afterwards is testing a stale look. Points are written in global coordinates and turned
// into screenshot pixels before they reach the verb, while results and recorded events are
// compared in global coordinates again. The Finder and Mail tests add real files in a temporary
// home, which must exist before the scene and the look are made.
ToviSim::Scene controlsScene(bool ignoresPosted = false) {
    auto scene = Testing::pointerScene();
    for (auto& app : scene.apps) {
        if (app.key != "notes") continue;
        // With this fault the app takes no notice of mouse events posted to it, which is what
        // forces the fall-back to the real pointer.
        app.faults.ignoresPostedMouse = ignoresPosted;
        auto& main = app.windows.front();
        // The track runs from x 120 to 320, so its middle, (220, 510), matches the starting value
        // 0.5. A release at x 270 gives (270 - 120) / 200 = 0.75, the value the tests expect.
        main.add(NodeSpec::slider("volume", 0.5, 0, 1).withTitle("Volume").withFrame(P::makeRect(120, 500, 200, 20)));
    }
    return scene;
}

// A screenshot pixel of a global point of the look.
Target pixel(const ToviCore::Observation& look, Point global) {
    // The display's origin is taken off before scaling, so the result also holds for a display
    // that does not start at (0, 0). With an image half as wide as the display and an origin of 0,
    // global x 270 becomes pixel 135.
    const auto& map = look.map;
    return Target::point((global.x - map.displayFrame.x) * map.imageWidth / map.displayFrame.w,
                         (global.y - map.displayFrame.y) * map.imageHeight / map.displayFrame.h);
}

// Holds the desk by reference, so the desk must outlive it. The look is initialised from that
// reference, which is why the desk member has to be declared first.
struct DragVerb {
    ActDesk& desk;
    ToviCore::Observation look = desk.look();

    // Goes from a scene key to the simulator's accessibility element and then to the number the
    // stored look gave it, so the ids belong to this look and not to a later one.
    [[nodiscard]] Target id(const std::string& key) const {
        return Target::element(Testing::listedID(look, desk.sim->axElement(key)));
    }
    // Goes through perform with the stored look and a new token that nothing here cancels. With
    // onto left null the drag ends at the given point; with a window it ends at that window's live
    // drop point.
    ToviCore::ActionResult drag(const Target& from, const Target& to, const ToviCore::ScreenWindow* onto = nullptr) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::Drag{from, to}, &look, onto, ToviCore::CancelToken::make());
            },
            0.005);
    }
    [[nodiscard]] std::vector<std::string> posted() const { return Testing::mouseEvents(*desk.sim); }
    // The last release posted ("" for none).
    [[nodiscard]] std::string letGo() const {
        // One copy is kept for the whole search, because posted returns a new vector on each call
        // and iterators from two calls could not be compared.
        const auto events = posted();
        // Searched from the end because the release need not be the last event: after a finished
        // drag a move takes the pointer back.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->starts_with("up@")) return *it;
        return "";
    }
};

TEST(DragVerbTest, ASliderFollowsAPreciseDragAndTheChangeIsReported) {
    ActDesk desk{controlsScene()};
    DragVerb verb{desk};
    // The start is an element id, which resolves to the thumb at the slider's middle, and the end
    // is a bare pixel.
    const auto result = verb.drag(verb.id("volume"), pixel(verb.look, {270, 510}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message,
              "dragged \u201CVolume\u201D (slider); the value changed from \u201C0.50\u201D to \u201C0.75\u201D");
    // Exact comparison works because 0.75 has an exact binary form and the point has come back
    // from pixels to exactly x 270.
    EXPECT_EQ(desk.sim->element("volume")->value->number(), 0.75);
    ASSERT_TRUE(result.point);
    // The result gives the global point of the release, not the screenshot pixel that was passed
    // in.
    EXPECT_EQ(*result.point, (Point{270, 510}));
    EXPECT_EQ(verb.letGo(), "up@270,510/1");
    EXPECT_EQ(verb.posted().back(), "move@720,450") << "the pointer goes back where it was";
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
}

TEST(DragVerbTest, AWindowMovesByItsTitleBar) {
    ActDesk desk{controlsScene()};
    DragVerb verb{desk};
    // Both ends are pixels, so no element id is involved. The drag covers 60 points each way,
    // which carries the window's origin from (100, 100) to (160, 160).
    const auto result = verb.drag(pixel(verb.look, {500, 112}), pixel(verb.look, {560, 172}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(desk.sim->window("main")->frame.origin, (P::Point{160, 160}));
    EXPECT_EQ(result.message, "dragged \u201CMain\u201D (window); it moved");
}

// With background input chosen, a precise drag goes to the app alone; an
// app that ignores what is posted to it gets the real pointer after all,
// with a note; an object drag goes to the real pointer straight away.
TEST(DragVerbTest, TheBackgroundAttemptAndItsFallBack) {
    struct Case {
        std::string name;
        bool ignoresPosted;
        std::string from;
        std::string via;
        // True when at least one event was sent to the app itself, even if the real pointer
        // finished the job.
        bool postedToApp;
        bool note;
    };
    // The middle row has both postedToApp and via "hid-events": the events of the failed attempt
    // stay in the record, and the result names only the route that worked.
    const std::vector<Case> cases{
        {"a slider, taken in the background", false, "volume", "pid-events", true, false},
        {"a slider the app ignores in the background", true, "volume", "hid-events", true, true},
        {"an object", false, "send", "hid-events", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActDesk desk{controlsScene(c.ignoresPosted)};
        // Set before the look and the drag, so the verb chooses its route with the background
        // style already in force.
        desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::background; });
        DragVerb verb{desk};
        // Read before the drag, to be compared afterwards in the row that must leave the real
        // pointer alone.
        const P::Point cursor = desk.sim->cursor();
        const auto result = verb.drag(verb.id(c.from), pixel(verb.look, {270, 510}));
        EXPECT_EQ(result.via, c.via) << result.message;
        // Events sent to a single app end in ">" and its process id in the record; those for the
        // real pointer lack that ending.
        const std::string toApp = ">" + std::to_string(desk.pid("notes"));
        const auto events = verb.posted();
        EXPECT_EQ(std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.ends_with(toApp); }),
                  c.postedToApp);
        EXPECT_EQ(
            result.message.find("the background drag did nothing; dragged with the real pointer") != std::string::npos,
            c.note)
            << result.message;
        ASSERT_TRUE(result.point);
        EXPECT_EQ(*result.point, (Point{270, 510})) << "where the plan lets go";
        if (c.via == "pid-events") {
            EXPECT_EQ(desk.sim->cursor(), cursor) << "the real pointer stayed where it was";
            EXPECT_EQ(result.message,
                      "dragged \u201CVolume\u201D (slider) (sent to the app in the background); the value changed "
                      "from \u201C0.50\u201D to \u201C0.75\u201D");
        }
        // The "send" row drags another element, so the slider's value says nothing about it. In
        // the fall-back row 0.75 shows that the second attempt really moved the thumb.
        if (c.from == "volume") {
            EXPECT_EQ(desk.sim->element("volume")->value->number(), 0.75);
        }
    }
}

// Finder's window on Documents beside a message being written in Mail.
struct FilesDesk : ::testing::Test {
    // Members are destroyed in reverse order: the verb goes before the desk it refers to, and the
    // folder is removed last, after the desk that was built on it.
    P::Testing::TemporaryFolder home{"drags"};
    std::unique_ptr<ActDesk> desk;
    std::unique_ptr<DragVerb> verb;

    void SetUp() override {
        fs::create_directories(home.path() / "Documents" / "Archive");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the scene is given the folder.
        std::ofstream(home.path() / "Documents" / "report.txt", std::ios::binary) << "numbers\n";
        auto scene = ToviSim::Scene::standard();
        scene.home = home.path().string();
        // The window begins at x 1080, well to the right of the drop points near x 700, so it does
        // not cover them.
        ToviSim::Library::addFolderWindow(scene, "Documents", P::makeRect(1080, 90, 340, 400));
        ToviSim::Library::addMailComposer(scene);
        desk = std::make_unique<ActDesk>(scene);
        // Built last, since making it takes the look, which has to show both the Finder window and
        // the composer.
        verb = std::make_unique<DragVerb>(DragVerb{*desk});
    }
    [[nodiscard]] Point rowOf(const std::string& name) const {
        // Reads the row's frame from the running simulation. The row must exist and have a frame,
        // as both are dereferenced without a check.
        const auto middle = desk->sim->element("finder.folder.Documents.row." + name)->frame->center();
        return {middle.x, middle.y};
    }
    // The reference points into the verb's look, so it lasts only as long as that look is neither
    // replaced nor destroyed.
    [[nodiscard]] const ToviCore::ScreenWindow& mailWindow() const {
        for (const auto& w : verb->look.windows)
            if (w.app == "Mail") return w;
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and some window is still returned. That needs a look with at least one window.
        ADD_FAILURE() << "the look lists no window of Mail";
        return verb->look.windows.front();
    }
    [[nodiscard]] bool attached(const std::string& name) const {
        return desk->sim->element("mail.body.attachment." + name).has_value();
    }
};

TEST_F(FilesDesk, AFinderRowDroppedOnTheMessageBecomesItsAttachment) {
    const auto result = verb->drag(pixel(verb->look, rowOf("report.txt")), pixel(verb->look, {680, 480}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_TRUE(attached("report.txt"));
    EXPECT_TRUE(fs::exists(home.path() / "Documents" / "report.txt")) << "attaching leaves the file";
    EXPECT_EQ(verb->letGo(), "up@680,480/1");
}

TEST_F(FilesDesk, ADropOntoANamedWindowEndsAtItsLiveDropPoint) {
    const auto& mail = mailWindow();
    ActContext context{ToviCore::CancelToken::make(), std::nullopt};
    // Asked before the drag, while the message has no attachment yet, with the same window and
    // point that the drag is then given.
    const Point drop = desk->actuator->liveDropPoint(mail, {700, 247}, {}, context);
    // The pixel names (700, 247), but because the window is passed as well, the release is
    // expected at the drop point worked out above.
    const auto result = verb->drag(pixel(verb->look, rowOf("report.txt")), pixel(verb->look, {700, 247}), &mail);
    EXPECT_TRUE(result.ok) << result.message;
    ASSERT_TRUE(result.point);
    EXPECT_EQ(*result.point, drop);
    // The casts cut off any fraction, so this text can match only if the record shows the drop
    // point with the same whole numbers.
    EXPECT_EQ(verb->letGo(),
              "up@" + std::to_string(static_cast<int>(drop.x)) + "," + std::to_string(static_cast<int>(drop.y)) + "/1");
    EXPECT_NE(result.message.find("let go over Mail's window"), std::string::npos) << result.message;
    EXPECT_TRUE(attached("report.txt")) << "the drop point lies in the message body";
}

TEST(DragVerbTest, DragsThatCannotSucceedAreRefusedBeforeAnyEvent) {
    struct Case {
        std::string name;
        // Runs between the look and the drag, so what it changes is something the look cannot have
        // shown.
        std::function<void(ActDesk&)> arrange;  // after the look
        std::string from;                       // a key; empty: an id no look gave; "@": the slider's middle
        Point to;
        std::string message;
    };
    const std::vector<Case> cases{
        {"an old id",
         [](ActDesk&) {},
         "",
         {270, 510},
         "element 9999 is not in the latest look at the screen; look again and use a current id"},
        {"no permission to post events or be trusted",
         [](ActDesk& d) {
             // Trust and both permissions are taken away together. This row starts from a pixel,
             // so the refusal does not depend on finding an element by id.
             d.sim->setTrusted(false);
             ToviSim::PermissionsSpec none;
             none.postEvents = false;
             none.accessibility = false;
             d.sim->setPermissions(none);
         },
         "@",
         {270, 510},
         "Lanternfly is not allowed to control the mouse; turn on Accessibility for Lanternfly"},
        {"the program's own bar over the end",
         [](ActDesk& d) {
             // The bar spans x 250 to 310 and y 490 to 530. It covers the end at (270, 510) but
             // not the start at (220, 510), so it is the end that gets refused.
             d.actuator->updateSettings([](ActuatorSettings& s) {
                 s.ownWindows = [] { return std::vector<ToviCore::Rect>{{250, 490, 60, 40}}; };
             });
             // The same rectangle also goes into the window list under the program's own process
             // id, so the setting and the list agree.
             d.rows->front.push_back(
                 Testing::windowRow(ActDesk::ownPID, 900, P::makeRect(250, 490, 60, 40), 3, 1, "Lanternfly"));
         },
         "volume",
         {270, 510},
         "that spot is under Lanternfly's own bar; use the element's id, or choose a nearby point"},
        {"another window on top where the drag ends since the look showed Mail's there",
         [](ActDesk& d) {
             // Covers (1100, 300), the end, and leaves the start clear. The window belongs to the
             // app that owns the slider, yet the drag is still refused, since the look had Mail
             // there.
             d.rows->front.push_back(Testing::windowRow(d.pid("notes"), 999, P::makeRect(1050, 250, 100, 100)));
         },
         "volume",
         {1100, 300},
         "the screen changed since I looked (another window is on top where the drag ends); look again"},
        {"another checkbox drawn where the one to drag is listed",
         [](ActDesk&) {},
         "hidden",
         {270, 510},
         "the app reports \u201CHidden\u201D (checkbox) at a place where it shows \u201CCover\u201D, so the pointer "
         "would act on that instead; do it with presses by id instead: press the thing, then press where it goes"},
        {"another app's window over the start since the look",
         [](ActDesk& d) {
             // Spans x 100 to 400 and y 480 to 580, so it covers both the start and the end. The
             // sentence expected is the one for the start, unlike the case where only the end is
             // covered.
             d.rows->front.push_back(Testing::windowRow(d.pid("mail"), 711, P::makeRect(100, 480, 300, 100)));
         },
         "volume",
         {270, 510},
         "the screen changed since I looked (another window is on top there now); look again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each row keeps one row's settings, permissions and extra windows out of
        // the next.
        ActDesk desk{controlsScene()};
        DragVerb verb{desk};
        // Must come after the verb is built: done earlier, the change would be part of the look
        // and there would be nothing stale to refuse.
        c.arrange(desk);
        const Target from = c.from.empty()  ? Target::element(9999)
                            : c.from == "@" ? pixel(verb.look, {220, 510})
                                            : verb.id(c.from);
        const auto result = verb.drag(from, pixel(verb.look, c.to));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(verb.posted().empty()) << "nothing is posted after a refusal";
        // Checked in every row, including those that drag something else, so a refusal that still
        // moved the slider would show.
        EXPECT_EQ(desk.sim->element("volume")->value->number(), 0.5);
    }
}

TEST(DragVerbTest, AStopDuringTheHoldLetsGoAtTheStart) {
    ActDesk desk{controlsScene()};
    DragVerb verb{desk};
    auto token = ToviCore::CancelToken::make();
    ActContext context{token, std::nullopt};
    // Calls the actuator's drag directly instead of perform, because this test needs to set the
    // hold time itself.
    const MacActuator::Acting acting{.observation = &verb.look, .dropOnto = nullptr, .context = context};
    // The 2000 ms hold leaves a wide span with the button down and the pointer still at the start,
    // and the token is cancelled within it.
    const auto said = Testing::cancelWhileHeld(desk, *token, [&] {
        return desk.actuator->drag({verb.id("volume"), pixel(verb.look, {270, 510})}, acting, {.holdMS = 2000}).message;
    });
    EXPECT_EQ(said, "stopped");
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    const auto events = verb.posted();
    ASSERT_FALSE(events.empty());
    // The release is at the slider's middle, where the button went down, and it is the last event:
    // a stopped drag does not move the pointer back as a finished one does.
    EXPECT_EQ(events.back(), "up@220,510/1");
    EXPECT_EQ(desk.sim->element("volume")->value->number(), 0.5);
}

}  // namespace
}  // namespace ToviAct
