#pragma once
// Bringing an app forward every desktop back-end must show, by each of the
// ways a Mac has: the running application's activate, its AXFrontmost set,
// the workspace opening its bundle, `open -a` through the system programs,
// AppleScript's activate, and a press of its Dock tile. Each brings it
// forward, its window on top. An app may refuse one way and still come by
// another, and may take activation late, coming forward only at its delay.
// A desktop with no such way at all (no AppleScript, no Dock) refuses it.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, ActivationContract, ::testing::Values(ActivationFactory(makeActivationHarness)));
//
// The harness stages Calculator ("com.apple.calculator", with a tile in the
// Dock) running with one window behind Finder, which is in front with a
// window of its own. The harness's app is Calculator.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/WorkspaceReads.h"

namespace ToviPlatform::Contract {

enum class ActivationWay { activate, frontmost, openApplication, openCommand, appleScript, dock };

class ActivationHarness : public ContractHarness {
public:
    // The app takes requests made `way` and never comes forward by them; other ways still work.
    virtual void refuse(ActivationWay way) = 0;
    // Every activation of the app takes `seconds` (on virtual time) before it comes forward.
    virtual void activateLate(double seconds) = 0;
    // Why this desktop has no such way at all (none: it has it). A way it
    // lacks must be refused, never taken while nothing comes forward.
    virtual std::optional<std::string> lacks(ActivationWay) { return std::nullopt; }
};
using ActivationFactory = std::function<std::unique_ptr<ActivationHarness>()>;

class ActivationContract : public WorkspaceReads<ActivationHarness> {
protected:
    static constexpr const char* calculator = "com.apple.calculator";
    static std::vector<ActivationWay> ways() {
        return {ActivationWay::activate,    ActivationWay::frontmost,   ActivationWay::openApplication,
                ActivationWay::openCommand, ActivationWay::appleScript, ActivationWay::dock};
    }
    static const char* name(ActivationWay way) {
        const char* names[] = {"activate", "frontmost", "openApplication", "openCommand", "appleScript", "dock"};
        return names[static_cast<int>(way)];
    }
    // Asks for the app to come forward `way`: whether the request was taken.
    bool bringForward(ActivationWay way) {
        const pid_t32 pid = harness->appPid();
        switch (way) {
            case ActivationWay::activate:
                return workspace().activate(pid, ActivationOptions::none);
            case ActivationWay::frontmost:
                return ax->setAttributeValue(app, AXAttr::frontmost, AttributeValue(true)) == AXErrors::success;
            case ActivationWay::openApplication: {
                const auto opened = openApp(calculator);
                return opened && !opened->error;
            }
            case ActivationWay::openCommand:
                return run(std::string(SystemProgram::open), {"-a", bundlePath(calculator)});
            case ActivationWay::appleScript:
                return run(std::string(SystemProgram::osascript),
                           {"-e", "tell application \"Calculator\" to activate"});
            case ActivationWay::dock: {
                const auto dock = running("com.apple.dock");
                if (!dock) return false;
                const Element tile = find(ax->applicationElement(*dock), AXAttr::title, "Calculator", 3);
                return !tile.isNull() && ax->performAction(tile, AXAction::press) == AXErrors::success;
            }
        }
        return false;
    }
    bool run(const std::string& program, std::vector<std::string> arguments) {
        const auto outcome =
            desk->systemPrograms().run(ProgramRun{.program = program, .arguments = std::move(arguments)});
        return outcome && outcome->exitStatus == 0;
    }
    // The app is in front, its window on top.
    bool inFront() { return frontPid() == harness->appPid() && frontWindowPid() == harness->appPid(); }
};

TEST_P(ActivationContract, EachWayBringsTheAppForward) {
    for (ActivationWay way : ways()) {
        SCOPED_TRACE(name(way));
        restage();
        ASSERT_FALSE(inFront());
        if (const auto why = harness->lacks(way)) {
            EXPECT_FALSE(bringForward(way)) << *why;
            EXPECT_FALSE(inFront());
            continue;
        }
        EXPECT_TRUE(bringForward(way));
        EXPECT_TRUE(inFront());
        EXPECT_EQ(windowsOf(harness->appPid()).size(), 1u);
    }
}

TEST_P(ActivationContract, ARefusedWayLeavesItBehindWhileAnotherBringsItForward) {
    const auto all = ways();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ActivationWay refused = all[i], other = all[(i + 1) % all.size()];
        SCOPED_TRACE(std::string(name(refused)) + " refused, then " + name(other));
        restage();
        if (harness->lacks(refused) || harness->lacks(other)) continue;
        const auto before = frontPid();
        harness->refuse(refused);
        EXPECT_TRUE(bringForward(refused));  // taken, as a Mac takes it
        EXPECT_EQ(frontPid(), before);
        EXPECT_FALSE(inFront());
        EXPECT_TRUE(bringForward(other));
        EXPECT_TRUE(inFront());
    }
}

TEST_P(ActivationContract, ALateActivationComesAtItsDelay) {
    if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
    for (ActivationWay way : ways()) {
        SCOPED_TRACE(name(way));
        restage();
        if (harness->lacks(way)) continue;
        harness->activateLate(0.5);
        EXPECT_TRUE(bringForward(way));
        EXPECT_FALSE(inFront());
        harness->advance(0.4);
        EXPECT_FALSE(inFront());
        harness->advance(0.1);
        EXPECT_TRUE(inFront());
    }
}

}  // namespace ToviPlatform::Contract
