#pragma once
// The windows of an application to consider: the focused window, the main
// window, then the listed windows, each once; the application's window
// children when it lists none.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ToviSense/Tree/RawNode.h"

namespace ToviSense::RootChoice {

template <class H>
struct Windows {
    std::vector<H> windows;
    std::optional<H> primary;
};

template <class H>
[[nodiscard]] Windows<H> windows(
    const std::vector<H>& listed, const std::optional<H>& focused, const std::optional<H>& main,
    const std::function<std::vector<H>()>& childWindows, const std::function<bool(const H&, const H&)>& same,
    const std::function<std::size_t(const H&)>& hash = [](const H&) { return 0; }) {
    Windows<H> out;
    HandleSet<H> seen(same, hash);
    auto add = [&](const std::optional<H>& h) {
        if (h && seen.insert(*h)) out.windows.push_back(*h);
    };
    add(focused);
    add(main);
    for (const auto& h : listed) add(h);
    if (out.windows.empty())
        for (const auto& h : childWindows()) add(h);
    if (focused)
        out.primary = focused;
    else if (main)
        out.primary = main;
    else if (!out.windows.empty())
        out.primary = out.windows.front();
    return out;
}

}  // namespace ToviSense::RootChoice
