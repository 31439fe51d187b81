/*
 * Holds one request per sound and answers each attempt to change that with a sentence for the
 * person. A new request passes through set, which cleans it, tries it against a row of refusals
 * and writes it under the lock last; an empty one turns into a removal. A change to the map ends
 * in changedLocked, which hands the listener the full set of sounds and then the callback the
 * sorted rules, so neither has to work out a difference. The flag kept by setRuleTaskActive closes
 * set and clear, while the direct removals do not look at it.
 */
#include "ToviKit/StandingRules/SoundRuleBook.h"

#include <algorithm>
#include <array>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;

// Ends both success answers of set. It is built once, as the program loads, not at each answer.
const std::string lasts =
    ToviPlatform::AssistantName::named("It lasts until removed, the screen locks, or @NAME@ quits.");

RuleOutcome refused(std::string message) { return {.ok = false, .message = std::move(message)}; }

}  // namespace

// The parts end up in const fields, so the methods read them without taking the lock.
SoundRuleBook::SoundRuleBook(Parts parts)
    : ears_(std::move(parts.ears)),
      supported_(std::move(parts.supported)),
      microphone_(std::move(parts.microphone)),
      askForMicrophone_(std::move(parts.askForMicrophone)),
      now_(parts.now ? std::move(parts.now)
                     : std::function<ToviPlatform::Date()>([] { return ToviCore::systemTime().wall.date(); })) {}

// Collects the words between blanks and joins them again. A blank ends the current word and an
// empty word is not kept, so "  hit \n send " gives "hit" and "send", and comes out as "hit send".
std::string SoundRuleBook::cleaned(std::string_view request) {
    // Scalar by scalar: ill-formed bytes read as U+FFFD and the joiners stay,
    // so nothing is ever cut inside a character.
    std::vector<std::string> pieces;
    std::vector<char32_t> piece;
    const auto endPiece = [&] {
        if (!piece.empty()) pieces.push_back(Text::fromScalars(std::exchange(piece, {})));
    };
    for (char32_t c : Text::scalars(request)) {
        if (Text::inSet(c, Text::CharSet::whitespacesAndNewlines)) {
            endPiece();
        } else if (!Text::isFormat(c) || c == zeroWidthNonJoiner || c == zeroWidthJoiner) {
            // A dropped format character does not end the word: a soft hyphen inside "send" still
            // leaves one word. The two joiners are kept because emoji sequences and some scripts
            // change without them.
            piece.push_back(c);
        }
    }
    // The last word has no blank after it to end it.
    endPiece();
    return Text::joined(pieces, " ");
}

bool SoundRuleBook::isBareAnswer(std::string_view text) {
    // Compared with text that is already lower-cased and single-spaced, so a new entry has to be
    // written in that form to match.
    static const std::array<std::string_view, 29> answers{
        "yes",     "no",      "ok",      "okay",     "go ahead",    "sure",         "do it",       "confirm",
        "cancel",  "yep",     "yeah",    "nope",     "yes please",  "yes go ahead", "ok go ahead", "okay go ahead",
        "please",  "approve", "proceed", "continue", "accept",      "go for it",    "y",           "n",
        "s\u00ED", "si",      "ja",      "oui",      "\u0434\u0430"};
    std::vector<std::string> words;
    std::vector<char32_t> word;
    // "Yes, please!" becomes the words "yes" and "please", so punctuation and capitals cannot hide
    // an answer.
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (Text::isLetter(c) || Text::isNumber(c)) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(Text::fromScalars(std::exchange(word, {})));
        }
    }
    if (!word.empty()) words.push_back(Text::fromScalars(word));
    const std::string joined = Text::joined(words, " ");
    // The whole text has to match, not its start: "yes, hit send" is still accepted as a request.
    return std::find(answers.begin(), answers.end(), joined) != answers.end();
}

// The order of the tests matters. The empty request comes before those on the sound, the length
// and the microphone, so a rule can be removed even with the permission off. The lock is taken
// here only for the write, after the permission callbacks have returned.
RuleOutcome SoundRuleBook::set(SoundTrigger trigger, const std::string& request) {
    if (ruleTaskActive()) return refused(std::string(ruleCannotChangeRules));
    const std::string text = cleaned(request);
    if (text.empty()) return remove(trigger);
    if (isBareAnswer(text))
        return refused("A rule cannot be just \u201C" + text +
                       ToviPlatform::AssistantName::named(
                           "\u201D: on its own it could only answer a question nobody is reading. Say what @NAME@ "
                           "should do, like \u201Chit send\u201D. No rule was set."));
    if (!supported_.contains(trigger)) return refused(ToviVoice::SoundEvents::unsupportedMessage(trigger));
    // Measured on the cleaned text, so extra blanks cost nothing: 120 clusters pass and 121 are
    // refused.
    if (Text::clusterCount(text) > longestRequest)
        return refused("That request is too long for a rule (more than " + std::to_string(longestRequest) +
                       " characters); say it shorter. No rule was set.");
    const std::string spoken = ToviCore::spoken(trigger);
    // With no callback the permission counts as denied, so the rule is refused and not kept
    // unheard.
    switch (microphone_ ? microphone_() : ToviUI::UIPermissionState::denied) {
        case ToviUI::UIPermissionState::denied:
            return refused(ToviPlatform::AssistantName::named("@NAME@ cannot hear when ") + spoken +
                           ": Microphone access is off. Turn it on in System Settings \u203A Privacy & Security "
                           "\u203A Microphone, then ask again. No rule was set.");
        case ToviUI::UIPermissionState::notDetermined:
            // The prompt is only started here, not waited for. The request is not remembered
            // either, which is why the answer tells the person to ask again.
            if (askForMicrophone_) askForMicrophone_();
            return refused(ToviPlatform::AssistantName::named("@NAME@ needs Microphone access to hear when ") + spoken +
                           ". macOS is asking now; once it is allowed, ask again. No rule was set.");
        case ToviUI::UIPermissionState::granted:
            break;
    }
    // Copied before the entry is overwritten, because the answer quotes the old request.
    std::optional<StandingRule> old;
    {
        std::lock_guard guard(lock_);
        if (const auto found = book_.find(trigger); found != book_.end()) old = found->second;
        // Setting the same text again still makes a new id and date. The old id then finds nothing
        // in remove, and the rule moves to the end of the oldest-first list.
        book_[trigger] =
            StandingRule{.id = ToviPlatform::Crypto::uuid(), .trigger = trigger, .request = text, .made = now_()};
        // Reported before the lock is let go, so two threads changing rules cannot have their
        // reports arrive in the wrong order.
        changedLocked();
    }
    // The same text set again is answered as a new rule, since there is no difference to quote.
    if (old && old->request != text)
        return {.ok = true,
                .message = "Rule changed: each time " + spoken +
                           ToviPlatform::AssistantName::named(", @NAME@ will now do: \u201C") + text +
                           "\u201D (instead of \u201C" + old->request + "\u201D). " + lasts};
    return {.ok = true,
            .message = "Rule set: each time " + spoken +
                       ToviPlatform::AssistantName::named(", @NAME@ will do: \u201C") + text + "\u201D. " + lasts};
}

RuleOutcome SoundRuleBook::clear() {
    if (ruleTaskActive()) return refused(std::string(ruleCannotChangeRules));
    return clearAll();
}

std::vector<StandingRule> SoundRuleBook::rules() {
    std::lock_guard guard(lock_);
    return sortedLocked();
}

RuleOutcome SoundRuleBook::remove(SoundTrigger trigger) {
    const std::string word = ToviCore::rawValue(trigger);
    std::lock_guard guard(lock_);
    // Nothing to remove counts as success and is not reported, as the sounds to listen for stay
    // the same.
    if (book_.erase(trigger) == 0) return {.ok = true, .message = "There was no " + word + " rule; nothing to remove."};
    changedLocked();
    return {.ok = true, .message = "Removed the " + word + " rule."};
}

RuleOutcome SoundRuleBook::remove(const std::string& id) {
    std::lock_guard guard(lock_);
    // The map is keyed by sound, so an id has to be searched for.
    const auto found =
        std::find_if(book_.begin(), book_.end(), [&](const auto& entry) { return entry.second.id == id; });
    if (found == book_.end()) return {.ok = true, .message = "That rule was already gone."};
    // Read before the erase, which makes the iterator invalid.
    const std::string word = ToviCore::rawValue(found->first);
    book_.erase(found);
    changedLocked();
    return {.ok = true, .message = "Removed the " + word + " rule."};
}

RuleOutcome SoundRuleBook::clearAll() {
    std::lock_guard guard(lock_);
    const std::size_t count = book_.size();
    book_.clear();
    // Reported even if the book was already empty, so the listener is told an empty set in either
    // case.
    changedLocked();
    if (count == 0) return {.ok = true, .message = "There were no rules to remove."};
    if (count == 1) return {.ok = true, .message = "Removed the rule. None is in force now."};
    return {.ok = true, .message = "Removed all " + std::to_string(count) + " rules. None is in force now."};
}

std::optional<StandingRule> SoundRuleBook::rule(SoundTrigger trigger) const {
    std::lock_guard guard(lock_);
    const auto found = book_.find(trigger);
    if (found == book_.end()) return std::nullopt;
    return found->second;
}

SoundRuleBook::ChangeCallback SoundRuleBook::onChange() const {
    std::lock_guard guard(lock_);
    return onChange_;
}

void SoundRuleBook::setOnChange(ChangeCallback callback) {
    std::lock_guard guard(lock_);
    onChange_ = std::move(callback);
}

bool SoundRuleBook::ruleTaskActive() const {
    std::lock_guard guard(lock_);
    return ruleTaskActive_;
}

void SoundRuleBook::setRuleTaskActive(bool active) {
    std::lock_guard guard(lock_);
    ruleTaskActive_ = active;
}

std::vector<StandingRule> SoundRuleBook::sortedLocked() const {
    std::vector<StandingRule> sorted;
    sorted.reserve(book_.size());
    for (const auto& [trigger, rule] : book_) sorted.push_back(rule);
    // Rules made at the same instant keep the map's order, so the list does not shuffle between
    // calls.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.made < b.made; });
    return sorted;
}

// The caller must hold the lock. It is re-entrant, so the listener or the callback may read the
// book again on this same thread.
void SoundRuleBook::changedLocked() {
    // A copy of the rules: if the callback changes the book, the list it was handed stays as it
    // is.
    const auto sorted = sortedLocked();
    std::set<SoundTrigger> triggers;
    for (const auto& rule : sorted) triggers.insert(rule.trigger);
    if (ears_) ears_->listen(triggers);
    if (onChange_) onChange_(sorted);
}

// MARK: - No listener

void NoEars::setOnHeard(ToviVoice::HeardCallback callback) {
    std::lock_guard guard(lock_);
    onHeard_ = std::move(callback);
}

void NoEars::setOnState(ToviVoice::EarsStateCallback callback) {
    std::lock_guard guard(lock_);
    onState_ = std::move(callback);
}

void NoEars::listen(const std::set<SoundTrigger>& triggers) {
    std::lock_guard guard(lock_);
    // Replaces the earlier set and does not add to it, so an empty set means nothing is wanted.
    wanted_ = triggers;
}

std::set<SoundTrigger> NoEars::triggers() const {
    std::lock_guard guard(lock_);
    return wanted_;
}

}  // namespace ToviKit
