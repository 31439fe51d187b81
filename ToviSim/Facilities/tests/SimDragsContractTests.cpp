/*
 * Builds a scene of things that can be dragged and runs the shared drags contract on it. One app
 * in front offers sliders, selectable text and lists of rows, and a second app beside it stays in
 * the background. Each control has an identifier or key by which it can be found, and the frames
 * are fixed so that drag distances can be worked out.
 */
#include "ToviPlatform/Desktop/tests/DragsContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

NodeSpec rowShowing(const std::string& text, Rect frame) {
    return NodeSpec::row(text).withKey("row." + text).withFrame(frame);
}

Scene dragsScene() {
    Scene scene;
    // Outside both windows, whose top edges lie at y 100, so the pointer starts over none of the
    // controls.
    scene.cursor = {50, 50};
    auto& app = scene.addApp(AppSpec::make("Drags", "org.lanternfly.drags", "drags"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Drags", makeRect(100, 100, 700, 500), "drags.window"));
    w.minSize = Size{300, 200};
    w.add(NodeSpec::slider("level", 50).withIdentifier("level").withFrame(makeRect(120, 140, 200, 20)));
    // Runs from 0 to 10 over 200 points, so one step of 2 answers to about 40 points of travel.
    auto steps = NodeSpec::slider("steps", 0, 0, 10).withIdentifier("steps").withFrame(makeRect(120, 170, 200, 20));
    steps.step = 2;
    w.add(std::move(steps));
    // Taller than it is wide, unlike the two sliders above, and set at the low end of its range of
    // 0 to 1.
    w.add(NodeSpec::slider("tall", 0, 0, 1).withIdentifier("tall").withFrame(makeRect(680, 140, 20, 100)));
    w.add(NodeSpec::textArea("notes", "alpha beta gamma\nsecond line")
              .withIdentifier("notes")
              .withFrame(makeRect(120, 210, 300, 80)));
    w.add(NodeSpec::textField("name", "Hello world").withIdentifier("name").withFrame(makeRect(120, 300, 300, 24)));
    auto tasks = NodeSpec::list("tasks").withIdentifier("tasks").withFrame(makeRect(450, 140, 200, 96));
    tasks.reorderable = true;
    const char* names[] = {"One", "Two", "Three", "Four"};
    // Rows are 24 points high and touch: "Three", at i = 2, starts at 140 + 48 = 188. The four
    // fill the list's 96 points exactly.
    for (int i = 0; i < 4; ++i) tasks.add(rowShowing(names[i], makeRect(450, 140 + 24.0 * i, 200, 24)));
    w.add(std::move(tasks));
    // Holds the same kind of rows but is never marked reorderable, which sets it against the list
    // above.
    auto fixed = NodeSpec::list("fixed").withIdentifier("fixed").withFrame(makeRect(450, 260, 200, 48));
    fixed.add(rowShowing("First", makeRect(450, 260, 200, 24)));
    fixed.add(rowShowing("Second", makeRect(450, 284, 200, 24)));
    w.add(std::move(fixed));

    auto& other = scene.addApp(AppSpec::make("Other", "org.lanternfly.other", "other"));
    // Starts at x 900 while the first window ends at 800, so the two do not overlap.
    auto& ow = other.addWindow(WindowSpec::make("Other", makeRect(900, 100, 400, 300), "other.window"));
    // A press turns "no" into "yes" in the text below, which shows whether it reached the app
    // behind.
    ow.add(NodeSpec::button("Poke")
               .withIdentifier("poke")
               .withFrame(makeRect(950, 200, 100, 30))
               .on("press", Effect::setValue("poked", AttributeValue("yes"))));
    ow.add(NodeSpec::staticText("no").withIdentifier("poked").withFrame(makeRect(950, 250, 200, 24)));
    return scene;
}

}  // namespace

std::unique_ptr<Contract::ContractHarness> makeDragsHarness() {
    // The second argument is the app's key, not its name "Drags".
    return std::make_unique<SimHarness>(dragsScene(), "drags");
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, DragsContract, ::testing::Values(HarnessFactory(ToviSim::makeDragsHarness)));
}  // namespace ToviPlatform::Contract
