#pragma once
// How long the floating bar stays out of the way of the agent's actions, as
// moments on the system-uptime clock in seconds.
#include <algorithm>
#include <optional>

namespace ToviUI {

struct BarAside {
    std::optional<double> until;
    bool acting = false;

    // How long an action may keep the bar aside, and how soon it comes back.
    static constexpr double longestAction = 10;
    static constexpr double backAfter = 0.6;

    // Acting; aside until the later of the current end (or now) and now plus
    // the longest action.
    void stepAside(double now) {
        acting = true;
        until = std::max(until.value_or(now), now + longestAction);
    }
    void actionEnded(double now) {
        if (!acting) return;
        until = now + backAfter;
        acting = false;
    }
    void comeBack() {
        until.reset();
        acting = false;
    }
    [[nodiscard]] bool isAside(double now) const { return until && now < *until; }

    bool operator==(const BarAside&) const = default;
};

}  // namespace ToviUI
