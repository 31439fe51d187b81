#include "ToviAgent/Requests/WindowNotes.h"

#include <algorithm>
#include <set>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/Requests/SoundAlike.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::WindowNotes {
namespace Text = ToviPlatform::Text;
using ObservationRenderer::clip;
using ToviCore::ScreenWindow;
using Words = std::vector<std::string>;

namespace {

using Text::WordSet;

const WordSet& otherWords() {
    static const WordSet set{"other", "another", "different", "second", "next"};
    return set;
}
const WordSet& switchWords() {
    static const WordSet set{"change", "switch", "swap", "cycle", "toggle", "flip"};
    return set;
}
const WordSet& goWords() {
    static const WordSet set{"open",  "go",   "switch", "show",   "bring", "pull",  "jump",  "take",
                             "focus", "back", "return", "window", "tab",   "front", "raise", "see"};
    return set;
}
const WordSet& moveWords() {
    static const WordSet set{"drag", "drop", "put", "move", "upload", "add", "place", "import", "attach", "insert"};
    return set;
}
const WordSet& intoWords() {
    static const WordSet set{"into", "onto", "to", "in", "over", "inside"};
    return set;
}
const std::vector<std::pair<std::string, std::vector<std::string>>>& kinds() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table{
        {"browser",
         {"google chrome", "safari", "arc", "firefox", "microsoft edge", "brave browser", "chromium", "opera",
          "vivaldi", "orion", "zen", "dia"}},
        {"terminal", {"terminal", "iterm2", "iterm", "warp", "ghostty", "alacritty", "kitty", "wezterm"}}};
    return table;
}

bool vendor(const std::string& w) { return w == "google" || w == "microsoft" || w == "browser"; }

const ScreenWindow& frontWindow(const std::vector<ScreenWindow>& windows) {
    for (const auto& w : windows)
        if (w.front) return w;
    return windows.front();
}

// Whether `list` holds `phrase` as consecutive words.
bool holdsRun(const Words& list, const Words& phrase) {
    if (phrase.empty() || phrase.size() > list.size()) return false;
    return std::search(list.begin(), list.end(), phrase.begin(), phrase.end()) != list.end();
}

bool contains(const Words& list, const std::string& w) { return std::find(list.begin(), list.end(), w) != list.end(); }

}  // namespace

Words words(std::string_view text) { return Text::splitWords(text); }

std::optional<std::string> kind(std::string_view app) {
    std::string lowered = Text::lowercased(app);
    for (const auto& [name, apps] : kinds())
        if (std::find(apps.begin(), apps.end(), lowered) != apps.end()) return name;
    return std::nullopt;
}

std::string describe(const ScreenWindow& window, bool withApp) {
    std::string out = "w" + std::to_string(window.number);
    if (withApp) out += " " + clip(window.app, 40);
    std::string title = clip(window.title, 50);
    if (!title.empty()) out += " \"" + title + "\"";
    return out;
}

std::optional<std::string> otherWindows(std::string_view request, const std::vector<ScreenWindow>& windows) {
    auto req = words(request);
    if (windows.empty() || req.empty()) return std::nullopt;
    const ScreenWindow& front = frontWindow(windows);
    Words appWords;
    for (auto& w : words(front.app))
        if (!vendor(w)) appWords.push_back(w);
    auto frontKind = kind(front.app);
    WordSet targets{"window", "windows"};
    targets.insert(appWords.begin(), appWords.end());
    if (frontKind) {
        targets.insert(*frontKind);
        targets.insert(*frontKind + "s");
    }
    auto targetWithin = [&](std::size_t i, std::size_t span) {
        for (std::size_t k = i + 1; k < req.size() && k <= i + span; ++k)
            if (targets.contains(req[k])) return true;
        return false;
    };
    bool reference = false;
    for (std::size_t i = 0; i < req.size() && !reference; ++i) {
        if (otherWords().contains(req[i]) && targetWithin(i, 4)) reference = true;
        if ((req[i] == "other" || req[i] == "another") && i + 1 < req.size() && req[i + 1] == "one") reference = true;
    }
    for (std::size_t i = 0; i < req.size() && !reference; ++i)
        if (switchWords().contains(req[i]) && targetWithin(i, 3)) reference = true;

    bool toNote = false;
    if (reference) {
        toNote = true;
        if (frontKind) {
            std::string lowered = Text::lowercased(front.app);
            WordSet others;
            for (const auto& [name, apps] : kinds())
                if (name == *frontKind)
                    for (const auto& a : apps)
                        if (a != lowered)
                            for (auto& w : words(a))
                                if (!vendor(w)) others.insert(w);
            if (std::any_of(req.begin(), req.end(), [&](const std::string& w) { return others.contains(w); }))
                toNote = false;
        }
    }
    if (!toNote) {
        if (req.size() == 1) return std::nullopt;
        bool named = false;
        for (std::size_t i = 0; i + 1 < req.size(); ++i)
            if ((req[i + 1] == "window" || req[i + 1] == "windows") &&
                (contains(appWords, req[i]) || (frontKind && req[i] == *frontKind)))
                named = true;
        if (!named) return std::nullopt;
    }

    std::vector<const ScreenWindow*> same;
    for (const auto& w : windows)
        if (w.app == front.app && w.number != front.number && !w.floating) same.push_back(&w);
    if (!same.empty()) {
        std::string note = "Named window: by \"browser\" or \"window\" the person means another " +
                           clip(front.app, 40) + " window, never another app: " + describe(*same[0], false) +
                           ", reached with switch_window " + std::to_string(same[0]->number);
        if (same.size() >= 2) {
            note += " (others: ";
            for (std::size_t i = 1; i < same.size() && i <= 3; ++i) {
                if (i > 1) note += ", ";
                note += describe(*same[i], false) + " switch_window " + std::to_string(same[i]->number);
            }
            note += ")";
        }
        return note;
    }
    if (frontKind) {
        std::vector<const ScreenWindow*> others;
        for (const auto& w : windows)
            if (w.app != front.app && !w.floating && kind(w.app) == frontKind) others.push_back(&w);
        if (!others.empty()) {
            std::string note = "No other " + clip(front.app, 40) + " window; other " + *frontKind + "s open: ";
            for (std::size_t i = 0; i < others.size() && i < 4; ++i) {
                if (i) note += ", ";
                note += describe(*others[i], true) + " (switch_window " + std::to_string(others[i]->number) + ")";
            }
            return note;
        }
    }
    return clip(front.app, 40) + " has no other window open" +
           (frontKind ? ", and no other " + *frontKind + " has a window open" : std::string()) +
           ": nothing to switch to.";
}

std::optional<std::string> namedWindow(std::string_view request, const std::vector<ScreenWindow>& windows,
                                       const std::vector<std::string>& frontLabels,
                                       const std::vector<std::string>& appNames) {
    auto req = words(request);
    if (req.empty() || windows.size() < 2) return std::nullopt;
    if (std::none_of(req.begin(), req.end(), [](const std::string& w) { return goWords().contains(w); }))
        return std::nullopt;
    auto isCandidate = [&](std::size_t i) {
        return !SoundAlike::common().contains(req[i]) && Text::clusterCount(req[i]) > 2;
    };
    std::vector<Words> phrases;
    for (std::size_t i = 0; i < req.size(); ++i) {
        if (!isCandidate(i)) continue;
        if (i + 1 < req.size() && isCandidate(i + 1)) phrases.push_back({req[i], req[i + 1]});
        std::size_t n = Text::clusterCount(req[i]);
        bool digits = std::all_of(req[i].begin(), req[i].end(), [](char c) { return c >= '0' && c <= '9'; });
        if (n > 4 || ((n == 3 || n == 4) && digits)) phrases.push_back({req[i]});
    }
    if (phrases.empty()) return std::nullopt;
    std::vector<Words> labels, apps, lists;
    for (const auto& l : frontLabels) labels.push_back(words(l));
    for (const auto& a : appNames)
        if (auto w = words(a); !w.empty()) apps.push_back(std::move(w));
    for (const auto& w : windows) {
        Words list = words(w.app);
        list.push_back("\u00B7");
        for (auto& t : words(w.title)) list.push_back(std::move(t));
        lists.push_back(std::move(list));
    }
    for (const auto& phrase : phrases) {
        if (std::any_of(apps.begin(), apps.end(), [&](const Words& a) { return holdsRun(a, phrase); })) continue;
        const ScreenWindow* hit = nullptr;
        std::size_t count = 0;
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (holdsRun(lists[i], phrase)) {
                ++count;
                hit = &windows[i];
            }
        if (count != 1 || hit->front) continue;
        if (std::any_of(labels.begin(), labels.end(), [&](const Words& l) { return holdsRun(l, phrase); })) continue;
        return "Named window: " + describe(*hit, true) + ", reached with switch_window " + std::to_string(hit->number);
    }
    return std::nullopt;
}

std::optional<std::string> appNamed(std::string_view request, const std::vector<ScreenWindow>& windows,
                                    const std::vector<std::string>& appNames) {
    auto req = words(request);
    if (std::none_of(req.begin(), req.end(), [](const std::string& w) { return goWords().contains(w); }))
        return std::nullopt;
    std::set<std::string> done;
    for (const auto& name : appNames) {
        if (!done.insert(name).second) continue;
        auto nameWords = words(name);
        std::string squashed;
        for (const auto& w : nameWords) squashed += w;
        if (nameWords.empty() || Text::clusterCount(squashed) < 3 || !holdsRun(req, nameWords)) continue;
        for (const auto& w : windows) {
            if (w.app == name) continue;
            bool matches = holdsRun(words(w.title), nameWords) ||
                           !SoundAlike::find(name, {SoundAlike::Name{w.title, "t", true}}, 1).empty();
            if (!matches) continue;
            return "App named: " + clip(name, 40) + " is an app, reached with open \"" + clip(name, 40) + "\"; w" +
                   std::to_string(w.number) + " is a " + clip(w.app, 40) + " window, not that app";
        }
    }
    return std::nullopt;
}

std::optional<std::string> dropTarget(std::string_view request, const std::vector<ScreenWindow>& windows) {
    auto req = words(request);
    bool moves = std::any_of(req.begin(), req.end(), [](const std::string& w) { return moveWords().contains(w); });
    bool into = std::any_of(req.begin(), req.end(), [](const std::string& w) { return intoWords().contains(w); });
    if (!moves || !into) return std::nullopt;
    const ScreenWindow* hit = nullptr;
    std::size_t count = 0;
    for (const auto& w : windows) {
        if (w.front) continue;
        Words own = words(w.title);
        for (auto& a : words(w.app)) own.push_back(std::move(a));
        bool shared = std::any_of(own.begin(), own.end(), [&](const std::string& x) {
            return Text::clusterCount(x) >= 5 && !SoundAlike::common().contains(x) && contains(req, x);
        });
        std::string place = "w" + std::to_string(w.number);
        if (!shared)
            shared = !SoundAlike::find(
                          request, {SoundAlike::Name{w.title, place, true}, SoundAlike::Name{w.app, place, false}}, 1)
                          .empty();
        if (shared) {
            ++count;
            hit = &w;
        }
    }
    if (count != 1) return std::nullopt;
    return "Drop target: to drop something on " + describe(*hit, true) +
           ", the drag's to is {\"window\":" + std::to_string(hit->number) + "}";
}

}  // namespace ToviAgent::WindowNotes
