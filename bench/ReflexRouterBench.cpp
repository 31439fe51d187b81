// The reflex router answers while the person waits: each utterance of a
// table of 200 mixed ones is timed alone; the counters give the median and
// the slowest per-utterance time in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace {

using ToviReflex::IntentRouter;
using ToviReflex::ReflexContext;

// Returns exactly 200 utterances: the 100 phrases below as they stand, then each again with polite
// words around it. ReflexRouterUtterance takes its median from fixed positions, so the length must
// not change on its own.
std::vector<std::string> utterances() {
    // The phrases mix short commands, chained commands, questions and free requests, with near
    // pairs that differ in a single detail, such as "type the date" with and without quotes, "open
    // youtube in safari" and "in notes", or scrolling 3 and 25 times. A phrase's position also
    // decides which opening its second form gets, so inserting one shifts the openings of those
    // after it.
    const std::vector<std::string> base{"undo",
                                        "copy that",
                                        "paste",
                                        "select all",
                                        "save",
                                        "close tab",
                                        "close this window",
                                        "new tab",
                                        "next tab",
                                        "zoom in",
                                        "full screen",
                                        "minimize",
                                        "left half",
                                        "switch windows",
                                        "go back",
                                        "reload page",
                                        "scroll down",
                                        "scroll up a little",
                                        "scroll to the top",
                                        "page down",
                                        "volume up",
                                        "a bit quieter",
                                        "mute",
                                        "brighter",
                                        "dim the screen",
                                        "next song",
                                        "play",
                                        "lock the screen",
                                        "take a screenshot",
                                        "dark mode",
                                        "turn on do not disturb",
                                        "mission control",
                                        "press enter",
                                        "press command shift 4",
                                        "press tab twice",
                                        "hit escape 3 times",
                                        "press the blue button",
                                        "set the volume to 40",
                                        "volume to twenty five percent",
                                        "scroll down 3 times",
                                        "type hello world and press return",
                                        "type \"the date\"",
                                        "type milk and eggs",
                                        "type 3 sentences about dogs",
                                        "search cats",
                                        "search youtube for cats",
                                        "search the web for best pizza",
                                        "google the weather in paris",
                                        "look up the eiffel tower",
                                        "wikipedia Alan Turing",
                                        "search my files for taxes",
                                        "open safari",
                                        "open the downloads folder",
                                        "open youtube in safari",
                                        "go to github",
                                        "switch to notes",
                                        "quit slack",
                                        "force quit the pages app",
                                        "restart finder",
                                        "hide mail",
                                        "open settings",
                                        "launch vs code",
                                        "open example dot com",
                                        "open safari and then new tab",
                                        "open chrome, then go to github",
                                        "open notes and press return and scroll down",
                                        "quit lanternfly",
                                        "stop listening",
                                        "new chat",
                                        "repeat that please",
                                        "be quiet",
                                        "hide lanternfly window",
                                        "shut lanternfly down",
                                        "stop",
                                        "never mind",
                                        "what is the weather",
                                        "how many tabs are open",
                                        "can you press return?",
                                        "why is the sky blue?",
                                        "tell me a joke",
                                        "write an email to my boss saying I am late",
                                        "book a table for two at eight tonight",
                                        "find the cheapest flight to tokyo next month",
                                        "summarize this page",
                                        "click the blue sign up button",
                                        "move the file to the trash",
                                        "what's on my calendar today",
                                        "reply to the last message from sam",
                                        "open the recipes folder",
                                        "close spotify",
                                        "open notes.md",
                                        "switch to the downloads folder",
                                        "open youtube in notes",
                                        "quit mission control",
                                        "type the date",
                                        "search this page for cats",
                                        "go to Example.org/Docs",
                                        "open a b c d e f g",
                                        "open the google earth app",
                                        "scroll down 25 times"};
    std::vector<std::string> out = base;
    // Walks base and not out, because push_back on out may reallocate it and would invalidate an
    // iterator into it.
    for (const auto& b : base) {
        // Matters once base grows past 100 phrases: with 101, the loop adds 99 and the last two
        // get no second form.
        if (out.size() >= 200) break;
        // The openings alternate with the parity of the current length. It starts at 100, which is
        // even, so the first addition is "um undo please" and the second "hey lanternfly, could
        // you please copy that please".
        out.push_back((out.size() % 2 ? "hey lanternfly, could you please " : "um ") + b + " please");
    }
    // Changes nothing while base has 100 phrases. A base of 90 would reach 180 and be padded with
    // 20 empty strings, and one above 200 would be cut.
    out.resize(200);
    return out;
}

// One iteration routes the whole table, so the benchmark's own time is for 200 utterances together
// with the clock reads between them. The per-utterance figures are in the counters.
void ReflexRouterUtterance(benchmark::State& state) {
    // Fixed lists keep the routing independent of the programs on the machine that runs the
    // benchmark. The second list names six of the twenty apps in the first.
    auto apps = std::make_shared<ToviReflex::StaticAppDirectory>(
        std::vector<std::string>{"Safari",     "Google Chrome", "Notes",           "Slack",
                                 "Finder",     "Pages",         "System Settings", "Visual Studio Code",
                                 "Mail",       "Google Earth",  "Spotify",         "Numbers",
                                 "Calculator", "Messages",      "Calendar",        "Music",
                                 "Photos",     "Preview",       "TextEdit",        "Terminal"},
        std::vector<std::string>{"Safari", "Slack", "Finder", "Pages", "Notes", "Mail"});
    // The router takes the assistant's name from AssistantName, while the table spells it out in
    // its phrases, so a rename there does not reach the utterances.
    IntentRouter router(apps, std::string(ToviCore::AssistantName::display));
    // The same context goes with each utterance, so one result is not fed into the next.
    ReflexContext context{ToviCore::AppInfo{"Safari", "com.apple.Safari", 42}, false, false, false};
    // Built before the loop, so putting the strings together is not timed.
    const auto lines = utterances();
    // Holds the shortest time seen for each utterance, by table position. The start value is far
    // above any real time in microseconds, so the first measurement replaces it.
    std::vector<double> best(lines.size(), 1e18);
    for (auto _ : state) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The two clock reads enclose nothing but the route call; keeping the result alive and
            // updating the minimum come after the second read.
            auto start = std::chrono::steady_clock::now();
            auto result = router.route(lines[i], context);
            auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(result);
            // Taking the minimum over the iterations filters out delays from outside, such as the
            // thread being interrupted: times of 9, 4 and 6 leave 4. The floating-point duration
            // keeps fractions of a microsecond, which a whole-number one would cut off.
            best[i] = std::min(best[i], std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    // Sorts a copy, so best stays in table order and its entries can still be matched to their
    // utterances.
    std::vector<double> sorted = best;
    std::sort(sorted.begin(), sorted.end());
    // With 200 values the middle pair is at indexes 99 and 100. A table of another length needs
    // other indexes, and one below 101 would be read past its end.
    state.counters["median_us"] = (sorted[99] + sorted[100]) / 2;
    // After the sort the last value is the largest, so this is the utterance whose best time is
    // worst, not the slowest single call measured.
    state.counters["slowest_us"] = sorted.back();
    state.counters["utterances"] = static_cast<double>(lines.size());
}
// The unit applies to the time of a whole pass over the table; the median and slowest counters
// stay in microseconds.
BENCHMARK(ReflexRouterUtterance)->Unit(benchmark::kMillisecond);

}  // namespace
