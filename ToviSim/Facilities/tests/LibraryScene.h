#pragma once
// The fixture of the library's scene tests: one of the library's scenes on
// a simulated desktop, installed as the process's desktop while it is open.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {

template <class Clock = ToviTesting::ManualClock>
class LibraryScene : public ::testing::Test {
protected:
    // Closes the scene open before, if any, then opens `scene`.
    void open(const std::string& scene) {
        scoped.reset();
        sim.reset();
        sim.emplace(clock, named(scene));
        scoped.emplace(sim->desktop());
    }
    Accessibility& ax() { return desktop().accessibility(); }

    Clock clock;
    std::optional<SimDesktop> sim;
    std::optional<ScopedDesktop> scoped;
};

}  // namespace ToviSim::Library
