// The Scrolling suite against this machine's desktop: its scene in the
// fixture app on an X stage of its own, each post handled by the app before
// it returns. A test the host cannot stage skips with its reason.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/ScrollingContract.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Contract {
namespace {

std::unique_ptr<ContractHarness> makeScrollingHarness() {
    return Linux::hostHarness("scrolling",
                              {{"PixelEventsMoveTheContentByTheirPoints",
                                "X's wheel is buttons 4 to 7, each a step of the toolkit's own, and XTest posts no "
                                "smooth-scrolling valuators: a scroll in points goes in lines of 10 points"}},
                              {.waitsForTheApp = true});
}

INSTANTIATE_TEST_SUITE_P(Host, ScrollingContract, ::testing::Values(HarnessFactory(makeScrollingHarness)));

// Qt serves no hidden bar to an accessibility client, and a transient bar
// hides once it has faded on the app's clock: the scene's bars are
// elements still, and scroll, after the app's animations have run their
// course, however late a test reads them.
class HostScrollBars : public ScrollingContract {};

TEST_P(HostScrollBars, TheBarsOutlastTheAppsAnimations) {
    auto* host = dynamic_cast<Linux::HostHarness*>(harness.get());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->app().ask("finish"), "finished");
    EXPECT_FALSE(bar(AXAttr::verticalScrollBar).isNull());
    EXPECT_FALSE(bar(AXAttr::horizontalScrollBar).isNull());
    EXPECT_FALSE(element(scroller, AXAttr::verticalScrollBar).isNull());
    const Element last = row(20);
    ASSERT_EQ(ax->performAction(last, AXAction::scrollToVisible), AXErrors::success);
    EXPECT_LE(frameOf(last).maxY(), frameOf(scroller).maxY());
}

INSTANTIATE_TEST_SUITE_P(Host, HostScrollBars, ::testing::Values(HarnessFactory(makeScrollingHarness)));

}  // namespace
}  // namespace ToviPlatform::Contract
