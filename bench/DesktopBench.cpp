// The accessibility facility of the simulated desktop: reading every
// attribute of every element of a 220-element tree (the names, then one
// batched read per element), and the tree reader's own pattern (eighteen
// attributes per element in one request). Goal: a whole tree under 2 ms, so
// the simulation never dominates a look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviPlatform/System/Timebase.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// One window: a toolbar, a sidebar outline and a form of groups; 220
// elements counting the application, its menu bar and the window.
Scene benchScene(int& elements) {
    // Below the window stand 216 nodes: the toolbar with its 5 buttons makes 6, and 21 groups of
    // one container and 9 controls make 210.
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Bench", "org.lanternfly.bench", "bench"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Bench", makeRect(100, 100, 1200, 700), "bench.window"));
    auto toolbar = NodeSpec::make("AXToolbar").withFrame(makeRect(100, 100, 1200, 20));
    for (int i = 0; i < 5; ++i)
        toolbar.add(NodeSpec::button("Tool " + std::to_string(i)).withFrame(makeRect(110 + i * 40, 100, 36, 20)));
    // Children are added before the move, since the window takes over the finished toolbar and the
    // local one is not used again.
    w.add(std::move(toolbar));
    elements = 0;
    for (int g = 0; g < 21; ++g) {
        // Rows are 30 points apart and 28 high: the last, g = 20, spans 720 to 748, still inside
        // the window's bottom edge at 800.
        auto group = NodeSpec::group("Group " + std::to_string(g)).withFrame(makeRect(110, 120 + g * 30, 1180, 28));
        for (int i = 0; i < 9; ++i) {
            // Columns are 120 points apart: the last, i = 8, spans 1080 to 1190, within the
            // group's right edge at 1290.
            const Rect f = makeRect(120 + i * 120, 122 + g * 30, 110, 24);
            // The three kinds take turns, so each group gets three of each, 63 of each over the 21
            // groups.
            switch (i % 3) {
                case 0:
                    group.add(NodeSpec::button("Button " + std::to_string(i)).withFrame(f));
                    break;
                case 1:
                    group.add(NodeSpec::textField("field." + std::to_string(g) + "." + std::to_string(i), "text")
                                  .withFrame(f));
                    break;
                default:
                    group.add(NodeSpec::staticText("Label " + std::to_string(i)).withFrame(f));
            }
        }
        w.add(std::move(group));
    }
    return scene;
}

// The order of the members is a rule: benchScene writes to built while sim is being made, so built
// must already be initialised, and ax and app are both taken from sim.
struct Fixture {
    SystemTimebase clock;
    int built = 0;
    SimDesktop sim{clock, benchScene(built)};
    Accessibility& ax = sim.desktop()->accessibility();
    // The key must match the one given to the application in benchScene; the result is
    // dereferenced without a test.
    Element app = ax.applicationElement(*sim.pidOf("bench"));
};

// Made on the first call and shared by both benchmarks, which fetch it before their loops, so
// building the scene is not timed. Both only read the tree, so neither changes what the other
// measures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Every attribute of every element: names, then one batched read each.
void BM_ReadEveryAttributeOfTheTree(benchmark::State& state) {
    auto& f = fixture();
    std::size_t elements = 0, values = 0;
    for (auto _ : state) {
        // Both counts start again each round, so the counters describe one walk of the tree and
        // not the sum over all rounds.
        elements = values = 0;
        std::vector<Element> stack{f.app};
        // A depth-first walk with its own stack in place of recursion. Children are taken last to
        // first, which makes no difference to the totals.
        while (!stack.empty()) {
            Element e = stack.back();
            stack.pop_back();
            ++elements;
            auto names = f.ax.copyAttributeNames(e);
            // The names just read are the request, so each element costs two calls here, against
            // one in the other benchmark.
            auto read = f.ax.copyMultipleAttributeValues(e, *names.value);
            values += read.value->size();
            // Values are matched to names by position, so the index of AXChildren among the names
            // is also its place among the values. Every element has to list that name: without it
            // the index would equal the size and at() would throw.
            auto at = std::find(names.value->begin(), names.value->end(), "AXChildren") - names.value->begin();
            // An element whose value is no array, or an empty one, adds nothing to the stack, and
            // so the walk ends.
            if (auto list = read.value->at(static_cast<std::size_t>(at)).as<AttributeValue::Array>())
                for (const auto& c : *list)
                    if (auto el = c.as<Element>()) stack.push_back(*el);
            benchmark::DoNotOptimize(read);
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_ReadEveryAttributeOfTheTree)->Unit(benchmark::kMicrosecond);

// The tree reader's pattern: eighteen attributes per element in one request.
void BM_ReadEighteenAttributesPerElement(benchmark::State& state) {
    auto& f = fixture();
    // AXChildren must stay last in this list, because the walk finds the children with back(); an
    // attribute added after it would end the walk at the application.
    const std::vector<std::string> attributes = {"AXRole",
                                                 "AXSubrole",
                                                 "AXTitle",
                                                 "AXDescription",
                                                 "AXValue",
                                                 "AXPlaceholderValue",
                                                 "AXHelp",
                                                 "AXPosition",
                                                 "AXSize",
                                                 "AXEnabled",
                                                 "AXFocused",
                                                 "AXIdentifier",
                                                 "AXRoleDescription",
                                                 "AXTitleUIElement",
                                                 "AXSelected",
                                                 "AXDisclosing",
                                                 "AXDisclosureLevel",
                                                 "AXChildren"};
    std::size_t elements = 0;
    for (auto _ : state) {
        elements = 0;
        std::vector<Element> stack{f.app};
        while (!stack.empty()) {
            Element e = stack.back();
            stack.pop_back();
            ++elements;
            // The list is the same for every element and is built once outside the loop, so no
            // names are asked for.
            auto read = f.ax.copyMultipleAttributeValues(e, attributes);
            if (auto list = read.value->back().as<AttributeValue::Array>())
                for (const auto& c : *list)
                    if (auto el = c.as<Element>()) stack.push_back(*el);
            benchmark::DoNotOptimize(read);
        }
    }
    // Counted as in the other walk, so the two can be compared to see that both covered the same
    // tree.
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_ReadEighteenAttributesPerElement)->Unit(benchmark::kMicrosecond);

}  // namespace
