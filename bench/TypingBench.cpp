// 1,000 characters typed into a text view of the simulated desktop, the two
// ways the type verb puts text in: one accessibility insert of the whole
// text (set "AXSelectedText", read "AXValue" back), and key events, each
// character planned on the current keyboard layout and posted by the
// actuator's poster at the HID tap (its 4 ms between a press and its
// release on a clock that jumps to the end of every wait). Each reported
// as the median of repetitions; the text view is emptied between them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/EventPoster.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviAct/Text/KeyboardLayout.h"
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

struct Fixture {
    ToviTesting::JumpClock clock;
    JumpSleeper sleeper{clock};
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::unique_ptr<P::ScopedDesktop> scoped;
    std::unique_ptr<ToviAct::KeyboardLayout> layout;
    std::unique_ptr<ToviAct::EventPoster> poster;
    P::Element body;
    ToviCore::CancelToken never;

    Fixture() {
        using namespace ToviSim;
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Notes", "org.lanternfly.notes", "notes"));
        app.frontmost = true;
        auto& w = app.addWindow(WindowSpec::make("Notes", P::makeRect(100, 100, 800, 600), "w"));
        w.add(NodeSpec::textArea("body", "").withFrame(P::makeRect(100, 130, 800, 570)).focusedNode());
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<P::ScopedDesktop>(sim->desktop());
        layout = std::make_unique<ToviAct::KeyboardLayout>(
            ToviAct::KeyboardLayout::Setup{.clock = &clock, .sleeper = &sleeper});
        layout->warmUp();
        poster = std::make_unique<ToviAct::EventPoster>(ToviAct::ActClock{clock, sleeper});
        body = sim->axElement("body");
    }
    void empty() { (void)AX::set(body, P::AXAttr::value, P::AttributeValue(std::string())); }
    [[nodiscard]] std::size_t length() const {
        return P::Text::clusterCount(AX::string(body, P::AXAttr::value).value_or(""));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Type1000ByAccessibilityInsert(benchmark::State& state) {
    auto& f = fixture();
    const auto text = thousand();
    for (auto _ : state) {
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
        (void)AX::set(f.body, P::AXAttr::selectedText, P::AttributeValue(text));
        benchmark::DoNotOptimize(AX::string(f.body, P::AXAttr::value));
    }
    state.counters["characters"] = static_cast<double>(f.length());
}
BENCHMARK(BM_Type1000ByAccessibilityInsert)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Type1000ByKeyEvents(benchmark::State& state) {
    auto& f = fixture();
    const auto characters = P::Text::clusters(thousand());
    const auto resolve = f.layout->resolver();
    for (auto _ : state) {
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
        for (const auto& c : characters) {
            const bool upper = P::Text::isUppercase(P::Text::scalars(c).front());
            const ToviCore::KeyCombo combo{
                .modifiers = upper ? std::set{ToviCore::KeyModifier::shift} : std::set<ToviCore::KeyModifier>{},
                .key = c == " " ? "space" : P::Text::lowercased(c)};
            (void)f.poster->keys(ToviAct::KeyPlanner::plan(combo, false, resolve), ToviAct::EventDestination::hid(),
                                 &f.never);
        }
    }
    state.counters["characters"] = static_cast<double>(f.length());
}
BENCHMARK(BM_Type1000ByKeyEvents)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
