// The switch_window verb: the window of the latest look, still running and
// not the program's own, switched to through the live host below.
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/SwitchWindow.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ActionResult = ToviCore::ActionResult;
using Action = ToviCore::Action;
namespace AX = ToviAX::AX;

namespace {

// Both limits are in milliseconds and go to the same Desktop::bringToFront call: activate() uses
// this one, nudge() the shorter one.
constexpr double activateMS = 1000;
constexpr double nudgeMS = 150;

// The host over the app's accessibility windows and the window server.
class LiveWindowHost : public WindowHost {
public:
    LiveWindowHost(std::int32_t pid, const ToviCore::CancelToken& cancel, const ActClock& time)
        : pid_(pid), cancel_(cancel), time_(time), application_(AX::application(pid, AX::defaultTimeout)) {}

    // Has to succeed before a method that takes an index is called, because those index straight
    // into windows_ without a range check. A failed read returns its error and leaves the earlier
    // list and `count` as they were.
    P::AXError windows(std::size_t& count) override {
        const auto read = AX::read(application_, P::AXAttr::windows);
        if (!read.ok()) return read.error;
        windows_ = AX::elements(read.value);
        count = windows_.size();
        return read.error;
    }
    WindowMatch::Candidate candidate(std::size_t i) override {
        const auto& window = windows_[i];
        AX::setTimeout(window, AX::defaultTimeout);
        // The results come back by position, so read[0] to read[4] below must stay in step with
        // this list of names. A missing title becomes an empty string and a missing minimized flag
        // counts as false, while the frame stays unset if position and size yield none.
        const auto read = AX::values(
            window, {std::string(P::AXAttr::title), std::string(P::AXAttr::position), std::string(P::AXAttr::size),
                     std::string(P::AXAttr::minimized), std::string(P::AXAttr::subrole)});
        WindowMatch::Candidate c;
        c.windowID = ToviAX::AXWindowID::of(window);
        c.title = AX::string(read[0]).value_or("");
        if (auto f = AX::frame(read[1], read[2])) c.frame = core(*f);
        c.minimized = AX::boolean(read[3]).value_or(false);
        const auto subrole = AX::string(read[4]);
        c.standard = !subrole || *subrole == P::AXSubroles::standardWindow;
        return c;
    }
    // Both results are dropped, so success shows only afterwards, for instance through isMain.
    void raise(std::size_t i) override {
        (void)AX::set(windows_[i], P::AXAttr::main, true);
        (void)AX::perform(windows_[i], P::AXAction::raise);
    }
    void unminimize(std::size_t i) override { (void)AX::set(windows_[i], P::AXAttr::minimized, false); }
    bool isFrontmost() override { return Desktop::frontmostPID() == pid_; }
    // Reads the main window anew on each call and compares it with the listed element; an app that
    // reports no main window gives false.
    bool isMain(std::size_t i) override {
        const auto main = AX::element(application_, P::AXAttr::mainWindow);
        return main && *main == windows_[i];
    }
    std::vector<ElementWindowCheck::Row> rows() override { return Desktop::checkRows(Desktop::readWindows()); }
    std::optional<ElementWindowCheck::Row> topAt(ToviCore::Point point) override {
        const auto top = Desktop::liveTop(point, nullptr);
        if (!top) return std::nullopt;
        // Converts a list of one window, so front() relies on checkRows returning a row for it.
        return Desktop::checkRows({*top}).front();
    }
    // Here "activate" is the single step name that can be returned; nothing is returned when the
    // app did not come forward within activateMS.
    std::optional<std::string> activate() override {
        if (Desktop::bringToFront(pid_, std::nullopt, activateMS, cancel_, time_, nullptr)) return "activate";
        return std::nullopt;
    }
    bool nudge() override { return Desktop::bringToFront(pid_, std::nullopt, nudgeMS, cancel_, time_, nullptr); }

private:
    std::int32_t pid_;
    // The token and the clock are held by reference, so both must outlive the host.
    const ToviCore::CancelToken& cancel_;
    const ActClock& time_;
    P::Element application_;
    std::vector<P::Element> windows_;
};

}  // namespace

// Refusals come first: the window number, the running process and the program's own windows are
// checked before a host exists. A missing observation ends in the same failure as an unknown
// number, since both leave `window` null.
ActionResult MacActuator::switchWindow(const Action::SwitchWindow& act, const Acting& acting) {
    const Observation* observation = acting.observation;
    const ToviCore::ScreenWindow* window = observation ? observation->window(act.number) : nullptr;
    if (!window)
        throw ActFailure("there is no window w" + std::to_string(act.number) +
                         " in the latest look; look again and use a number from the Windows line");
    const auto running = ProcessLiveness::app(window->pid);
    if (!running) throw ActFailure(window->app + " has quit; look again");
    // The pid test catches this very process; isTovi judges by name and bundle identifier as well,
    // so it can match under another pid. The name recorded by the look stands in when the running
    // app reports none.
    if (window->pid == Desktop::ownPID() || isTovi(AppEntry{.name = running->localizedName.value_or(window->app),
                                                            .bundleID = running->bundleIdentifier,
                                                            .pid = window->pid}))
        throw ActFailure(ToviCore::AssistantName::named("that is @NAME@'s own window"));
    ActContext& context = acting.context;
    checkAllowed(window->pid, false, context);

    LiveWindowHost host(window->pid, *context.cancel, time());
    const auto outcome = SwitchWindowCore::run(*window, host, *context.cancel, time());
    // Done before the outcome is examined, so that a failed switch also drops the caches and notes
    // the target: windows may already have been raised or restored by the time run gives up.
    Desktop::invalidateCaches(&context);
    noteTarget(window->pid, &context);
    if (const auto* failure = std::get_if<std::string>(&outcome)) throw ActFailure(*failure);
    // A successful outcome alone does not record an activation; the app must be frontmost at this
    // moment. The success message is returned either way.
    if (Desktop::frontmostPID() == window->pid) noteActivated(window->pid);
    const auto& switched = std::get<SwitchWindowCore::Switched>(outcome);
    return ActionResult::success(switched.message, switched.via);
}

}  // namespace ToviAct
