/*
 * Decides whether a request's words cover a given app. The text is cut into clauses, each with an
 * optional app verb and an object, and the objects are compared with the known forms of the app's
 * name. isMeant() ties this together: it drops what a later line took back, then tries a direct
 * name, a pointer at the front app, "the browser" and last a sweep such as "all apps" with its
 * exceptions. Requests and app names go through the same tokens() step, so that their words can be
 * compared.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/AppTarget.h"

#include <algorithm>
#include <map>

#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviReflex::AppTarget {

namespace Text = ToviPlatform::Text;

using namespace PolicyText;
using ToviPlatform::Text::WordSet;

namespace {

// These count as verbs only as the first word of a clause, once any lead-in has been stripped.
const WordSet kAppVerbs{"quit",    "close",  "exit",      "kill", "hide",  "relaunch",
                        "restart", "reopen", "terminate", "shut", "force", "forcequit"};
// With these verbs pointsAtFront() accepts a bare "this" or "it"; other verbs need the word "app"
// or its like.
const WordSet kQuitVerbs{"quit", "exit", "kill", "terminate", "forcequit"};
const WordSet kVerbTails{"down", "quit", "close", "kill", "out", "off"};
const WordSet kObjectTail{"please", "now", "for", "me", "too", "right", "away", "again", "asap", "app", "application"};
const WordSet kDeictic{"it", "this", "that", "current", "front", "frontmost", "active", "focused", "foreground"};
const WordSet kFrontFillers{"the", "app",   "application", "program", "one",   "in",     "on",  "top", "im", "i",
                            "am",  "using", "here",        "now",     "right", "please", "for", "me",  "of", "screen"};
const WordSet kEveryWords{"all", "every", "everything", "each"};
const WordSet kEveryFillers{"my",     "the",         "of",      "apps",  "applications", "programs",
                            "app",    "application", "program", "open",  "running",      "now",
                            "please", "for",         "me",      "other", "others"};
// "dont" has no apostrophe because tokens() removes it before words are compared. "but" is also a
// conjunction, so it never stands inside a clause's object and is found only through the clause's
// full line.
const WordSet kExceptions{"except", "but", "besides", "apart", "excluding", "save", "keep",
                          "leave",  "not", "without", "dont",  "never",     "no"};
const WordSet kConjunctions{"and", "then", "also", "plus", "while", "but", "so"};
// App names that are also everyday words; meansTheThing() uses them to tell "my notes" from the
// Notes app.
const WordSet kCommonWordApps{"music",     "news",      "mail",    "notes",       "photos",     "clock",
                              "calendar",  "home",      "maps",    "books",       "podcasts",   "messages",
                              "reminders", "weather",   "stocks",  "contacts",    "preview",    "tv",
                              "pages",     "numbers",   "keynote", "shortcuts",   "tips",       "freeform",
                              "journal",   "passwords", "chess",   "photo booth", "voice memos"};
// Used for a key only when the shared alias table lacks it.
const std::map<std::string, std::vector<std::string>> kExtraAliases{
    {"settings", {"system settings", "system preferences"}}};

bool in(const WordSet& set, const std::string& word) { return set.count(word) > 0; }

std::string squash(const std::string& s) {
    std::string out = s;
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

// Recognises the marker that clauses() puts after each line. The empty line field tells it from a
// clause made of a typed "|", which carries its line's words.
bool isLineEnd(const Clause& c) { return !c.verb && c.object == Words{"|"} && c.line.empty(); }

}  // namespace

// Apostrophes, straight or curly, are deleted rather than turned into spaces, so "don't" stays one
// word, "dont". Dots are trimmed at both ends of a word but kept inside it, and a piece made only
// of dots is dropped.
Words tokens(std::string_view text) {
    std::string t = TextChars::replaceAll(TextChars::replaceAll(text, "'", ""), "\u2019", "");
    Words out;
    for (std::string piece : split(AppNames::normalize(t), ' ', false)) {
        std::size_t a = piece.find_first_not_of('.');
        if (a == std::string::npos) continue;
        std::size_t b = piece.find_last_not_of('.');
        out.push_back(piece.substr(a, b - a + 1));
    }
    return out;
}

// The size checks leave at least one word of a name that has any: "the photos app" becomes
// "photos", while "the app" becomes "app" and not nothing.
Words core(std::string_view app) {
    Words w = tokens(app);
    if (w.size() >= 2 && w.front() == "the") w.erase(w.begin());
    if (w.size() >= 2 && (w.back() == "app" || w.back() == "application")) w.pop_back();
    return w;
}

std::optional<std::vector<std::string>> aliases(std::string_view name) {
    const auto& table = AppNames::aliases();
    if (auto it = table.find(std::string(name)); it != table.end()) return it->second;
    if (auto it = kExtraAliases.find(std::string(name)); it != kExtraAliases.end()) return it->second;
    return std::nullopt;
}

// Gathers the plain name, its aliases and each key whose alias list holds one of those. Only the
// seed is matched, not the keys added on the way: if "settings" comes from kExtraAliases, "system
// settings" gains "settings" from it but not "system preferences". An empty name has no forms and
// so matches nothing.
std::set<std::string> forms(std::string_view app) {
    const std::string joined = Text::joined(core(app), " ");
    if (joined.empty()) return {};
    std::set<std::string> seed{joined};
    if (auto list = aliases(joined)) seed.insert(list->begin(), list->end());
    std::set<std::string> out = seed;
    auto addKeys = [&](const auto& table) {
        for (const auto& [key, list] : table)
            for (const std::string& name : list)
                if (seed.count(name)) out.insert(key);
    };
    addKeys(AppNames::aliases());
    // Keys the shared table already has are skipped, which keeps the precedence of aliases().
    for (const auto& [key, list] : kExtraAliases)
        if (!AppNames::aliases().count(key))
            for (const std::string& name : list)
                if (seed.count(name)) out.insert(key);
    return out;
}

bool same(std::string_view a, std::string_view b) {
    const auto fa = forms(a);
    const auto fb = forms(b);
    for (const std::string& f : fa)
        if (fb.count(f)) return true;
    // Second try without spaces, so that "face time" and "facetime" are the same app.
    std::set<std::string> sb;
    for (const std::string& f : fb) sb.insert(squash(f));
    for (const std::string& f : fa)
        if (sb.count(squash(f))) return true;
    return false;
}

// The words must be the whole name, not just contain it.
bool isName(const Words& words, std::string_view app) {
    if (words.empty()) return false;
    const std::string spaced = Text::joined(words, " ");
    std::string squashed;
    for (const std::string& w : words) squashed += w;
    for (const std::string& f : forms(app)) {
        if (f == spaced) return true;
        // The spaceless comparison needs at least four bytes, so shorter names match only with
        // their spacing intact.
        if (squashed.size() >= 4 && squash(f) == squashed) return true;
    }
    return false;
}

// For example, "quit slack and mail" gives the verb "quit" with the object "slack", then a clause
// without a verb for "mail", then the end marker. Both real clauses carry the words of the whole
// line, which everyApp() needs for its exceptions.
std::vector<Clause> clauses(std::string_view text) {
    std::vector<Clause> out;
    const std::string unified = SafetyPolicy::unifyLineBreaks(Text::lowercased(text));
    for (const std::string& rawLine : split(unified, '\n', false)) {
        const Words lineWords = tokens(rawLine);
        // A full stop ends a clause only when a space follows, so a dot inside a name does not cut
        // it. One at the end of the line is left for tokens() to trim.
        std::string line = TextChars::replaceAll(rawLine, ". ", ",");
        std::vector<std::string> pieces;
        std::string piece;
        // Going byte by byte is sound in UTF-8, as these ASCII marks never occur inside a longer
        // character.
        for (char c : line) {
            if (c == ',' || c == ';' || c == ':' || c == '!' || c == '?') {
                if (!piece.empty()) pieces.push_back(std::move(piece));
                // A moved-from string has an unspecified value, so it is cleared before it is
                // filled again.
                piece.clear();
            } else {
                piece += c;
            }
        }
        if (!piece.empty()) pieces.push_back(std::move(piece));
        for (const std::string& p : pieces) {
            Words pending;
            bool afterBut = false;
            auto flush = [&] {
                if (pending.empty()) return;
                bool stripped = true;
                // Lead-ins can follow one another, so the list is tried again after each removal.
                // A lead must be shorter than what is left, which keeps pending[0] valid below.
                while (stripped) {
                    stripped = false;
                    for (const Words& lead : TaskIntent::leads()) {
                        if (lead.size() < pending.size() && beginsWith(pending, lead)) {
                            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(lead.size()));
                            stripped = true;
                            break;
                        }
                    }
                }
                Clause c;
                c.line = lineWords;
                c.afterBut = afterBut;
                std::size_t i = 0;
                if (in(kAppVerbs, pending[0])) {
                    c.verb = pending[0];
                    i = 1;
                    // Only the first tail word is kept, but all that follow the verb are skipped.
                    // "Force quit slack" gives the verb "force", the tail "quit" and the object
                    // "slack"; "close out of mail" gives the tail "out" and drops "of".
                    while (i < pending.size() && in(kVerbTails, pending[i])) {
                        if (!c.tail) c.tail = pending[i];
                        ++i;
                    }
                    if (c.tail == "out" && i < pending.size() && pending[i] == "of") ++i;
                }
                c.object.assign(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end());
                out.push_back(std::move(c));
                pending.clear();
            };
            for (const std::string& w : tokens(p)) {
                if (in(kConjunctions, w)) {
                    // The finished clause must be flushed before the flag changes, since flush()
                    // copies the flag into it.
                    flush();
                    afterBut = w == "but";
                } else {
                    pending.push_back(w);
                }
            }
            flush();
        }
        // The marker stops a list of apps in named() from running on into the next line.
        out.push_back(Clause{std::nullopt, std::nullopt, Words{"|"}, {}, false});
    }
    return out;
}

// Leading articles may be stripped to nothing, but the tail always leaves one word: "the mail app
// please" becomes "mail".
Words bareObject(const Words& words) {
    Words w = words;
    while (!w.empty() && (w.front() == "the" || w.front() == "my")) w.erase(w.begin());
    while (w.size() > 1 && in(kObjectTail, w.back())) w.pop_back();
    return w;
}

// Tells the user's things from the app of the same name: "close my notes" and "kill the music"
// mean the things, "quit the music" the app. The original object is needed because the bare one
// has lost its "my" or "the".
bool meansTheThing(const Clause& c, const Words& bare) {
    static const WordSet possessives{"my", "your", "his", "her", "their", "our"};
    if (!kCommonWordApps.count(Text::joined(bare, " ")) || c.object.empty()) return false;
    return possessives.count(c.object.front()) || (c.verb == "kill" && c.object.front() == "the");
}

// A verb carries over to the verbless clauses after it, so "quit slack, mail and notes" names all
// three. A clause after "but" or the end of a line stops this.
bool named(std::string_view app, std::string_view text) {
    bool carry = false;
    for (const Clause& c : clauses(text)) {
        if (c.verb) {
            const Words bare = bareObject(c.object);
            if (isName(bare, app) && !meansTheThing(c, bare)) return true;
            carry = true;
            continue;
        }
        if (carry && !c.afterBut && !c.object.empty() && !isLineEnd(c)) {
            const Words bare = bareObject(c.object);
            if (isName(bare, app)) return true;
            // Four or more words read as a new thought rather than a list item, so the names after
            // it no longer belong to the verb.
            carry = bare.size() < 4;
        } else {
            carry = false;
        }
    }
    return false;
}

// Every word of the object must be a pointing word or a filler; one other word, as in "quit this
// tab", rules the clause out.
bool pointsAtFront(std::string_view text) {
    static const WordSet appWords{"app", "application", "program"};
    for (const Clause& c : clauses(text)) {
        if (!c.verb || c.object.empty()) continue;
        bool allFront = true, hasApp = false, hasDeictic = false;
        for (const std::string& w : c.object) {
            if (!in(kDeictic, w) && !in(kFrontFillers, w)) allFront = false;
            if (appWords.count(w)) hasApp = true;
            if (in(kDeictic, w)) hasDeictic = true;
        }
        if (!allFront) continue;
        // "Quit this" points at the front app, while "close this" does not and "close this app"
        // does. "Force quit it" passes because "force" has a tail.
        const bool quitLike = in(kQuitVerbs, *c.verb) || (*c.verb == "force" && c.tail);
        if (quitLike ? (hasApp || hasDeictic) : hasApp) return true;
    }
    return false;
}

bool saysTheBrowser(std::string_view text) {
    for (const Clause& c : clauses(text)) {
        if (!c.verb) continue;
        const std::string bare = Text::joined(bareObject(c.object), " ");
        if (bare == "browser" || bare == "web browser") return true;
    }
    return false;
}

// The words before the first exception must hold an "all" word and otherwise only fillers, so
// "close all tabs" is no sweep over apps.
Every everyApp(std::string_view text) {
    Every out;
    for (const Clause& c : clauses(text)) {
        if (!c.verb) continue;
        Words head;
        for (const std::string& w : c.object) {
            if (in(kExceptions, w)) break;
            head.push_back(w);
        }
        bool hasEvery = false, onlyEvery = true;
        for (const std::string& w : head) {
            if (in(kEveryWords, w)) hasEvery = true;
            if (!in(kEveryWords, w) && !in(kEveryFillers, w)) onlyEvery = false;
        }
        if (!hasEvery || !onlyEvery) continue;
        if (std::find(head.begin(), head.end(), "other") != head.end() ||
            std::find(head.begin(), head.end(), "others") != head.end())
            out.others = true;
        // Exceptions are read from the whole line because the clause ends at a conjunction. In
        // "quit all apps except mail and slack" the clause stops at "mail", but the line yields
        // "mail and slack", and so spares both.
        for (std::size_t i = 0; i < c.line.size(); ++i)
            if (in(kExceptions, c.line[i])) {
                out.except.emplace_back(c.line.begin() + static_cast<std::ptrdiff_t>(i) + 1, c.line.end());
                break;
            }
        out.every = true;
    }
    return out;
}

bool contains(const Words& words, const Words& run) {
    if (run.empty() || run.size() > words.size()) return false;
    // Adding on the left avoids an unsigned subtraction that could wrap around.
    for (std::size_t i = 0; i + run.size() <= words.size(); ++i)
        if (std::equal(run.begin(), run.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

// Looser than isName(): the app may stand anywhere among the words. Runs of two to four words are
// also joined, so "face time" finds "facetime", but only for forms of at least four bytes.
bool mentioned(std::string_view app, const Words& words) {
    for (const std::string& f : forms(app)) {
        if (contains(words, split(f, ' ', false))) return true;
        const std::string squashed = squash(f);
        if (squashed.size() < 4) continue;
        for (std::size_t n = 2; n <= 4; ++n)
            for (std::size_t i = 0; i + n <= words.size(); ++i) {
                std::string joined;
                for (std::size_t k = i; k < i + n; ++k) joined += words[k];
                if (joined == squashed) return true;
            }
    }
    return false;
}

bool isMeant(std::string_view app, std::string_view words, const std::optional<ToviCore::AppInfo>& front) {
    const auto lines = split(SafetyPolicy::unifyLineBreaks(words), '\n', false);
    std::string text(words);
    // Walks from the last line up, so the latest retraction wins, and only the lines after it
    // count. "Quit slack", "never mind", "quit mail" on three lines leaves "quit mail"; if the
    // retraction comes last, nothing is left and the answer is false.
    for (std::size_t k = lines.size(); k-- > 0;) {
        const std::string joined = Text::joined(SafetyPolicy::labelWords(Text::lowercased(lines[k])), " ");
        if (TaskIntent::retractions().count(joined) || joined.starts_with("never mind") ||
            PolicyText::contains(joined, "hold off") || joined.starts_with("no wait")) {
            text = ToviPlatform::Text::joined(
                std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, lines.end()), "\n");
            break;
        }
    }
    if (named(app, text)) return true;
    // Pointing words mean something only if the app asked about is the one in front; without a
    // known front app this step is skipped.
    if (front && same(app, front->name)) {
        if (pointsAtFront(text)) return true;
        if (ToviCore::KnownBrowsers::isBrowser(*front) && saysTheBrowser(text)) return true;
    }
    const Every every = everyApp(text);
    if (every.every) {
        // An exception outranks the sweep, though not a direct name, which has already returned
        // above.
        for (const Words& except : every.except)
            if (mentioned(app, except)) return false;
        if (!every.others) return true;
        // "Others" spares the front app. If that app is unknown, the sweep covers nothing, as
        // there is no telling which one to spare.
        return front && !same(app, front->name);
    }
    return false;
}

}  // namespace ToviReflex::AppTarget
