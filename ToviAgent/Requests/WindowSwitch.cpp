#include "ToviAgent/Requests/WindowSwitch.h"

#include <algorithm>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/Requests/WindowNotes.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::WindowSwitch {
namespace Text = ToviPlatform::Text;
using ObservationRenderer::clip;
using ToviCore::ScreenWindow;

const Text::WordSet& vendorWords() {
    static const Text::WordSet set{"google", "microsoft", "apple", "mozilla"};
    return set;
}

namespace {

using Text::WordSet;

const WordSet& leadingFillers() {
    static const WordSet set = [] {
        WordSet out{"um",  "uh",     "uhh", "umm",  "hmm", "er",   "oh",      "ok",    "okay",     "so",   "well",
                    "hey", "please", "now", "just", "and", "then", "alright", "right", "actually", "yeah", "yes"};
        for (const auto& name : ToviCore::AssistantName::answersTo()) out.insert(name);
        return out;
    }();
    return set;
}
const WordSet& trailingFillers() {
    static const WordSet set{"please", "now", "again", "thanks", "quickly", "instead", "then"};
    return set;
}
const WordSet& switchVerbs() {
    static const WordSet set{"change", "switch", "swap", "flip", "toggle", "cycle"};
    return set;
}
const WordSet& determiners() {
    static const WordSet set{"the", "my", "a", "an", "that", "our"};
    return set;
}
const WordSet& ordinals() {
    static const WordSet set{"other",    "another", "different", "next", "second",
                             "previous", "prior",   "first",     "last", "alternate"};
    return set;
}
const std::vector<std::vector<std::string>>& leadingPhrases() {
    static const std::vector<std::vector<std::string>> list{{"take", "me", "back", "to"},
                                                            {"can", "you", "please"},
                                                            {"could", "you", "please"},
                                                            {"would", "you", "please"},
                                                            {"go", "back", "to"},
                                                            {"switch", "back", "to"},
                                                            {"change", "back", "to"},
                                                            {"switch", "over", "to"},
                                                            {"go", "over", "to"},
                                                            {"take", "me", "to"},
                                                            {"bring", "me", "to"},
                                                            {"can", "you"},
                                                            {"could", "you"},
                                                            {"would", "you"},
                                                            {"will", "you"},
                                                            {"can", "u"},
                                                            {"go", "to"},
                                                            {"switch", "to"},
                                                            {"change", "to"},
                                                            {"swap", "to"},
                                                            {"move", "to"},
                                                            {"jump", "to"},
                                                            {"back", "to"},
                                                            {"please"}};
    return list;
}

const ScreenWindow& frontWindow(const std::vector<ScreenWindow>& windows) {
    for (const auto& w : windows)
        if (w.front) return w;
    return windows.front();
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
    return Text::splitWords(text, {.apostrophes = Text::Apostrophes::keep});
}

std::optional<Ask> parse(std::string_view request) {
    auto list = words(request);
    while (!list.empty()) {
        std::size_t n = list.size();
        if (n >= 2 &&
            ((list[n - 2] == "for" && list[n - 1] == "me") || (list[n - 2] == "thank" && list[n - 1] == "you")))
            list.resize(n - 2);
        else if (trailingFillers().contains(list.back()))
            list.pop_back();
        else
            break;
    }
    // The start is trimmed by moving an index, so a long run of fillers costs linear time.
    std::size_t at = 0;
    for (bool again = true; again;) {
        again = false;
        if (at == list.size()) return std::nullopt;
        if (leadingFillers().contains(list[at])) {
            ++at;
            again = true;
            continue;
        }
        for (const auto& phrase : leadingPhrases()) {
            if (phrase.size() < list.size() - at &&
                std::equal(phrase.begin(), phrase.end(), list.begin() + static_cast<std::ptrdiff_t>(at))) {
                at += phrase.size();
                again = true;
                break;
            }
        }
    }
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at));
    bool verb = false, flip = false;
    if (!list.empty() && switchVerbs().contains(list.front())) {
        verb = true;
        flip = list.front() == "flip";
        list.erase(list.begin());
    }
    if (!list.empty() && determiners().contains(list.front())) list.erase(list.begin());
    std::optional<std::string> ordinal;
    if (!list.empty() && ordinals().contains(list.front())) {
        ordinal = list.front();
        list.erase(list.begin());
    }
    if (list.empty() || list.size() > 3) return std::nullopt;
    if (!verb && !ordinal) return std::nullopt;
    if (flip && !ordinal &&
        std::none_of(list.begin(), list.end(), [](const std::string& w) { return w.ends_with('s'); }))
        return std::nullopt;
    for (const auto& w : list) {
        auto scalars = Text::scalars(w);
        if (Text::clusterCount(w) < 2 || !std::all_of(scalars.begin(), scalars.end(), [](char32_t c) {
                return Text::isLetter(c) || Text::isNumber(c);
            }))
            return std::nullopt;
    }
    return Ask{list, ordinal == "next"};
}

std::optional<Plan> plan(const Ask& ask, const std::vector<ScreenWindow>& windows) {
    if (windows.empty()) return std::nullopt;
    const ScreenWindow& front = frontWindow(windows);
    auto appWords = WindowNotes::words(front.app);
    auto kind = WindowNotes::kind(front.app);
    WordSet generic{"window", "windows"};
    if (kind) {
        generic.insert(*kind);
        generic.insert(*kind + "s");
    }
    auto isAppWord = [&](const std::string& w) {
        return std::find(appWords.begin(), appWords.end(), w) != appWords.end();
    };
    const auto& noun = ask.noun;
    for (std::size_t i = 0; i < noun.size(); ++i) {
        const std::string& w = noun[i];
        if (!generic.contains(w) && !isAppWord(w)) return std::nullopt;
        if ((w == "window" || w == "windows") && i + 1 != noun.size()) return std::nullopt;
        if (vendorWords().contains(w)) {
            if (i + 1 >= noun.size()) return std::nullopt;
            const std::string& next = noun[i + 1];
            if (!isAppWord(next) || vendorWords().contains(next) || generic.contains(next)) return std::nullopt;
        }
    }
    if (std::all_of(noun.begin(), noun.end(), [](const std::string& w) { return vendorWords().contains(w); }))
        return std::nullopt;
    if (std::none_of(noun.begin(), noun.end(), [&](const std::string& w) { return generic.contains(w); }))
        return std::nullopt;

    std::vector<const ScreenWindow*> candidates;
    for (const auto& w : windows)
        if (w.app == front.app && w.number != front.number && !w.floating) candidates.push_back(&w);
    if (!candidates.empty()) return Plan{ask.cycles ? *candidates.back() : *candidates.front()};
    bool namesKind = kind && std::any_of(noun.begin(), noun.end(),
                                         [&](const std::string& w) { return w == *kind || w == *kind + "s"; });
    if (namesKind) {
        for (const auto& w : windows)
            if (w.app != front.app && !w.floating && WindowNotes::kind(w.app) == kind) return Plan{w};
        return Plan{Plan::Nothing{clip(front.app, 40) + " has no other window open, and no other " + *kind +
                                  " has a window open."}};
    }
    return Plan{Plan::Nothing{clip(front.app, 40) + " has no other window open."}};
}

std::optional<Plan> plan(std::string_view request, const std::vector<ScreenWindow>& windows) {
    auto ask = parse(request);
    if (!ask) return std::nullopt;
    return plan(*ask, windows);
}

std::string reply(const ScreenWindow& window, std::string_view frontApp) {
    std::string title = clip(window.title, 60);
    std::string app = clip(window.app, 40);
    if (title.empty()) return "Switched to " + app + ".";
    if (window.app == frontApp) return "Switched to " + title + ".";
    return "Switched to " + app + ": " + title + ".";
}

}  // namespace ToviAgent::WindowSwitch
