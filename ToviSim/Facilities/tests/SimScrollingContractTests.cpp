#include "ToviPlatform/Desktop/tests/ScrollingContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {

Scene scrollingScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Reader", "org.lanternfly.reader", "reader"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Reader", makeRect(100, 100, 700, 500), "reader.window"));
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    auto& document =
        w.add(NodeSpec::scrollArea("document").withIdentifier("document").withFrame(makeRect(120, 140, 400, 300)));
    // As tall as the area: the text view grows to its 60 lines.
    document.add(NodeSpec::textArea("page", lines).withIdentifier("page").withFrame(makeRect(120, 140, 800, 300)));
    auto& list = w.add(NodeSpec::scrollArea("list").withIdentifier("list").withFrame(makeRect(560, 140, 200, 200)));
    auto& rows = list.add(NodeSpec::outline("rows").withIdentifier("rows").withFrame(makeRect(560, 140, 200, 480)));
    for (int i = 0; i < 20; ++i)
        rows.add(NodeSpec::row("Row " + std::to_string(i + 1))
                     .withKey("row." + std::to_string(i + 1))
                     .withFrame(makeRect(560, 140 + 24.0 * i, 200, 24)));
    return scene;
}

namespace {

std::unique_ptr<Contract::ContractHarness> makeScrollingHarness() {
    return std::make_unique<SimHarness>(scrollingScene(), "reader");
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ScrollingContract, ::testing::Values(HarnessFactory(ToviSim::makeScrollingHarness)));
}  // namespace ToviPlatform::Contract
