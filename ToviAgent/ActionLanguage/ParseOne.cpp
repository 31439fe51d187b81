// Reading one action object: the verb, the live forms, then the verb's check.
#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace {

// A wrapper key counts only when its value is an object; the same key holding a string or number
// does not make the action wrapped.
bool isWrapped(const Json& object) {
    for (auto key : wrapperKeys()) {
        auto it = object.find(std::string(key));
        if (it != object.end() && it->is_object()) return true;
    }
    return false;
}

// Unlike the check's own fail, this takes the complete sentence, since it serves the failures that
// happen before a verb is known.
std::vector<ParseResult> issue(std::int64_t index, std::string message) {
    return {ParseIssue{index, std::move(message), std::nullopt}};
}

// Reached only when parseLive returned none, so the checks here need not deal with live forms. The
// switch has no default, which lets a compiler warn when a new Canon value lacks a case; the
// return after it answers for such a value at run time.
std::vector<ParseResult> dispatch(const Check& c) {
    switch (c.verb.canon) {
        case Canon::click:
            return checkClick(c);
        case Canon::hover:
            return checkHover(c);
        case Canon::scroll:
            return checkScroll(c);
        case Canon::drag:
            return checkDrag(c);
        case Canon::stroke:
            return checkStroke(c);
        case Canon::type:
            return checkType(c);
        case Canon::key:
        case Canon::press:
            return checkKey(c);
        case Canon::hold:
            return checkHold(c);
        case Canon::setValue:
            return checkSetValue(c);
        case Canon::open:
            return checkOpen(c);
        case Canon::app:
            return checkApp(c);
        case Canon::window:
            return checkWindow(c);
        case Canon::switchWindow:
            return checkSwitchWindow(c);
        case Canon::menu:
            return checkMenu(c);
        case Canon::system:
            return checkSystem(c);
        case Canon::read:
            return checkRead(c);
        case Canon::shell:
            return checkShell(c);
        case Canon::applescript:
            return checkAppleScript(c);
        case Canon::wait:
            return checkWait(c);
        case Canon::say:
            return checkSay(c);
        case Canon::ask:
            return checkAsk(c);
        case Canon::remember:
            return checkRemember(c);
        case Canon::done:
            return checkDone(c);
        case Canon::write:
            return checkWrite(c);
        case Canon::capture:
            return checkCapture(c);
        case Canon::record:
            return checkRecord(c);
        case Canon::rule:
            return checkRule(c);
        case Canon::look:
            // A look becomes a wait of zero, with no fields read from the object.
            return c.ok(ToviCore::Action::Wait{0});
        case Canon::camera:
            return c.ok(ToviCore::Action::Camera{});
        case Canon::watch:
            return c.fail("needs seconds, e.g. {\"do\":\"watch\",\"seconds\":4}.");
    }
    return c.fail("is not a known verb.");
}

}  // namespace

// Settles the verb first, then offers the object to the live forms, and last to the verb's own
// check. A verb stated in the object always beats the implied one, which serves only when findVerb
// reports nothing at all.
std::vector<ParseResult> parseOne(const Json& object, std::int64_t index, const std::optional<Verb>& implied,
                                  Box& box) {
    // The is_object test comes first so that isWrapped searches for keys only in an object.
    const bool wrapped = object.is_object() && isWrapped(object);
    const Fields fields(object);
    const auto n = std::to_string(index);
    const auto lookup = findVerb(fields, wrapped);

    Verb verb;
    // Stays empty when the verb is implied, so a check can tell that no field of the object
    // supplied it.
    std::optional<std::string> verbKey;
    if (auto found = std::get_if<VerbLookup::Found>(&lookup.value)) {
        verb = found->verb;
        verbKey = found->key;
    } else if (auto unknown = std::get_if<VerbLookup::Unknown>(&lookup.value)) {
        return issue(index, "Action " + n + ": unknown \"do\" value \"" + clip(unknown->word, 40) +
                                "\". Valid values: " + verbListText() + ". Example: {\"do\":\"click\",\"id\":12}.");
    } else if (auto needs = std::get_if<VerbLookup::NeedsExplicit>(&lookup.value)) {
        // Tested before the implied verb, so a verb-like word in the wrong field is refused even
        // where an implied verb exists. Otherwise the object could run as something other than
        // what the word says. The reply repeats the word in lower case as a form to send: "Click"
        // is shown back as {"do":"click", …}.
        const std::string word = clip(needs->word, 40);
        return issue(index, "Action " + n + ": \"" + word +
                                "\" is not in a \"do\" field, so it was not run. Write "
                                "the action as {\"do\":\"" +
                                ToviPlatform::Text::lowercased(word) +
                                "\", …}; valid "
                                "values: " +
                                verbListText() + ".");
    } else if (implied) {
        // Copied, not referenced, because the verb is passed on in the same variable whichever way
        // it was found.
        verb = *implied;
    } else {
        return issue(index, "Action " + n + " has no \"do\" field. Valid values: " + verbListText() +
                                ". Example: {\"do\":\"click\",\"id\":12}.");
    }

    // Must come before dispatch: a click with each set would otherwise reach checkClick as an
    // ordinary click. An issue from a live form also ends here, so a faulty live object is never
    // retried as a plain one.
    if (auto live = parseLive(fields, verb, index)) return *live;
    const Check check{fields, index, verb, verbKey, box};
    return dispatch(check);
}

}  // namespace ToviAgent::ActionCodec
