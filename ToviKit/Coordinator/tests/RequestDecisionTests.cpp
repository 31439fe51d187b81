// What a request becomes, from the request and the state alone, over the
// real reflex router.
#include <gtest/gtest.h>

#include "ToviKit/Coordinator/RequestDecision.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviKit {
namespace {

using ToviUI::UIListenMode;

// The defaults describe an idle app with listening off, so a row names just what differs from
// that. Designated initializers must follow the order of declaration, so moving a field can stop
// rows from compiling.
struct Given {
    bool question = false;
    bool card = false;
    // askPending and confirmPending stand for a question or card that exists but is not shown yet.
    // The phone rows set them without question or card: the words still answer the question, and a
    // pending card still blocks them.
    bool askPending = false;
    bool confirmPending = false;
    bool running = false;
    // Means that the running work is a list of ready actions. Such a list cannot be steered, so
    // with running also set, new words become a task of their own.
    bool instant = false;
    bool awaitingAnswer = false;
    UIListenMode listen = UIListenMode::off;
    // In guide mode the router's ready actions are dropped: "open safari" becomes a task, where
    // the balanced setting used otherwise gives one action.
    bool guide = false;
    // A self-hosted provider makes a new task wait for its server, unless liveModel names a live
    // model.
    bool selfHosted = false;
    const char* liveModel = "";
    // Compared with the fixed time of 100 in stateOf. At 101 the follow-up is still open and
    // unaddressed speech passes; at the default 0 it is long over and the same words are ignored.
    double followUpUntil = 0;
    // A plain pointer: a table of optionals makes GCC 12 at -O3 warn falsely (maybe-uninitialized).
    const char* screenUnavailable = nullptr;
};

// The decision is the full log text, so a wrong follow-up mark or a missing remark such as "(not
// addressed)" fails the row just as a wrong kind does.
struct Case {
    const char* name;
    Given given;
    Request request;
    const char* decision;
};

// Turns a row into the state that decide takes, with the time and wake name fixed. The returned
// state holds a reference to the counter, so the caller's int must outlive it.
RequestState stateOf(const Given& g, int& frontAppReads) {
    return {
        .questionOpen = g.question,
        .cardOpen = g.card,
        .askPending = g.askPending,
        .confirmPending = g.confirmPending,
        .running = g.running,
        .instantTaskRunning = g.instant,
        .awaitingAnswer = g.awaitingAnswer,
        .listenMode = g.listen,
        .autonomy = g.guide ? ToviUI::UIAutonomy::guide : ToviUI::UIAutonomy::balanced,
        .provider = g.selfHosted ? ToviUI::UIProvider::selfHosted : ToviUI::UIProvider::demo,
        .liveModel = g.liveModel,
        .wakeName = "Lanternfly",
        .now = 100,
        .followUpUntil = g.followUpUntil,
        .screenUnavailable = g.screenUnavailable ? std::optional<std::string>(g.screenUnavailable) : std::nullopt,
        .frontApp =
            [&frontAppReads] {
                // Counts the read and then reports no app in front, so no decision in these tables
                // can depend on a particular front app.
                ++frontAppReads;
                return std::optional<ToviCore::AppInfo>();
            },
    };
}

// Leaves the source and both flags at the request's defaults; the wake-word gate lets such words
// through even when listening for the wake word.
Request typed(const char* text) { return {.text = text}; }
// With addressed set, speech passes the gate without the wake word in its text and gets no "(not
// addressed)" remark.
Request spoken(const char* text, bool addressed = false) {
    return {.text = text, .source = TaskSource::voice, .addressed = addressed};
}
// Phone words take a stricter path: "pause listening" is refused, and "yes" at an open card is
// blocked where the same typed word confirms it.
Request fromPhone(const char* text) { return {.text = text, .fromCompanion = true}; }

// The router of the coordinator's tests, over three apps.
ReflexRouting routerOverApps() {
    // Uses the same wake name as stateOf, so the router and the state agree on the word. "Safari"
    // has to be in the list for "open safari" to yield a ready action.
    return ReflexRouting(std::make_shared<ToviReflex::IntentRouter>(
        std::make_shared<ToviReflex::StaticAppDirectory>(std::vector<std::string>{"Safari", "Notes", "Mail"},
                                                         std::vector<std::string>{"Finder"}),
        "Lanternfly"));
}

// The spoken row writes it in lower case after the wake word. It must still be recognised, and the
// log keeps the letters as they were given.
constexpr const char* review = "Physician review: the chart";

// The groups go roughly from what is decided first to what is left over. For example, "Lanternfly
// write to Sam" loses its first word at the gate, yields no ready action and finds no running task
// to steer, so it ends as "task: write to Sam; follow-up accepted". With the screen locked a task
// still results, but carries the reason, its "Stopped:" turned into "Not now:".
TEST(RequestDecision, IsDecidedFromTheRequestAndTheStateAlone) {
    const Case cases[] = {
        // Nothing, and the clinical review before anything else.
        {"blank", {}, typed("  \t "), "ignored: empty"},
        {"review first, even at a question", {.question = true}, typed(review), "review: Physician review: the chart"},
        {"review past the wake word",
         {.listen = UIListenMode::wakeWord},
         spoken("Lanternfly, physician review: the chart"),
         "review: physician review: the chart"},
        // From the phone.
        {"phone stop", {.running = true}, fromPhone("stop"), "stop all"},
        {"phone control refused",
         {.running = true},
         fromPhone("pause listening"),
         "blocked: Use the laptop for Lanternfly settings."},
        {"phone at a card",
         {.card = true, .running = true},
         fromPhone("yes"),
         "blocked: Review the pending step first."},
        {"phone at a card not shown yet",
         {.confirmPending = true, .running = true},
         fromPhone("go on"),
         "blocked: Review the pending step first."},
        {"phone answers a question not shown yet",
         {.askPending = true},
         fromPhone("the blue one"),
         "answer: the blue one"},
        {"phone steers",
         {.running = true},
         fromPhone("use the blue one"),
         "steer from the phone: use the blue one; follow-up accepted"},
        // A question open.
        {"question answered", {.question = true}, typed("the blue one"), "answer: the blue one; follow-up raised"},
        {"question: a control", {.question = true}, spoken("stop"), "control: stop"},
        {"question: the wake word is taken off",
         {.question = true, .listen = UIListenMode::wakeWord},
         spoken("Lanternfly the blue one"),
         "answer: the blue one; follow-up raised"},
        {"question: unaddressed speech",
         {.question = true, .listen = UIListenMode::wakeWord},
         spoken("the blue one"),
         "ignored: no wake word"},
        {"question: addressed speech",
         {.question = true, .listen = UIListenMode::wakeWord},
         spoken("the blue one", true),
         "answer: the blue one; follow-up raised"},
        // The wake-word gate, listening for the wake word.
        {"wake word alone", {.listen = UIListenMode::wakeWord}, spoken("Lanternfly"), "wake word; follow-up raised"},
        {"no wake word, no follow-up",
         {.listen = UIListenMode::wakeWord},
         spoken("write to Sam"),
         "ignored: no wake word"},
        {"no wake word within the follow-up",
         {.listen = UIListenMode::wakeWord, .followUpUntil = 101},
         spoken("write to Sam"),
         "task: write to Sam (not addressed); follow-up accepted"},
        {"no wake word, a task running: a control passes",
         {.running = true, .listen = UIListenMode::wakeWord},
         spoken("stop"),
         "control: stop; follow-up accepted"},
        {"no wake word, a task running: other words do not",
         {.running = true, .listen = UIListenMode::wakeWord},
         spoken("use the blue one"),
         "ignored: no wake word"},
        {"wake word then a request",
         {.listen = UIListenMode::wakeWord},
         spoken("Lanternfly write to Sam"),
         "task: write to Sam; follow-up accepted"},
        {"addressed speech skips the gate",
         {.listen = UIListenMode::wakeWord},
         spoken("write to Sam", true),
         "task: write to Sam; follow-up accepted"},
        // The gate when listening takes every utterance: the exact wake word.
        {"continuous: wake word alone",
         {.listen = UIListenMode::continuous},
         spoken("hey Lanternfly"),
         "wake word; follow-up raised"},
        {"continuous: wake word taken off",
         {.listen = UIListenMode::continuous},
         spoken("ok Lanternfly, write to Sam"),
         "task: write to Sam; follow-up accepted"},
        {"continuous: no wake word",
         {.listen = UIListenMode::continuous},
         spoken("write to Sam"),
         "task: write to Sam (not addressed); follow-up accepted"},
        {"typed words pass the gate",
         {.listen = UIListenMode::wakeWord},
         typed("write to Sam"),
         "task: write to Sam; follow-up accepted"},
        // A card open.
        {"card: yes", {.card = true, .running = true}, typed("yes"), "control: confirmYes; follow-up accepted"},
        {"card: other words decline it",
         {.card = true, .running = true},
         typed("not that file"),
         "decline, steer: not that file; follow-up accepted"},
        // The router, the running task, a new task.
        {"ready actions", {}, typed("open safari"), "actions: 1 for open safari; follow-up accepted"},
        {"guide drops ready actions", {.guide = true}, typed("open safari"), "task: open safari; follow-up accepted"},
        {"a control", {.running = true}, typed("stop"), "control: stop; follow-up accepted"},
        {"steer the running task",
         {.running = true},
         typed("use the blue one"),
         "steer: use the blue one; follow-up accepted"},
        {"a ready action list running is not steered",
         {.running = true, .instant = true},
         typed("write to Sam"),
         "task: write to Sam; follow-up accepted"},
        {"the self-hosted server",
         {.selfHosted = true},
         typed("write to Sam"),
         "task: write to Sam (waits for the server); follow-up accepted"},
        {"a live model needs no server",
         {.selfHosted = true, .liveModel = "gemini-live"},
         typed("write to Sam"),
         "task: write to Sam; follow-up accepted"},
        {"the screen locked",
         {.screenUnavailable = "Stopped: the screen locked."},
         typed("write to Sam"),
         "task: write to Sam (not now: Not now: the screen locked.); follow-up accepted"},
    };
    const ReflexRouting router = routerOverApps();
    for (const auto& c : cases) {
        // Needed here just to build the state; the number of reads is checked in the next test.
        int frontAppReads = 0;
        EXPECT_EQ(decide(c.request, stateOf(c.given, frontAppReads), router).log(), c.decision) << c.name;
    }
}

// The app in front is passed as a function so that it is looked up on demand. The blank text, the
// answer and the ignored speech are settled before the router and must not call it; the two rows
// that reach the router call it once.
TEST(RequestDecision, AsksForTheAppInFrontOnlyWhenTheRouterNeedsIt) {
    const ReflexRouting router = routerOverApps();
    const struct {
        Given given;
        Request request;
        // An exact count, so a second lookup within one decision fails as well as a needless first
        // one.
        int reads;
    } cases[] = {
        {{}, typed(""), 0},
        {{.question = true}, typed("the blue one"), 0},
        {{.listen = UIListenMode::wakeWord}, spoken("write to Sam"), 0},
        {{}, typed("write to Sam"), 1},
        {{.card = true, .running = true}, typed("yes"), 1},
    };
    for (const auto& c : cases) {
        int reads = 0;
        (void)decide(c.request, stateOf(c.given, reads), router);
        // The decision itself is dropped above, since only the lookups matter here. The request's
        // text labels a failure, and it is blank for the first row.
        EXPECT_EQ(reads, c.reads) << c.request.text;
    }
}

}  // namespace
}  // namespace ToviKit
