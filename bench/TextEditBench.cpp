// One keystroke into a 10,000-character text view of the simulated desktop,
// posted at the HID tap, routed to the focused text view and applied: a
// character typed in the middle of the text, then Delete taking it back, so
// the text keeps its length. Goal: under 50 µs a keystroke (median).
#include <benchmark/benchmark.h>

#include <string>

#include "ToviPlatform/System/Timebase.h"
#include "ToviSim/Facilities/SimDesktop.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// Paragraphs of prose, 10,000 characters in all.
std::string prose() {
    const std::string sentence = "The quick brown fox jumps over the lazy dog, and the dog sleeps on. ";
    std::string text;
    while (text.size() < 10'000) text += text.size() % 700 < sentence.size() ? "\n" + sentence : sentence;
    text.resize(10'000);
    return text;
}

struct Fixture {
    SystemTimebase clock;
    SimDesktop sim{clock, [] {
                       Scene scene;
                       auto& app = scene.addApp(AppSpec::make("Notes", "org.lanternfly.notes", "notes"));
                       app.frontmost = true;
                       auto& w = app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 800, 600), "w"));
                       w.add(NodeSpec::textArea("body", prose()).withFrame(makeRect(100, 130, 800, 570)).focusedNode());
                       return scene;
                   }()};
    Events& events = sim.desktop()->events();
    EventSource source = *events.createEventSource(-1);
};

void keystroke(Fixture& f, std::uint16_t code) {
    for (bool down : {true, false}) f.events.post(EventTapLocation::hid, makeKeyboardEvent(&f.source, code, down));
}

void BM_KeystrokeInto10kTextView(benchmark::State& state) {
    static Fixture f;
    ToviPlatform::Accessibility& ax = f.sim.desktop()->accessibility();
    (void)ax.setAttributeValue(f.sim.axElement("body"), "AXSelectedTextRange", AttributeValue(TextRange{5'000, 0}));
    bool typed = false;
    for (auto _ : state) {
        keystroke(f, typed ? 51 : 0);  // Delete, or "a"
        typed = !typed;
    }
    state.counters["characters"] = static_cast<double>(f.sim.element("body")->value->as<std::string>()->size());
}
BENCHMARK(BM_KeystrokeInto10kTextView)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
