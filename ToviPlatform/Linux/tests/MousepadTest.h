#pragma once
// A test of Mousepad over AT-SPI: an X stage of its own, the accessibility
// facility on it, Mousepad started there and its application element.
#include <gtest/gtest.h>

#include <memory>

#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/tests/MousepadApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"

namespace ToviPlatform::Linux {

// Skips, saying why, where the stage or Mousepad is missing. A fixture's
// own SetUp calls this one first and returns when it skipped.
class MousepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
        if (auto missing = MousepadApp::missing()) GTEST_SKIP() << *missing;
        stage = std::make_unique<XStage>();
        ax = makeAtspiAccessibility({.sessionBus = stage->sessionBus(), .display = stage->display()});
        mousepad = std::make_unique<MousepadApp>(*stage);
        app = ax->applicationElement(mousepad->pid());
    }

    std::unique_ptr<XStage> stage;
    std::shared_ptr<Accessibility> ax;
    std::unique_ptr<MousepadApp> mousepad;
    Element app;
};

}  // namespace ToviPlatform::Linux
