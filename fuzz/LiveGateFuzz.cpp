// libFuzzer target: any bytes as a step's text and as the app's name, put
// to the person by Review and through the shared app's scope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviPlatform/Text/Text.h"

// Makes one action of each listed kind from the cleaned input and puts it through
// LiveGate::preview and LiveGate::duringSharing, under an allowing and a confirming verdict. A
// preview has to end in a bounded question or a refusal, and a denial has to stay a denial while
// sharing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ToviCore::Action;
    using ToviKit::LiveGate;
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    // The cut counts bytes, not characters: five bytes give a name of two and a target name of
    // three, and a character that straddles the cut leaves both halves ill-formed.
    const std::size_t half = text.size() / 2;
    const std::string name = text.substr(0, half);

    ToviCore::Observation look;
    look.id = 1;
    look.app = ToviCore::AppInfo{name, std::string("com.example.app"), 7};
    // Differs from look.app in having no identifier and, unless the halves are equal, in its name;
    // only the 7 agrees.
    const ToviCore::AppInfo target{text.substr(half), std::nullopt, 7};
    const ToviCore::GateVerdict policyCard = ToviCore::GateVerdict::confirm({.question = text, .reason = name});
    for (const Action& action :
         {Action(Action::Type{.text = text, .replace = size % 2 == 0}), Action(Action::Shell{.command = text}),
          Action(Action::Open{.what = text}), Action(Action::Remember{.note = text}),
          Action(Action::App{.verb = ToviCore::AppVerb::quit, .name = text}),
          Action(Action::Menu{.path = {text}, .app = name})}) {
        for (const bool phone : {false, true})
            for (const auto& verdict : {ToviCore::GateVerdict::allow(), policyCard}) {
                const auto card = LiveGate::preview(verdict, action, &look, phone);
                // Question and reason share one byte limit, so a long reason leaves less room for
                // the question.
                if (const auto* c = card.confirmRequest();
                    c && c->question.size() + c->reason.size() > LiveGate::maxReviewBytes)
                    std::abort();
                if (!card.confirmRequest() && !card.denyReason()) std::abort();  // never an allow
                const auto shared = LiveGate::duringSharing(verdict, action, &look, target);
                if (shared.isAllow() && LiveGate::acts(action) && !action.is<Action::Read>()) std::abort();
            }
        if (!LiveGate::duringSharing(ToviCore::GateVerdict::deny("no"), action, &look, target).denyReason())
            std::abort();
    }
    return 0;
}
