// 1,000 characters typed into a text view of the simulated desktop
// through the type verb, the two ways it puts text in: by accessibility
// insert into a native text view (one action: set "AXSelectedText", read
// "AXValue" back), and by key events into a web page's text view, which
// gets no direct insert (the verb sends at most 400 characters as keys, so
// the 1,000 go as actions of 400, 400 and 200; each chunk of 20 units held
// 4 ms, on a clock that jumps to the end of every wait). Each reported as
// the median of repetitions; the text view is emptied between them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/JumpClock.h"

namespace {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// Sleeps by jumping the clock to their end.
class JumpSleeper : public ToviCore::Sleeper {
public:
    explicit JumpSleeper(ToviTesting::JumpClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        if (token && token->isCancelled()) return false;
        return clock_.sleepUntil(clock_.now() + seconds, {});
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken* token) override {
        if (condition()) return true;
        if (token && token->isCancelled()) return false;
        (void)clock_.sleepUntil(deadline, {});
        return condition();
    }
    void notify() override {}

private:
    ToviTesting::JumpClock& clock_;
};

// Words, spaces, capitals and punctuation: 1,000 characters.
std::string thousand() {
    const std::string sentence = "The quick brown Fox jumps over 12 lazy dogs; then, it rests! ";
    std::string text;
    while (text.size() < 1000) text += sentence;
    text.resize(1000);
    return text;
}

// A notes app with a text view of each kind, the one `focused` holding the focus.
ToviSim::Scene notes(const std::string& focused) {
    using namespace ToviSim;
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Notes", "org.lanternfly.notes", "notes"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Notes", P::makeRect(100, 100, 800, 600), "w"));
    auto native = NodeSpec::textArea("native", "").withFrame(P::makeRect(100, 130, 800, 280));
    auto web = NodeSpec::textArea("web", "").withFrame(P::makeRect(100, 420, 800, 270));
    web.attributes["AXDOMIdentifier"] = P::AttributeValue(std::string("comment"));
    w.add(focused == "native" ? native.focusedNode() : native);
    w.add(focused == "web" ? web.focusedNode() : web);
    return scene;
}

struct Fixture {
    ToviTesting::JumpClock clock;
    JumpSleeper sleeper{clock};
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::unique_ptr<P::ScopedDesktop> scoped;
    std::unique_ptr<ToviAct::MacActuator> actuator;
    ToviCore::Observation look;
    P::Element view;

    explicit Fixture(const std::string& key) {
        sim = std::make_unique<ToviSim::SimDesktop>(clock, notes(key));
        scoped = std::make_unique<P::ScopedDesktop>(sim->desktop());
        actuator =
            std::make_unique<ToviAct::MacActuator>(ToviAct::MacActuator::Setup{.clock = &clock, .sleeper = &sleeper});
        look.app = ToviCore::AppInfo{.name = "Notes", .bundleID = "org.lanternfly.notes", .pid = *sim->pidOf("notes")};
        view = sim->axElement(key);
    }
    void empty() {
        (void)AX::set(view, P::AXAttr::value, P::AttributeValue(std::string()));
        sim->clearEvents();
    }
    // One type action into whatever has the keyboard; false when it failed or went another way.
    bool type(const std::string& text, std::string_view via) {
        const auto result = actuator->perform(ToviCore::Action::Type{text, std::nullopt, false, false}, &look,
                                              ToviCore::CancelToken::make());
        return result.ok && result.via == via;
    }
    [[nodiscard]] std::size_t length() const {
        return P::Text::clusterCount(AX::string(view, P::AXAttr::value).value_or(""));
    }
};

void BM_Type1000ByAccessibilityInsert(benchmark::State& state) {
    Fixture f("native");
    const auto text = thousand();
    for (auto _ : state) {
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
        if (!f.type(text, "ax-insert")) {
            state.SkipWithError("the text did not go in by accessibility insert");
            return;
        }
    }
    state.counters["characters"] = static_cast<double>(f.length());
}
BENCHMARK(BM_Type1000ByAccessibilityInsert)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Type1000ByKeyEvents(benchmark::State& state) {
    Fixture f("web");
    const auto text = thousand();
    for (auto _ : state) {
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
        for (std::size_t at = 0; at < text.size(); at += 400)
            if (!f.type(text.substr(at, 400), "key-events")) {
                state.SkipWithError("the text did not go in by key events");
                return;
            }
    }
    state.counters["characters"] = static_cast<double>(f.length());
}
BENCHMARK(BM_Type1000ByKeyEvents)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
