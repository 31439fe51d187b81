// Reading the front application's tree for one look: the synthetic listing
// of a 220-element window, and a 5,000-node web area cut at its deadline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ToviSense/Tree/Synthetic.h"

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

}  // namespace
