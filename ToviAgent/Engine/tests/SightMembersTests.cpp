// The engine's sight members over a scripted perceiver, settler and model
// session: when a task gets a resolver of sight words, locating through the
// task's own state, the fresh looks sight takes, look pictures, and the
// re-check of things read from the picture before a step acts. First, every
// operation the engine, the steps and the turns call of sight is named here.
#include <gtest/gtest.h>

#include <deque>

#include "ToviAgent/ActionLanguage/LiveOptions.h"
#include "ToviAgent/ActionLanguage/PointCheck.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Sight/SeenRecheck.h"
#include "ToviAgent/Sight/Waits.h"
#include "ToviAgent/Sight/Watch.h"
#include "ToviAgent/Sight/WatchLayer.h"
#include "ToviAgent/Sight/tests/SightFakes.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Point;
using Kind = Sight::Miss::Kind;

// The compiler does most of the checking: each `&Class::member` fails to build once that member is
// renamed, removed or made inaccessible. A second overload breaks it too, because `auto` cannot
// choose between two addresses. Nothing named this way is called, hence the maybe_unused marks;
// the EXPECT lines are what runs.
TEST(SightServices, EveryOperationTheEngineStepsAndTurnsCallIsThere) {
    // The action language's live forms and point checks.
    [[maybe_unused]] const auto parseLive = &ActionCodec::parseLive;
    [[maybe_unused]] const auto briefLive = &ActionCodec::briefLive;
    [[maybe_unused]] const auto describeLive = &ActionCodec::describeLive;
    [[maybe_unused]] const auto cellPoint = &PointCheck::cellPoint;
    [[maybe_unused]] const auto blindPoint = &PointCheck::blindPoint;
    [[maybe_unused]] const auto refusal = &PointCheck::refusal;
    // The sight vocabulary.
    [[maybe_unused]] const auto look = &Sight::look;
    [[maybe_unused]] const auto wanted = &Sight::wanted;
    [[maybe_unused]] const auto all = &Sight::Names::all;
    [[maybe_unused]] const auto isEmpty = &Sight::Names::isEmpty;
    [[maybe_unused]] const auto text = &Sight::Ask::text;
    [[maybe_unused]] const auto resolved = &Sight::resolved;
    [[maybe_unused]] const auto note = &Sight::note;
    [[maybe_unused]] const auto summary = &Sight::summary;
    [[maybe_unused]] const auto key = &Sight::key;
    [[maybe_unused]] const auto resultLine = &Sight::resultLine;
    [[maybe_unused]] const Sight::Found found{};
    // Builds a value instead of taking an address, so it holds the shape of the type: a look must
    // be constructible from a Closer that takes one piece of text.
    [[maybe_unused]] const Sight::Look aLook{Sight::Look::Closer{"the map"}};
    // Compares whole sets, so a key added to the vocabulary fails here just as a missing one does.
    EXPECT_EQ(Sight::keys(), (std::set<std::string>{"see", "seen", "sight"}));
    // Columns count from one: the 26 letters cover 1 to 26, so 27 is the first label with two
    // letters.
    EXPECT_EQ(GridLabels::column(27), "AA");
    [[maybe_unused]] const auto range = &GridLabels::range;
    // Live actions and watches.
    [[maybe_unused]] const auto isLoop = &LiveLoop::isLoop;
    [[maybe_unused]] const auto run = &LiveLoop::run;
    [[maybe_unused]] const auto outcome = &LiveLoop::outcome;
    [[maybe_unused]] const auto add = &LiveBatch::add;
    [[maybe_unused]] const auto apply = &LiveBatch::apply;
    [[maybe_unused]] const auto watch = &WatchCapture::run;
    [[maybe_unused]] const auto message = &WatchCapture::message;
    [[maybe_unused]] const auto changed = &WatchCapture::changed;
    [[maybe_unused]] const auto compose = &WatchStrip::compose;
    // Pictures and the watch layer.
    [[maybe_unused]] const auto thumb = &PictureThumb::make;
    [[maybe_unused]] const auto differ = &PictureThumb::differ;
    [[maybe_unused]] const auto cells = &PictureChange::cells;
    [[maybe_unused]] const auto compare = &PictureChange::compare;
    [[maybe_unused]] const auto line = &PictureChange::line;
    [[maybe_unused]] const PictureChange::Change change{};
    [[maybe_unused]] const auto render = &Pictures::render;
    [[maybe_unused]] const auto describe = &WatchLayer::describe;
    [[maybe_unused]] const auto sameView = &WatchLayer::sameView;
    [[maybe_unused]] const auto cropRect = &WatchLayer::cropRect;
    [[maybe_unused]] const auto secureMask = &WatchLayer::secureMask;
    [[maybe_unused]] const auto cropNote = &WatchLayer::cropNote;
    // The task's waits.
    [[maybe_unused]] const auto sleep = &Waits::sleep;
    // A template has no single address, so one instantiation is named; bool stands for whatever
    // type a caller waits on.
    [[maybe_unused]] const auto first = &Waits::first<bool>;
    // The engine's members.
    [[maybe_unused]] const auto locate = &AgentEngine::locate;
    [[maybe_unused]] const auto sightLook = &AgentEngine::sightLook;
    [[maybe_unused]] const auto recheckSeen = &AgentEngine::recheckSeen;
    [[maybe_unused]] const auto liveLabelled = &AgentEngine::liveLabelled;
    [[maybe_unused]] const auto showLook = &AgentEngine::showLook;
    [[maybe_unused]] const auto sightResolver = &AgentEngine::sightResolver;
    [[maybe_unused]] const auto boardKey = &AgentEngine::boardKey;
    [[maybe_unused]] const auto noSuchLabel = &AgentEngine::noSuchLabel;

    // The reports start empty.
    const LiveReport report;
    // Designated initialisers must follow the order in which the fields are declared, so
    // reordering these counters in LiveReport stops the build here.
    EXPECT_EQ(report, (LiveReport{.acted = 0, .looks = 0, .absent = 0, .same = 0, .still = 0, .stale = 0}));
    EXPECT_EQ(report.seconds, 0);
    EXPECT_FALSE(report.stopped);
    // The `||` turns each optional into a bool, so one check says that none of them holds a value.
    EXPECT_FALSE(report.failure || report.region);
    EXPECT_TRUE(report.delaysMS.empty() && report.questionMS.empty() && report.lookMS.empty() &&
                report.prepareMS.empty() && report.actMS.empty());
    const WatchResult result;
    EXPECT_TRUE(result.frames.empty() && result.lookMS.empty());
    EXPECT_FALSE(result.failure || result.areaNote || result.stopped);
}

// Looks come from a queue, each once (the last one again once it runs dry), each with the options it was asked with.
class ScriptedPerceiver : public ToviCore::Perceiver {
public:
    // Records the options before anything else, so asked() also counts a look during which the
    // task is stopped.
    Observation observe(const ToviCore::ObserveOptions& options) override {
        std::lock_guard<std::mutex> guard(lock_);
        asked_.push_back(options);
        // The hook runs while lock_ is held. It may advance the clock or cancel a token, but
        // calling queue() or asked() from it would deadlock, as std::mutex is not recursive.
        if (during) during();
        if (!looks_.empty()) {
            // The look leaves the queue but stays in last_, which answers later calls once the
            // queue is empty. If nothing was ever queued, the answer is a default Observation with
            // id and elements unset by the test.
            last_ = std::move(looks_.front());
            looks_.pop_front();
        }
        return last_;
    }
    // Gives the scripted answer whatever rectangles and look it is handed: true for unchanged,
    // false for changed, and nullopt unless a test sets it. The counter tells a re-check that
    // asked from one that passed without asking.
    std::optional<bool> seenUnchanged(const std::vector<ToviCore::Rect>&, const Observation&) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++unchangedAsked;
        return unchanged;
    }
    void queue(Observation look) {
        std::lock_guard<std::mutex> guard(lock_);
        looks_.push_back(std::move(look));
    }
    // Returns a copy made under the lock, so a test can read it while the engine goes on looking.
    std::vector<ToviCore::ObserveOptions> asked() const {
        std::lock_guard<std::mutex> guard(lock_);
        return asked_;
    }
    // These three are public and tests touch them without the lock, so set them before the call
    // that uses them and read the count after it has returned.
    std::function<void()> during;
    std::optional<bool> unchanged;
    int unchangedAsked = 0;

private:
    mutable std::mutex lock_;
    std::deque<Observation> looks_;
    Observation last_;
    std::vector<ToviCore::ObserveOptions> asked_;
};

class CountingSettler : public ToviCore::Settler {
public:
    // Returns at once with a fixed 40, the same figure as the 0.04 seconds by which the booking
    // test moves the clock. Unlike the perceiver's hook, this one runs with no lock held.
    double settle(const Action&, const ToviCore::ActionResult&,
                  const std::shared_ptr<ToviCore::CancelToken>&) override {
        ++settles;
        if (during) during();
        return 40;
    }
    std::function<void()> during;
    int settles = 0;
};

// A Notes window of 1000 × 800 pixels with a real picture, a button from the
// tree (3) and a word read from the picture (1001).
Observation notesLook(std::uint64_t id, std::string seenLabel = "Save") {
    // Only the label of the word read from the picture varies, so two looks can differ in that one
    // text while id 1001 and its frame stay the same.
    auto o = ToviTesting::look(
        {.id = id,
         .app = ToviCore::AppInfo{.name = "Notes", .bundleID = "com.apple.Notes", .pid = 42},
         .windowTitle = "Shopping",
         .map = ToviCore::ScreenMap::identity(1000, 800),
         .elements = {ToviTesting::element({.id = 3, .role = "button", .label = "Share", .frame = {40, 40, 60, 20}}),
                      ToviTesting::element({.id = 1001,
                                            .role = "text",
                                            .label = std::move(seenLabel),
                                            .frame = {300, 300, 80, 20},
                                            .seen = true})},
         .windows = {ToviTesting::window({.number = 1, .frame = {0, 0, 1000, 700}, .front = true})}});
    // The picture has the same 1000 × 800 size as the map and the Screenshot below; change all
    // three together, or points worked out from the picture no longer match the screen.
    ToviPlatform::Picture p(1000, 800, ToviPlatform::Colour::white());
    o.screenshot = ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(p, 0.8), 1000, 800};
    return o;
}

// Every test starts with a running model task that has a session and has been shown look 1. Looks
// queued by a test carry other ids, so an id tells which look was used.
class SightMembers : public AgentEngineTest {
protected:
    void SetUp() override {
        // The scripted parts go into the base fixture's members before makeEngine runs, since the
        // engine is built over them.
        perceiver = looks;
        settler = settling;
        EngineSettings settings = noCeiling();
        // A task whose looks have no screenshot gets no resolver, so the tests that locate things
        // depend on this setting.
        settings.observe.screenshot = true;
        engine = makeEngine(settings, threads.spawn());
        task = engine->begin("click the save button", "model", [this](TaskContext& t) { t.setSession(session); });
        const auto shown = std::make_shared<const Observation>(notesLook(1));
        // Gives the task a screen to compare with: a later look whose map has another size counts
        // as moved.
        AgentEngine::show(shown, *task, std::nullopt);
    }
    // Uses the engine without a null check, so a test that resets it must put another in its
    // place. Stopping comes before joining so that threads waiting on the engine's work can end.
    void TearDown() override {
        engine->stop();
        threads.joinAll();
    }
    // The phases and steps the app was told of, in order, once the task has ended.
    std::vector<std::string> told() {
        // Ends the task itself, so call this after everything that needs it running. That end is
        // also where the closing "phase:idle" of each expected list comes from.
        engine->end(task, TaskState::done, "", std::nullopt, false);
        recordOf(task);
        std::vector<std::string> out;
        for (const auto& line : events.lines())
            if (line.starts_with("phase:") || line.starts_with("step:")) out.push_back(line);
        return out;
    }

    std::shared_ptr<ScriptedPerceiver> looks = std::make_shared<ScriptedPerceiver>();
    std::shared_ptr<CountingSettler> settling = std::make_shared<CountingSettler>();
    std::shared_ptr<SightFakes::FakeSession> session = std::make_shared<SightFakes::FakeSession>();
    std::shared_ptr<AgentEngine> engine;
    std::shared_ptr<TaskContext> task;
    EngineTesting::JoinedSpawn threads;
};

TEST_F(SightMembers, AResolverOnlyForAModelTaskWhoseLooksHavePicturesAndWhoseSessionAnswersAboutThem) {
    struct Case {
        const char* name;
        const char* kind;
        bool screenshot;
        bool session;
        bool pictures;
        bool resolver;
    };
    // The first row meets all the conditions and each later row breaks exactly one, so a failing
    // row names the condition that is no longer checked.
    const Case cases[] = {
        {"all four hold", "model", true, true, true, true},
        {"a reflex task", "reflex", true, true, true, false},
        {"looks without a screenshot", "model", false, true, true, false},
        {"no session", "model", true, false, true, false},
        {"a session that cannot answer about pictures", "model", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSettings settings = noCeiling();
        settings.observe.screenshot = c.screenshot;
        // The settings change before begin, so the row's task starts under its own screenshot
        // flag.
        engine->update(settings);
        auto asked = std::make_shared<SightFakes::FakeSession>();
        asked->pictures = c.pictures;
        auto t = engine->begin("find it", c.kind, [&](TaskContext& made) {
            if (c.session) made.setSession(asked);
        });
        // A task that may not look gets an empty resolver, which callers must test before calling.
        EXPECT_EQ(bool(engine->sightResolver(t)), c.resolver);
        // Handing out a resolver costs no question; the session is asked only when the resolver is
        // called.
        EXPECT_TRUE(asked->questions.empty());
    }
}

TEST_F(SightMembers, AResolverThatOutlivesItsEngineAnswersStopped) {
    auto resolver = engine->sightResolver(task);
    ASSERT_TRUE(resolver);
    engine->stop();
    // The engine's threads are joined before the last reference here is dropped, so what follows
    // tests the resolver alone and not a race with running work.
    threads.joinAll();
    engine.reset();
    // The resolver is called with its engine already gone. It has to notice that and answer with a
    // miss, without reaching for the engine or asking the session.
    const auto answer = resolver(Sight::Ask{"the Save button"});
    ASSERT_TRUE(std::holds_alternative<Sight::Miss>(answer));
    EXPECT_EQ(std::get<Sight::Miss>(answer), (Sight::Miss{"stopped", Kind::stopped}));
    EXPECT_TRUE(session->questions.empty());
    engine = makeEngine(noCeiling(), threads.spawn());  // for TearDown
}

TEST_F(SightMembers, LocatingKeepsItsCountsAndPictureOnTheTask) {
    // One look is queued for two questions; the count of looks below shows that the second
    // question reused it.
    looks->queue(notesLook(2));
    session->answers = {R"({"x":250,"y":500})", R"({"x":500,"y":500})"};
    auto resolver = engine->sightResolver(task);
    ASSERT_TRUE(resolver);
    const auto first = resolver(Sight::Ask{"the Save button"});
    ASSERT_TRUE(std::holds_alternative<Point>(first));
    // The model answers in thousandths of the picture: x is 250/1000 of 1000, which is 250, and y
    // is 500/1000 of 800, which is 400.
    EXPECT_EQ(std::get<Point>(first), (Point{250, 400}));
    // The picture of this epoch is used again; a performed action makes a new one needed.
    EXPECT_EQ(std::get<Point>(resolver(Sight::Ask{"the Cancel button"})), (Point{500, 400}));
    EXPECT_EQ(looks->asked().size(), 1u);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_EQ(task->t.modelCalls, 2);
        // Totals over both questions: the usage is added up on the task, not replaced by the
        // latest answer.
        EXPECT_EQ(task->sightUsage.inputTokens, 200);
        EXPECT_EQ(task->sightUsage.outputTokens, 10);
        EXPECT_EQ(task->sightLooks, 1);
        ASSERT_TRUE(task->sight);
        // Id 2 is the queued look, so the picture kept for locating is the fresh one and not look
        // 1 from SetUp.
        EXPECT_EQ(task->sight->second->id, 2u);
        EXPECT_TRUE(task->stickyPictures);
        EXPECT_TRUE(task->lastThumb);
    }
    const auto options = looks->asked().at(0);
    EXPECT_TRUE(options.screenshot);
    EXPECT_FALSE(options.seenTags);
    EXPECT_FALSE(options.seenWait) << "locating does not read the picture";
    EXPECT_EQ(told(), (std::vector<std::string>{"phase:observing", "phase:observing", "phase:observing", "phase:idle"}))
        << "the look and each question";
}

TEST_F(SightMembers, AScreenOtherThanTheOneShownIsAMissAndAStoppedTaskAsksNothing) {
    auto moved = notesLook(2);
    // The task was shown a screen 1000 wide and this one is 1200, so a point found on it would not
    // fit what the model was shown.
    moved.map = ToviCore::ScreenMap::identity(1200, 800);
    looks->queue(moved);
    const auto miss = engine->locate(Sight::Ask{"the Save button"}, task, session);
    ASSERT_TRUE(std::holds_alternative<Sight::Miss>(miss));
    EXPECT_EQ(std::get<Sight::Miss>(miss).kind, Kind::moved);
    task->token->cancel("stopped");
    const auto stopped = engine->locate(Sight::Ask{"the Save button"}, task, session);
    EXPECT_EQ(std::get<Sight::Miss>(stopped), (Sight::Miss{"stopped", Kind::stopped}));
    // Covers both calls: the moved screen and the stop are each noticed before the session is
    // asked anything.
    EXPECT_TRUE(session->questions.empty());
}

TEST_F(SightMembers, ASightLookSettlesTheLastActionFirstAndBooksItsTime) {
    looks->queue(notesLook(2));
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Puts the task in the state left by a click whose effect has not been waited for, without
        // performing a real step.
        task->unsettled = std::make_pair(Action(Action::Click{ToviCore::Target::element(3)}),
                                         ToviCore::ActionResult::success("ok", "ax-press"));
        task->unseenAction = true;
        task->compact = true;
    }
    settling->during = [this] { clock.advance(0.04); };
    looks->during = [this] { clock.advance(0.1); };
    // The two flags arrive at the perceiver as screenshot and seenWait: with false and true, this
    // look takes no picture but waits for the reading.
    const auto look = engine->sightLook(task, false, true);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->id, 2u);
    EXPECT_EQ(settling->settles, 1);
    const auto options = looks->asked().at(0);
    EXPECT_FALSE(options.screenshot);
    EXPECT_TRUE(options.seenWait);
    EXPECT_FALSE(options.seenTags);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_FALSE(task->unsettled);
        EXPECT_FALSE(task->unseenAction);
        // The hooks move the clock by 0.04 and 0.1 seconds, so 40 ms of settling plus 100 ms of
        // looking make 140.
        EXPECT_NEAR(task->sightBookedMS, 140, 1e-6);
    }
    // Settled now: the next look goes straight to the perceiver.
    ASSERT_TRUE(engine->sightLook(task, true, false));
    EXPECT_EQ(settling->settles, 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"phase:settling", "phase:observing", "phase:observing", "phase:idle"}));
}

TEST_F(SightMembers, ASightLookOfAStoppedTaskTakesNoLookAndLeavesTheActionUnsettled) {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->unsettled = std::make_pair(Action(Action::Click{ToviCore::Target::element(3)}),
                                         ToviCore::ActionResult::success("ok", "ax-press"));
    }
    // The stop arrives while the settler is running, so the task must be checked again between
    // settling and looking.
    settling->during = [this] { task->token->cancel("stopped"); };
    EXPECT_FALSE(engine->sightLook(task, true, false));
    EXPECT_TRUE(looks->asked().empty());
    std::lock_guard<std::mutex> guard(task->lock);
    // The action stays marked as unsettled, because no look was taken after it.
    EXPECT_TRUE(task->unsettled);
}

TEST_F(SightMembers, ACloserLookCountsItsQuestionOnTheTaskAndALabelledGridStaysLiveForTheScreen) {
    const auto screen = notesLook(1);
    // The area of the board in thousandths of the picture, as the session would answer when asked
    // where it is.
    session->answers = {R"({"x1":100,"y1":100,"x2":900,"y2":700})"};
    const auto grid = engine->showLook(Sight::Look{Sight::Look::Grid{"the board", 8, 8}}, task, screen);
    ASSERT_TRUE(grid && grid->image);
    const auto live = engine->liveLabelled(task, screen);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->grid.columns, 8);
    // The limit itself is already too old: at exactly keptSeconds the grid stops being live.
    clock.advance(LookPictures::keptSeconds);
    EXPECT_FALSE(engine->liveLabelled(task, screen)) << "120 seconds old";
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Finding the board took one question; drawing the labelled grid added none.
        EXPECT_EQ(task->t.modelCalls, 1);
        EXPECT_TRUE(task->labelled) << "kept, though no longer live";
        EXPECT_TRUE(task->labelSpec);
    }
    // A reflex task cannot look; nothing is asked.
    auto reflex = engine->begin("look", "reflex", [this](TaskContext& t) { t.setSession(session); });
    EXPECT_FALSE(engine->showLook(Sight::Look{Sight::Look::Closer{"the map"}}, reflex, screen));
    // Both tasks share this session, so a count still at one shows that the reflex task asked
    // nothing.
    EXPECT_EQ(session->questions.size(), 1u);
}

TEST_F(SightMembers, AnIdFromAnEarlierPictureIsRefusedAsAFailedStepWithItsEvent) {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Id 1002 was on an earlier picture, while the current look has only 3 and 1001. The
        // remembered label lets the refusal name what was meant.
        task->earlierSeen = {{1002, "Checkout"}};
    }
    Look obs = std::make_shared<const Observation>(notesLook(1));
    const Look before = obs;
    const auto outcome =
        engine->recheckSeen(Action(Action::Click{ToviCore::Target::element(1002)}), task, obs, 4, "click Checkout");
    ASSERT_TRUE(outcome);
    const std::string sentence = SeenRecheck::notOnThisPicture(1002, "Checkout");
    EXPECT_EQ(outcome->result, ToviCore::ActionResult::failure(sentence, "engine"));
    EXPECT_EQ(outcome->note, sentence);
    // The outcome is a plain failure with none of these flags set, even though the step's gate
    // below reads "denied".
    EXPECT_FALSE(outcome->ran || outcome->stopped || outcome->refused || outcome->declined);
    // recheckSeen can replace the caller's look, so this checks that a refusal leaves the same one
    // in place.
    EXPECT_EQ(obs, before);
    const auto steps = task->steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].index, 4);
    EXPECT_EQ(steps[0].action, "click");
    EXPECT_EQ(steps[0].summary, "click Checkout");
    EXPECT_FALSE(steps[0].ok);
    EXPECT_EQ(steps[0].via, "engine");
    // The step carries two texts: a fixed message here, and in detail the full sentence that is
    // also the outcome's note.
    EXPECT_EQ(steps[0].message, SeenRecheck::refusedMessage);
    EXPECT_EQ(steps[0].gate, "denied");
    EXPECT_EQ(steps[0].detail, sentence);
    // There is no "phase:observing" in the list: an id known to be from an earlier picture is
    // refused without a new look.
    EXPECT_EQ(told(), (std::vector<std::string>{"step:click Checkout", "phase:idle"}));
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_TRUE(task->stickyPictures);
    EXPECT_FALSE(task->picturesFromUnseen);
}

TEST_F(SightMembers, AChangedPictureIsLookedAtAgainBeforeTheStepActs) {
    struct Case {
        const char* name;
        const char* freshLabel;
        bool refused;
    };
    const Case cases[] = {
        {"still there: the step acts on the fresh look", "Save", false},
        {"its label changed", "Saved", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued anew for each row, since a look is used up once taken. "Saved" keeps the id and
        // frame of "Save", so a changed label alone is enough to refuse.
        looks->queue(notesLook(7, c.freshLabel));
        looks->unchanged = false;
        Look obs = std::make_shared<const Observation>(notesLook(1));
        const Look before = obs;
        const auto outcome =
            engine->recheckSeen(Action(Action::Click{ToviCore::Target::element(1001)}), task, obs, 1, "click Save");
        // An empty outcome means the step may go ahead; a filled one ends it here.
        ASSERT_EQ(bool(outcome), c.refused);
        if (c.refused) {
            EXPECT_EQ(outcome->note, SeenRecheck::movedOrGone(1001, "Save"));
            EXPECT_EQ(obs, before);
        } else {
            ASSERT_TRUE(obs);
            // The look is swapped for the fresh one, so the step that follows acts on current
            // positions and not on those of look 1.
            EXPECT_EQ(obs->id, 7u);
        }
    }
    EXPECT_EQ(looks->unchangedAsked, 2);
    EXPECT_EQ(task->steps().size(), 1u) << "only the refusal is a step";
}

TEST_F(SightMembers, AStopDuringTheFreshLookEndsTheStepAsStoppedWithNoStep) {
    looks->unchanged = false;
    // The perceiver still returns a look after this, but the stop takes precedence and that look
    // is not used to judge the click.
    looks->during = [this] { task->token->cancel("stopped"); };
    Look obs = std::make_shared<const Observation>(notesLook(1));
    const auto outcome =
        engine->recheckSeen(Action(Action::Click{ToviCore::Target::element(1001)}), task, obs, 1, "click Save");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->stopped);
    EXPECT_EQ(outcome->result, ToviCore::ActionResult::failure("stopped", "none"));
    EXPECT_FALSE(outcome->note);
    // A stop is not a failure of the step, so nothing is recorded, unlike the refusals above.
    EXPECT_TRUE(task->steps().empty());
}

TEST_F(SightMembers, AnUnchangedPictureAndActionsWithoutIdsPassWithoutALook) {
    looks->unchanged = true;
    Look obs = std::make_shared<const Observation>(notesLook(1));
    EXPECT_FALSE(
        engine->recheckSeen(Action(Action::Click{ToviCore::Target::element(1001)}), task, obs, 1, "click Save"));
    // A click on a bare point names no element, so there is nothing to compare and the perceiver
    // is not even asked whether the picture changed.
    EXPECT_FALSE(engine->recheckSeen(Action(Action::Click{ToviCore::Target::point(5, 5)}), task, obs, 1, "click"));
    EXPECT_TRUE(looks->asked().empty());
    // Two calls but one question: it came from the click on 1001.
    EXPECT_EQ(looks->unchangedAsked, 1);
}

}  // namespace
}  // namespace ToviAgent
