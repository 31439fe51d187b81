// Pictures of the main window's named states against the goldens in
// tests/data/goldens, with a tolerance for anti-aliasing. A golden is
// written only by scripts/update-view-goldens (TOVI_UPDATE_GOLDENS=1); a
// missing one fails.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviUI/Views/tests/MainViewFixture.h"

namespace ToviUI {
namespace {

// A channel may differ by this much, and this share of the pixels by more.
constexpr int channelTolerance = 24;
constexpr double differingShare = 0.004;

ToviPlatform::Picture pictureOf(const QImage& grabbed) {
    const QImage image = grabbed.convertToFormat(QImage::Format_ARGB32);
    ToviPlatform::Picture picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) std::memcpy(picture.row(y), image.constScanLine(y), picture.stride());
    return picture;
}

struct NamedState {
    const char* name;
    std::function<void(AppModel&, ToviRouter&)> set;
};

const NamedState states[] = {
    {"empty-home", [](AppModel&, ToviRouter&) {}},
    {"running-task",
     [](AppModel& model, ToviRouter&) {
         model.isRunning.set(true);
         model.phase.set(UIPhase::acting);
         model.tasks.set(
             {UITask{.id = "T1",
                     .text = "open TextEdit, add a line to the report and save it",
                     .steps = {UIStep{.id = "S1", .title = "Open TextEdit", .detail = "ax-frontmost", .ok = true},
                               UIStep{.id = "S2", .title = "Press ⌘↓", .ok = std::nullopt}},
                     .progress = "Typing into TextEdit"}});
     }},
    {"confirm-card",
     [](AppModel& model, ToviRouter&) {
         model.isRunning.set(true);
         model.tasks.set({UITask{.id = "T1", .text = "pay for my order"}});
         model.confirm.set(UIConfirm{.id = "C1", .question = "Pay on Example?", .reason = "It spends money."});
     }},
    {"question-strip",
     [](AppModel& model, ToviRouter&) {
         model.tasks.set({UITask{.id = "T1", .text = "send Ben a message", .state = UITaskState::asked}});
         model.question.set("What should the message say?");
     }},
    {"failure-banner",
     [](AppModel& model, ToviRouter& router) {
         // The conversation shows a failure in its task; another page shows the banner.
         router.go(ToviDestination::activity());
         (void)model.showMessage("The model server is not answering.", UIMessageKind::failure);
     }},
    {"sign-in-busy",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.signInBusy.set(true);
     }},
    {"sign-in-failed",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.accountMessage.set("Sign-in didn’t finish. Try again.");
     }},
};

class ViewGolden : public MainViewTest, public ::testing::WithParamInterface<NamedState> {};

TEST_P(ViewGolden, LooksAsItsGolden) {
    GetParam().set(model, router);
    QCoreApplication::processEvents();
    const auto grabbed = pictureOf(window->grabWindow());
    ASSERT_FALSE(grabbed.empty());
    const auto path = ToviPlatform::Files::Path(TOVI_SOURCE_ROOT) / "ToviUI/Views/tests/data/goldens" /
                      (std::string(GetParam().name) + ".png");
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        const auto png = ToviPlatform::Png::encode(grabbed);
        ASSERT_TRUE(png);
        ToviPlatform::Files::writeAtomic(path, *png, 0644);
        return;
    }
    const auto file = ToviPlatform::Files::read(path);
    ASSERT_TRUE(file.ok()) << "no golden " << path << " (scripts/update-view-goldens writes it)";
    const auto decoded = ToviPlatform::Png::decode(file.data);
    ASSERT_TRUE(std::holds_alternative<ToviPlatform::Picture>(decoded)) << path;
    const auto& golden = std::get<ToviPlatform::Picture>(decoded);
    const auto differing = grabbed.differingPixels(golden, channelTolerance);
    ASSERT_GE(differing, 0) << "the picture is " << grabbed.width() << "x" << grabbed.height() << ", the golden "
                            << golden.width() << "x" << golden.height();
    const auto allowed = static_cast<std::int64_t>(differingShare * grabbed.width() * grabbed.height());
    if (differing > allowed) {
        const auto seen = path.parent_path() / (std::string(GetParam().name) + ".seen.png");
        if (const auto png = ToviPlatform::Png::encode(grabbed)) ToviPlatform::Files::writeAtomic(seen, *png, 0644);
        FAIL() << differing << " pixels differ (at most " << allowed << "); the picture is in " << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(States, ViewGolden, ::testing::ValuesIn(states), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, '-');
    return name;
});

}  // namespace
}  // namespace ToviUI
