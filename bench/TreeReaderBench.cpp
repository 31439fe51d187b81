// Reading the front application's tree for one look: TreeReader::read over
// a simulated application of 220 elements, and over a 5,000-node web area
// that the deadline and the cap cut; the synthetic listing of the same.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/Synthetic.h"
#include "ToviSense/Tree/TreeReader.h"
#include "ToviSense/Tree/WindowList.h"
#include "ToviSense/Tree/tests/FakeAXApp.h"
#include "ToviTesting/JumpClock.h"

namespace {

using ToviCore::Rect;

// A window of `count` buttons in rows of ten.
ToviSense::SyntheticTree windowOf(int count) {
    ToviSense::SyntheticTree tree;
    ToviSense::SyntheticNode window;
    window.role = "AXWindow";
    window.frame = Rect{0, 0, 1440, 900};
    tree.nodes.push_back(window);
    for (int i = 0; i < count; ++i) {
        ToviSense::SyntheticNode b;
        b.role = "AXButton";
        b.title = "Button " + std::to_string(i);
        b.frame = Rect{10.0 + (i % 10) * 140, 10.0 + (i / 10) * 30, 120, 24};
        tree.nodes[0].children.push_back(static_cast<std::int64_t>(tree.nodes.size()));
        tree.nodes.push_back(b);
    }
    tree.linkParents();
    return tree;
}

// A window holding a web area of `count` links.
ToviSense::SyntheticTree webPage(int count) {
    ToviSense::SyntheticTree tree;
    ToviSense::SyntheticNode window;
    window.role = "AXWindow";
    window.frame = Rect{0, 0, 1440, 900};
    window.children = {1};
    ToviSense::SyntheticNode web;
    web.role = "AXWebArea";
    web.frame = Rect{0, 0, 1440, 900};
    tree.nodes = {window, web};
    for (int i = 0; i < count; ++i) {
        ToviSense::SyntheticNode link;
        link.role = "AXLink";
        link.title = "Link " + std::to_string(i);
        link.frame = Rect{10.0 + (i % 20) * 70, 10.0 + (i / 20) * 3.5, 60, 3};
        tree.nodes[1].children.push_back(static_cast<std::int64_t>(tree.nodes.size()));
        tree.nodes.push_back(link);
    }
    tree.linkParents();
    return tree;
}

ToviCore::ObserveOptions look(std::int64_t budgetMS) {
    ToviCore::ObserveOptions o;
    o.maxElements = 220;
    o.axBudgetMS = budgetMS;
    return o;
}

const ToviCore::ScreenMap kMap{Rect{0, 0, 1440, 900}, 2880, 1800};

void BM_SyntheticList220(benchmark::State& state) {
    const auto tree = windowOf(220);
    for (auto _ : state)
        benchmark::DoNotOptimize(ToviSense::SyntheticElements::list(tree, {{0, false}}, std::nullopt, look(400),
                                                                    Rect{0, 0, 1440, 900}, kMap, 0.0005, 0));
}
BENCHMARK(BM_SyntheticList220)->Unit(benchmark::kMicrosecond);

// The web budget and the deadline bound the work, not the page: the time
// follows the budget (argument, ms) for a page of 5,000 links.
void BM_SyntheticWebArea5000(benchmark::State& state) {
    const auto tree = webPage(5000);
    std::size_t items = 0;
    for (auto _ : state) {
        auto listing = ToviSense::SyntheticElements::list(tree, {{0, false}}, std::nullopt, look(state.range(0)),
                                                          Rect{0, 0, 1440, 900}, kMap, 0.0001, 0);
        items = listing.items.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_SyntheticWebArea5000)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

// A simulated application answering every request after `cost` seconds of
// its clock: one window holding `buttons` buttons, or a web area of `links`.
struct SimulatedApp {
    ToviCore::ManualClock clock;
    ToviSense::TreeTests::FakeAX ax{clock};
    std::vector<ToviSense::WindowEntry> rows;
    int window = 0;

    SimulatedApp(int buttons, int links, double cost) {
        using Obj = ToviSense::TreeTests::Obj;
        ax.cost = cost;
        const int app = ax.application(100, 0.25f);
        window = ax.make(100, "AXWindow", Rect{0, 0, 1440, 900}, "Main");
        ax.set(window, "AXSubrole", Obj::ofText("AXStandardWindow"));
        ax.windowIDs[window] = 7;
        ax.setList(app, "AXWindows", {window});
        ax.set(app, "AXFocusedWindow", Obj::ofElement(window));
        for (int i = 0; i < buttons; ++i)
            ax.child(window, "AXButton", Rect{10.0 + (i % 10) * 140, 10.0 + (i / 10) * 30, 120, 24},
                     "Button " + std::to_string(i));
        if (links > 0) {
            // Sections of 20 links, as a page nests its content.
            const int web = ax.child(window, "AXWebArea", Rect{0, 0, 1440, 900});
            int section = 0;
            for (int i = 0; i < links; ++i) {
                if (i % 20 == 0) section = ax.child(web, "AXGroup", Rect{0, (i / 20) * 3.5, 1440, 3.5});
                ax.child(section, "AXLink", Rect{10.0 + (i % 20) * 70, (i / 20) * 3.5, 60, 3},
                         "Link " + std::to_string(i));
            }
        }
        ToviSense::WindowEntry row;
        row.pid = 100;
        row.number = 7;
        row.bounds = Rect{0, 0, 1440, 900};
        rows = {row};
    }

    ToviSense::TreeSnapshot<int> read(std::int64_t budgetMS) {
        ToviSense::TreeReader::ReadArgs args;
        args.app = ToviCore::AppInfo{"App", std::string("com.example.app"), 100};
        args.options = look(budgetMS);
        args.screen = Rect{0, 0, 1440, 900};
        args.clock = &clock;
        args.startedAt = clock.now();
        args.budgetMS = budgetMS;
        args.rows = rows;
        return ToviSense::TreeReader::read<int>(ax, args);
    }
};

// Reads `reader` at the budget once per iteration; the last reading's items
// and nodes read become the counters.
template <class Reader>
void readRepeatedly(benchmark::State& state, Reader& reader, std::int64_t budgetMS) {
    double nodes = 0, items = 0;
    for (auto _ : state) {
        auto snap = reader.read(budgetMS);
        nodes = snap.stats["axNodes"];
        items = static_cast<double>(snap.items.size());
        benchmark::DoNotOptimize(snap);
    }
    state.counters["nodes"] = nodes;
    state.counters["items"] = items;
}

void BM_TreeReaderRead220(benchmark::State& state) {
    SimulatedApp app(220, 0, 0.0001);
    readRepeatedly(state, app, 400);
}
BENCHMARK(BM_TreeReaderRead220)->Unit(benchmark::kMicrosecond);

// A page of links (second argument) behind a deadline of the first (ms) at
// 0.2 ms a request: the nodes read, and the time, follow the budget, not the
// size of the page.
void BM_TreeReaderWebArea(benchmark::State& state) {
    SimulatedApp app(0, static_cast<int>(state.range(1)), 0.0002);
    readRepeatedly(state, app, state.range(0));
}
BENCHMARK(BM_TreeReaderWebArea)
    ->Args({10, 5000})
    ->Args({20, 5000})
    ->Args({40, 5000})
    ->Args({60, 5000})
    ->Args({40, 20000})
    ->Unit(benchmark::kMicrosecond);

// The same page with a budget past the cap: the walk stops at 330
// candidates and its bounded secure scan, whatever the page holds.
void BM_TreeReaderWebArea5000Capped(benchmark::State& state) {
    SimulatedApp app(0, 5000, 0.00001);
    readRepeatedly(state, app, 400);
}
BENCHMARK(BM_TreeReaderWebArea5000Capped)->Unit(benchmark::kMicrosecond);

// The simulated desktop: an application window of 220 buttons, or a web
// page of links in sections, read through the desktop facilities; each
// answer takes `delay` seconds of the clock.
struct SimulatedDesktop {
    ToviTesting::JumpClock clock;
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;
    std::vector<ToviSense::WindowEntry> rows;
    std::int32_t pid = 0;

    SimulatedDesktop(int buttons, int links, double delay = 0) {
        using namespace ToviSim;
        using ToviPlatform::makeRect;
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Editor", "com.example.editor", "app"));
        app.frontmost = true;
        auto& win = app.addWindow(WindowSpec::make("Main", makeRect(0, 25, 1440, 850), "main"));
        for (int i = 0; i < buttons; ++i)
            win.add(NodeSpec::button("Button " + std::to_string(i))
                        .withFrame(makeRect(10.0 + (i % 10) * 140, 30.0 + (i / 10) * 30, 120, 24)));
        if (links > 0) {
            auto& web =
                win.add(NodeSpec::webArea("page", "https://example.com/").withFrame(makeRect(0, 25, 1440, 850)));
            for (int i = 0; i < links; i += 20) {
                auto& section = web.add(NodeSpec::group().withFrame(makeRect(0, 25 + (i / 20) * 3.5, 1440, 3.5)));
                for (int j = i; j < i + 20 && j < links; ++j)
                    section.add(NodeSpec::link("Link " + std::to_string(j), "https://example.com/" + std::to_string(j))
                                    .withFrame(makeRect(10.0 + (j % 20) * 70, 25 + (j / 20) * 3.5, 60, 3)));
            }
        }
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
        rows = ToviSense::WindowList::read();
        pid = sim->pidOf("app").value_or(0);
        if (delay > 0) sim->setResponseDelay("app", delay);
    }

    ToviSense::LiveSnapshot read(std::int64_t budgetMS) {
        ToviSense::TreeReader::ReadArgs args;
        args.app = ToviCore::AppInfo{"Editor", std::string("com.example.editor"), pid};
        args.options = look(budgetMS);
        args.screen = Rect{0, 0, 1440, 900};
        args.clock = &clock;
        args.startedAt = clock.now();
        args.budgetMS = budgetMS;
        args.rows = rows;
        return ToviSense::readTree(args);
    }
};

void BM_SimDesktopRead220(benchmark::State& state) {
    SimulatedDesktop desktop(220, 0);
    readRepeatedly(state, desktop, 400);
}
BENCHMARK(BM_SimDesktopRead220)->Unit(benchmark::kMicrosecond);

// A page of links (second argument) on the simulated desktop answering in
// 0.2 ms, behind a deadline of the first (ms): the nodes read and the time
// follow the budget, not the page.
void BM_SimDesktopWebArea(benchmark::State& state) {
    SimulatedDesktop desktop(0, static_cast<int>(state.range(1)), 0.0002);
    readRepeatedly(state, desktop, state.range(0));
}
BENCHMARK(BM_SimDesktopWebArea)
    ->Args({10, 5000})
    ->Args({20, 5000})
    ->Args({40, 5000})
    ->Args({40, 20000})
    ->Args({400, 5000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
