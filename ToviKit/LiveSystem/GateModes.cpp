// What the person's Guide or Review choice and a shared app make of the
// policy's verdict on a step.
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/LiveSystem/LiveGate.h"

namespace ToviKit {

namespace {

using ToviCore::Action;
using GateVerdict = ToviCore::GateVerdict;

constexpr const char* guideRefusal = "Guide is on. Explain the next step without acting.";
constexpr const char* scriptsRefusal = "End the companion session before running scripts.";
constexpr const char* wholeMacRefusal =
    "During Vudo & Ravod @NAME@ leaves the rest of the Mac alone. End the session on the laptop to do this.";

// System verbs that reach past the shared app to the whole machine: the
// lock, the Trash, the appearance, what the screen shows. Volume,
// brightness and media keys stay, as cards on the phone.
bool wholeMac(ToviCore::SystemVerb verb) {
    using V = ToviCore::SystemVerb;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new verb that nobody has sorted yet.
    switch (verb) {
        case V::lockScreen:
        case V::sleepDisplay:
        case V::emptyTrash:
        case V::darkMode:
        case V::lightMode:
        case V::toggleDarkMode:
        case V::doNotDisturbOn:
        case V::doNotDisturbOff:
        case V::missionControl:
        case V::showDesktop:
        case V::screenshot:
            return true;
        case V::volumeUp:
        case V::volumeDown:
        case V::mute:
        case V::unmute:
        case V::setVolume:
        case V::brightnessUp:
        case V::brightnessDown:
        case V::playPause:
        case V::nextTrack:
        case V::previousTrack:
            return false;
    }
    // Reached only by a value outside the cases above. It counts as whole-machine, so it is
    // refused during sharing.
    return true;
}

// The step's own text on the card, and whether the phone shows it too.
struct StepText {
    std::string text;
    bool onPhone = true;
};

// Each text starts with a newline because preview appends it straight to the reason. Typing "hi"
// with replace set gives "Replace with" on one line and "hi" on the next. Kinds not listed add
// nothing to the card.
std::optional<StepText> stepText(const Action& action) {
    if (const auto* a = action.as<Action::Open>()) return StepText{"\n" + a->what};
    if (const auto* a = action.as<Action::Remember>()) return StepText{"\n" + a->note};
    if (const auto* a = action.as<Action::SetValue>()) return StepText{"\n" + a->value};
    if (const auto* a = action.as<Action::Type>())
        return StepText{(a->replace ? "\nReplace with\n" : "\nInsert\n") + a->text};
    // From here on the text is marked as not for the phone, so a phone card shows the step's
    // description without the command, source or text itself.
    if (const auto* a = action.as<Action::Shell>()) return StepText{"\n" + a->command, false};
    if (const auto* a = action.as<Action::AppleScript>()) return StepText{"\n" + a->source, false};
    if (const auto* a = action.as<Action::Write>()) return StepText{"\n" + a->text, false};
    if (const auto* a = action.as<Action::Rule>()) return StepText{"\n" + a->request, false};
    return std::nullopt;
}

}  // namespace

// Reading counts as acting here, so Guide refuses it as well. Only waiting, saying, asking and
// finishing do not count.
bool LiveGate::acts(const Action& action) {
    return !(action.is<Action::Wait>() || action.is<Action::Say>() || action.is<Action::Ask>() ||
             action.is<Action::Done>());
}

// Turns a verdict into a card. The question describes the step, and the reason stacks the app
// name, then the question and reason of a card the policy already wanted, then the step's own
// text. The earlier card's decline answer is carried over, so wrapping it loses nothing.
GateVerdict LiveGate::preview(const GateVerdict& verdict, const Action& action,
                              const ToviCore::Observation* observation, bool phone) {
    std::string question = ToviAgent::ActionCodec::describe(action, observation, false);
    std::string reason = observation && observation->app ? observation->app->name : "Active app";
    std::optional<std::string> onDecline;
    if (const auto* card = verdict.confirmRequest()) {
        reason += "\n" + card->question + "\n" + card->reason;
        onDecline = card->onDecline;
    }
    if (const auto own = stepText(action); own && (own->onPhone || !phone)) reason += own->text;
    // Counts bytes, not characters, over question and reason together. A step over the limit is
    // refused instead of cut, so nobody approves text they saw only in part.
    if (question.size() + reason.size() > maxReviewBytes)
        return GateVerdict::deny(phone ? "The proposed step is too long to review on your phone."
                                       : "The proposed step is too long to review safely.");
    return GateVerdict::confirm({.question = std::move(question), .reason = std::move(reason), .onDecline = onDecline});
}

// The order of the checks matters. A policy refusal stands, then scripts and whole-machine verbs
// are refused whatever app is shared, and only then is the step measured against the target. What
// remains becomes a phone card or keeps the policy's verdict.
GateVerdict LiveGate::duringSharing(const GateVerdict& verdict, const Action& action,
                                    const ToviCore::Observation* observation,
                                    const std::optional<ToviCore::AppInfo>& target) {
    if (verdict.denyReason()) return verdict;
    if (action.is<Action::Shell>() || action.is<Action::AppleScript>()) return GateVerdict::deny(scriptsRefusal);
    if (const auto* system = action.as<Action::System>(); system && wholeMac(system->verb))
        return GateVerdict::deny(ToviCore::AssistantName::named(wholeMacRefusal));
    auto phoneCard = [&] { return preview(verdict, action, observation, true); };
    // Sharing without a chosen app leaves nothing to compare with, so reads and steps that do not
    // act keep their verdict and the rest go to the phone.
    if (!target) {
        if (action.is<Action::Read>() || !acts(action)) return verdict;
        return phoneCard();
    }
    const GateVerdict refusal =
        GateVerdict::deny(ToviCore::AssistantName::named("During Vudo & Ravod @NAME@ works only in ") + target->name +
                          ". End the session on the laptop to use another app.");
    if (!acts(action)) return verdict;
    // These do not depend on the app in front, so they are settled before the look is examined
    // below.
    if (action.is<Action::Open>() || action.is<Action::System>() || action.is<Action::Remember>()) return phoneCard();
    if (const auto* app = action.as<Action::App>()) {
        if (app->verb == ToviCore::AppVerb::activate || sameAppName(app->name, target->name)) return phoneCard();
        return refusal;
    }
    // A menu step may name its own app, so that name is checked as well as the look. One that
    // names no app is judged by the look alone.
    if (const auto* menu = action.as<Action::Menu>(); menu && menu->app && !sameAppName(*menu->app, target->name))
        return refusal;
    // Compared by process id, so another process with the same name does not pass. A missing look,
    // or one without an app, is refused too.
    if (!observation || !observation->app || observation->app->pid != target->pid) return refusal;
    if (action.is<Action::Read>()) return verdict;
    return phoneCard();
}

// The caller must hold lock_, since the mode and the sharing state are read here and have to
// belong together. Guide is checked before sharing, so it refuses acting steps in both cases.
GateVerdict LiveGate::controlledLocked(const GateVerdict& verdict, const Action& action,
                                       const ToviCore::Observation* observation) const {
    if (verdict.denyReason()) return verdict;
    const bool acting = acts(action);
    if (acting && mode_ == ToviUI::UIAutonomy::guide) return GateVerdict::deny(guideRefusal);
    if (sharing_) {
        GateVerdict shared = duringSharing(verdict, action, observation, sharingTarget_);
        // duringSharing lets an allowed read through without a card, so Review adds one here.
        // Other acting steps it allows already come back as phone cards and are not wrapped twice.
        if (mode_ == ToviUI::UIAutonomy::review && action.is<Action::Read>() && !shared.denyReason())
            return preview(shared, action, observation, true);
        return shared;
    }
    if (acting && mode_ == ToviUI::UIAutonomy::review) return preview(verdict, action, observation, false);
    return verdict;
}

}  // namespace ToviKit
