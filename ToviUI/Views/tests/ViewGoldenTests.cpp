// Pictures of the main window's named states against the goldens in
// tests/data/goldens (GoldenCheck.h).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ToviUI/Views/tests/GoldenCheck.h"
#include "ToviUI/Views/tests/MainViewFixture.h"

namespace ToviUI {
namespace {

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
    expectLooksAsGolden(*window, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(States, ViewGolden, ::testing::ValuesIn(states), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, '-');
    return name;
});

}  // namespace
}  // namespace ToviUI
