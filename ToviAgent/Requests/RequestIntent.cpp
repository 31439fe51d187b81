/*
 * Reads a request's wording with fixed word lists, and where needed compares it with the elements
 * on screen, to answer narrow questions about what the user wants. Text is first split into words,
 * and phrases are then looked up in a form padded with spaces, so only whole words match. Some
 * functions classify the request alone; others find a field, word a hint, judge a proposed action
 * or trim one. formTarget is also the check that withoutFormTitle relies on. When the wording or
 * the screen is ambiguous, the functions that pick elements return nothing and the one that edits
 * returns its action unchanged.
 */
#include "ToviAgent/Requests/RequestIntent.h"

#include <algorithm>
#include <array>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::RequestIntent {

namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;

namespace {

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Openers skipped before the first meaningful word is judged, so "okay so what is this" is read
// from "what".
constexpr std::array<std::string_view, 18> leadIns{"okay", "ok",   "so", "um",   "uh",      "hey",
                                                   "yes",  "yeah", "no", "well", "alright", "dude",
                                                   "and",  "then", "oh", "hmm",  "right",   "now"};
constexpr std::array<std::string_view, 4> modals{"can", "could", "would", "will"};
// Spelled without apostrophes, as words() delivers them: "what's" arrives as "whats".
constexpr std::array<std::string_view, 12> questionWords{"what",  "whats", "which",  "who",  "whos", "whom",
                                                         "whose", "where", "wheres", "when", "why",  "how"};
constexpr std::array<std::string_view, 13> auxiliaries{"is",  "are",  "was",  "were",  "do",    "does",  "did",
                                                       "has", "have", "isnt", "arent", "didnt", "doesnt"};
constexpr std::array<std::string_view, 7> subjects{"i", "you", "we", "they", "he", "she", "there"};

}  // namespace

// Drops apostrophes, so "don't" becomes "dont". ClickGrammar::words keeps the inner ones, so the
// two results should not be compared with each other.
std::vector<std::string> words(std::string_view text) {
    return Text::splitWords(
        text, {.characters = Text::WordCharacters::lettersNumbersAndMarks, .apostrophes = Text::Apostrophes::drop});
}

std::string paddedWords(std::string_view text) { return " " + Text::joined(words(text), " ") + " "; }

// Tells a question from a command by its first words after the lead-ins, with the closing question
// mark as a lesser sign. The order of the tests carries the meaning, since each one settles cases
// that a later one would judge differently.
bool asksForInformation(std::string_view request) {
    auto all = words(request);
    auto first = std::find_if(all.begin(), all.end(), [](const std::string& w) { return !among(leadIns, w); });
    std::vector<std::string> rest(first, all.end());
    if (rest.empty()) return false;
    std::string padded = " ";
    for (const auto& w : rest) padded += w + " ";
    auto has = [&](std::string_view phrase) {
        return padded.find(" " + std::string(phrase) + " ") != std::string::npos;
    };
    const std::string& f = rest[0];
    // Comes before the courtesy tests, so "please tell me the time" and "can you tell me" count as
    // questions although they begin like commands.
    if (has("tell me") || has("can you tell") || has("could you tell")) return true;
    if (has("how many") || f == "read") return true;
    if (f == "please") return false;
    if (among(modals, f) && rest.size() > 1 && rest[1] == "you") return false;
    if (among(questionWords, f)) return true;
    std::string trimmed = Text::trimmed(request);
    bool q = !trimmed.empty() && trimmed.back() == '?';
    // Without a question mark, an auxiliary needs a subject after it: "do you see it" asks, while
    // "do it again" commands.
    if (among(auxiliaries, f)) {
        if (q) return true;
        if (rest.size() < 2) return false;
        return among(subjects, rest[1]);
    }
    return q;
}

namespace {

bool isFieldRole(std::string_view role) { return role == Roles::textField || role == Roles::textArea; }

// Puts a space before, between and after the words, so the first and last can be found like any
// other. An empty list gives a single space, in which no padded label is found.
std::string padded(const std::vector<std::string>& list) {
    std::string out = " ";
    for (const auto& w : list) out += w + " ";
    return out;
}

std::string joinedWords(std::string_view text) {
    auto list = words(text);
    std::string out;
    for (const auto& w : list) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Whether the padded form holds the phrase between spaces.
bool holds(const std::string& paddedForm, std::string_view phrase) {
    // The added spaces keep "all" from matching inside "tall". A phrase of several words must
    // appear as an unbroken run.
    return paddedForm.find(" " + std::string(phrase) + " ") != std::string::npos;
}

// Without a colon, find gives npos and the whole request is returned.
std::string_view beforeColon(std::string_view request) { return request.substr(0, request.find(':')); }

}  // namespace

// Finds the one field that a request such as "Write in the Notes field: hello" names. The words
// before the colon start with an entry verb and hold both "in the notes" and "notes field", so the
// enabled field labelled "Notes" is returned. Two fitting fields, or none, give nothing.
std::optional<std::int64_t> formTarget(std::string_view request, const ToviCore::Observation& observation) {
    constexpr std::array<std::string_view, 5> courtesy{"please", "can", "could", "would", "you"};
    constexpr std::array<std::string_view, 8> entryVerbs{"draft", "write", "type",   "dictate",
                                                         "put",   "enter", "insert", "paste"};
    constexpr std::array<std::string_view, 8> blockers{"not",  "dont",   "never",  "instead",
                                                       "open", "launch", "switch", "window"};
    // Only the instruction is read. The text after the first colon or line break is content to
    // type, and its words must not name a field or act as blockers.
    auto cut = request.find_first_of(":\n");
    auto all = words(request.substr(0, cut));
    auto first = std::find_if(all.begin(), all.end(), [&](const std::string& w) { return !among(courtesy, w); });
    if (first == all.end() || !among(entryVerbs, *first)) return std::nullopt;
    // A blocker anywhere in the instruction ends the search, because it may negate the entry or
    // send it to another place.
    if (std::any_of(all.begin(), all.end(), [&](const std::string& w) { return among(blockers, w); }))
        return std::nullopt;
    std::string p = padded(all);
    // True if the instruction names the window title or a heading on screen. The form is then
    // identified, and a field may be named without the word "field" after it.
    bool titled = false;
    std::string title = joinedWords(observation.windowTitle);
    if (!title.empty() && holds(p, title)) {
        titled = true;
    } else {
        for (const auto& e : observation.elements) {
            if (e.role != Roles::heading || e.secure || e.seen) continue;
            std::string label = joinedWords(e.label);
            if (!label.empty() && holds(p, label)) {
                titled = true;
                break;
            }
        }
    }
    std::optional<std::int64_t> candidate;
    for (const auto& e : observation.elements) {
        if (!e.enabled || e.secure || e.seen || !isFieldRole(e.role)) continue;
        std::string label = joinedWords(e.label);
        if (label.empty()) continue;
        if (!titled && !holds(p, label + " field")) continue;
        bool placed = false;
        // The label must follow one of these prepositions; a mere mention elsewhere in the
        // instruction does not make it the destination.
        for (std::string_view prep : {"in", "into", "in the", "into the"})
            if (holds(p, std::string(prep) + " " + label)) placed = true;
        if (!placed) continue;
        // "in the notes app" means the application, so a field that happens to have the same label
        // is not taken.
        if (holds(p, label + " app") || holds(p, label + " application")) return std::nullopt;
        if (candidate) return std::nullopt;
        candidate = e.id;
    }
    return candidate;
}

// Words a hint for "copy the order number into the reference field". The words between "copy" and
// "into" must contain the label of exactly one static text with a value, and the words after
// "into" that of exactly one enabled field. The hint cites both by element id.
std::optional<std::string> copyHint(std::string_view request, const ToviCore::Observation& observation) {
    auto all = words(request);
    auto copy = std::find(all.begin(), all.end(), "copy");
    // "copy" as the last word has nothing after it to copy.
    if (copy == all.end() || copy + 1 == all.end()) return std::nullopt;
    // The first "into" or "to" after "copy" splits source from destination, so a later one stays
    // part of the destination.
    auto to = std::find_if(copy + 1, all.end(), [](const std::string& w) { return w == "into" || w == "to"; });
    if (to == all.end()) return std::nullopt;
    if (asksForInformation(request)) return std::nullopt;
    if (std::find(all.begin(), all.end(), "clipboard") != all.end()) return std::nullopt;
    // Only words before "copy" are searched for a negation, as in "do not copy"; one that follows
    // may belong to a label.
    if (std::any_of(all.begin(), copy, [](const std::string& w) { return w == "not" || w == "dont" || w == "never"; }))
        return std::nullopt;
    std::string source = padded(std::vector<std::string>(copy + 1, to));
    std::string destination = padded(std::vector<std::string>(to + 1, all.end()));
    std::vector<std::int64_t> sources, destinations;
    for (const auto& e : observation.elements) {
        if (e.seen || e.secure || e.label.empty()) continue;
        auto labelWords = words(e.label);
        if (labelWords.empty()) continue;
        // The label is padded like the request's parts, so it matches only as a run of whole
        // words.
        std::string label = padded(labelWords);
        if (e.role == Roles::staticText && !e.value.empty() && source.find(label) != std::string::npos)
            sources.push_back(e.id);
        if (e.enabled && isFieldRole(e.role) && destination.find(label) != std::string::npos)
            destinations.push_back(e.id);
    }
    // With two possible sources or destinations the hint could point at the wrong one, so none is
    // given.
    if (sources.size() != 1 || destinations.size() != 1) return std::nullopt;
    return "For the requested copy, the value is listed at [" + std::to_string(sources[0]) +
           "] and the destination is [" + std::to_string(destinations[0]) +
           "]. Use type directly. No source click or clipboard needed.";
}

// The edit verb must be the very first word, so "change the name field to Blue" passes and the
// same request after "please" does not. "submit" anywhere rules it out, because the request then
// goes beyond the edit.
bool namedFieldEdit(std::string_view request) {
    auto all = words(request);
    if (all.empty()) return false;
    if (all[0] != "rename" && all[0] != "replace" && all[0] != "change") return false;
    return std::find(all.begin(), all.end(), "field") != all.end() &&
           std::find(all.begin(), all.end(), "submit") == all.end();
}

// True when a proposed action does not fit a request to show or open something: a left click on a
// button labelled just "close", "back" or "dismiss", or an untargeted read while text values are
// already listed.
bool reconsiderNavigation(const ToviCore::Action& action, std::string_view request,
                          const ToviCore::Observation& observation) {
    constexpr std::array<std::string_view, 4> navigation{"show", "open", "follow", "view"};
    constexpr std::array<std::string_view, 8> leaving{"close", "back",      "dismiss", "return",
                                                      "read",  "summarize", "copy",    "extract"};
    auto all = words(request);
    bool navigates = std::any_of(all.begin(), all.end(), [&](const std::string& w) { return among(navigation, w); });
    bool leaves = std::any_of(all.begin(), all.end(), [&](const std::string& w) { return among(leaving, w); });
    // A request that itself asks to close, go back, read or copy makes such an action plausible,
    // so it is left alone.
    if (!navigates || leaves) return false;
    if (auto click = action.as<ToviCore::Action::Click>()) {
        auto id = click->target.elementID();
        if (click->button != ToviCore::MouseButton::left || !id) return false;
        auto e = observation.element(*id);
        if (!e || e->role != Roles::button) return false;
        std::string label = Text::lowercased(e->label);
        return label == "close" || label == "back" || label == "dismiss";
    }
    if (auto read = action.as<ToviCore::Action::Read>()) {
        // A read of a particular element has its own purpose, and a cut-off list may lack the text
        // wanted, so neither is questioned.
        if (read->target || observation.elementsTruncated) return false;
        return std::any_of(observation.elements.begin(), observation.elements.end(),
                           [](const ToviCore::UIElementInfo& e) {
                               return e.role == Roles::staticText && !e.secure && !e.value.empty();
                           });
    }
    return false;
}

// Removes a form title that was typed along with the content. For "Type exactly in the Notes field
// of Order form: blue pen", an action typing "Order form: blue pen" is cut to "blue pen" if "Order
// form" is the window title or a heading. If any condition fails, the action is returned as it
// came.
ToviCore::Action withoutFormTitle(const ToviCore::Action& action, std::string_view request,
                                  const ToviCore::Observation& observation) {
    auto type = action.as<ToviCore::Action::Type>();
    if (!type || !type->into || !type->into->elementID() || type->submit) return action;
    auto colon = request.find(':');
    if (colon == std::string_view::npos) return action;
    auto head = words(request.substr(0, colon));
    if (std::find(head.begin(), head.end(), "exactly") == head.end()) return action;
    // The action must go into the very field the request names. An empty result from formTarget
    // also differs from the id and leaves the action unchanged.
    if (formTarget(request, observation) != *type->into->elementID()) return action;
    std::string_view payload = request.substr(colon + 1);
    if (payload.starts_with(' ')) payload.remove_prefix(1);
    if (payload.empty()) return action;
    const std::string& typed = type->text;
    // The typed text must be the payload with something in front. ends_with also ensures that the
    // subtraction below cannot wrap.
    if (Text::clusterCount(typed) <= Text::clusterCount(payload) || !typed.ends_with(payload)) return action;
    std::string_view typedHead = std::string_view(typed).substr(0, typed.size() - payload.size());
    for (std::string_view separator : {": ", "\n"}) {
        if (!typedHead.ends_with(separator)) continue;
        std::string_view title = typedHead.substr(0, typedHead.size() - separator.size());
        // The extra text must be exactly what stands right before the colon in the request, with
        // the same case and spacing, so other added words are kept.
        if (title.empty() || !beforeColon(request).ends_with(title)) continue;
        bool shown =
            title == observation.windowTitle ||
            std::any_of(observation.elements.begin(), observation.elements.end(),
                        [&](const ToviCore::UIElementInfo& e) { return e.role == Roles::heading && e.label == title; });
        if (!shown) continue;
        // Passing false for submit loses nothing, as submitting actions were returned at the top.
        // The target and the replace setting carry over.
        return ToviCore::Action(ToviCore::Action::Type{std::string(payload), type->into, type->replace, false});
    }
    return action;
}

// Compares whole words, so "saving" counts only because it is listed, and "savings" does not.
bool asksToSave(std::string_view request) {
    constexpr std::array<std::string_view, 16> saveWords{
        "save",  "saved", "saving", "export", "exported", "exporting", "download", "downloaded",
        "share", "send",  "keep",   "pdf",    "png",      "jpg",       "jpeg",     "file"};
    auto all = words(request);
    return std::any_of(all.begin(), all.end(), [&](const std::string& w) { return among(saveWords, w); });
}

// True if the request says what to look for or how far to go, either by quoting text or by one of
// the phrases below.
bool namesGoal(std::string_view request) {
    // Two straight quotes, or an opening and a closing curly one, are enough; a single straight
    // quote, as for inches, is not. This reads the raw request, because splitting into words
    // removes the quotes.
    if (std::count(request.begin(), request.end(), '"') >= 2) return true;
    if (Text::contains(request, "\u201C") && Text::contains(request, "\u201D")) return true;
    static const std::array<std::string_view, 23> goals{
        "find",    "finds",     "found",  "until",    "till",   "til",       "look for", "looking for",
        "search",  "searching", "locate", "where is", "wheres", "where are", "show me",  "the bottom",
        "the end", "the top",   "every",  "all",      "reach",  "get to",    "you see"};
    std::string p = padded(words(request));
    // Phrases are sought in the padded words, so "where's" is found as "wheres" and "reach" does
    // not match "reached".
    return std::any_of(goals.begin(), goals.end(), [&](std::string_view g) { return holds(p, g); });
}

}  // namespace ToviAgent::RequestIntent
