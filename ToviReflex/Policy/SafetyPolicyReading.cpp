#include <algorithm>
#include <filesystem>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using namespace PolicyText;

namespace {

bool isWordScalar(char32_t c) { return c == U'\'' || c == U'\u2019' || Text::isLetter(c) || Text::isNumber(c); }

void pushWord(std::vector<std::string>& words, std::string& word) {
    std::size_t start = word.find_first_not_of('\'');
    if (start != std::string::npos) {
        std::size_t end = word.find_last_not_of('\'');
        words.push_back(word.substr(start, end - start + 1));
    }
    word.clear();
}

}  // namespace

std::vector<std::string> SafetyPolicy::labelWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') {
                word += c;
            } else if (c >= 'A' && c <= 'Z') {
                word += static_cast<char>(c - 'A' + 'a');
            } else if (!word.empty()) {
                pushWord(words, word);
            }
        }
        if (!word.empty()) pushWord(words, word);
        return words;
    }
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (isWordScalar(c)) {
            word += c == U'\u2019' ? std::string("'") : Text::fromScalar(c);
        } else if (!word.empty() && Text::isMark(c)) {
            word += Text::fromScalar(c);  // a combining mark belongs to the character before it
        } else if (!word.empty()) {
            pushWord(words, word);
        }
    }
    if (!word.empty()) pushWord(words, word);
    return words;
}

bool SafetyPolicy::labelIs(std::string_view text, const std::vector<std::string>& words) {
    return labelWords(text) == words;
}

bool SafetyPolicy::hasLabelWords(std::string_view text) { return !labelWords(text).empty(); }

std::string SafetyPolicy::lowerRole(const UIElementInfo& element) { return lower(element.role); }

bool SafetyPolicy::roleIn(const UIElementInfo& element, const WordSet& roles) {
    return roles.count(lowerRole(element)) > 0;
}

std::string SafetyPolicy::effectiveLabel(const UIElementInfo& element, const UIElementInfo* hit,
                                         const Observation* observation) {
    if (hasLabelWords(element.label)) return element.label;
    if (hit && hit->id != element.id && hasLabelWords(hit->label)) return hit->label;
    if (!observation) return element.label;
    for (const UIElementInfo& other : observation->elements) {
        if (other.id == element.id || !insideFrame(other.frame, element.frame)) continue;
        if (hasLabelWords(other.label)) return other.label;
    }
    return element.label;
}

bool SafetyPolicy::isPowerLabel(std::string_view label) {
    const auto words = labelWords(label);
    if (beginsWith(words, {"shut", "down"}) || beginsWith(words, {"log", "out"})) return true;
    return !words.empty() && (words[0] == "shutdown" || words[0] == "restart");
}

bool SafetyPolicy::isPasteLabel(std::string_view label) {
    const auto words = labelWords(label);
    return !words.empty() && words[0] == "paste";
}

bool SafetyPolicy::editsText(const std::vector<std::string>& path) {
    if (path.empty()) return false;
    if (isPasteLabel(path.back())) return true;
    const auto words = labelWords(path.back());
    return !words.empty() && textEditHeads().count(words[0]) > 0;
}

bool SafetyPolicy::isCommitRole(const UIElementInfo& element) {
    static const WordSet commitRoles{"button",      "menuitem",   "menubaritem",   "link",
                                     "popupbutton", "menubutton", "toolbarbutton", "disclosuretriangle"};
    const std::string role = lowerRole(element);
    if (commitRoles.count(role) || endsWith(role, "button")) return true;
    if (role.empty() || role == "group" || role == "unknown" || role == "generic")
        return std::find(element.actions.begin(), element.actions.end(), "press") != element.actions.end();
    return false;
}

bool SafetyPolicy::isTextEntry(const UIElementInfo& element) {
    const std::string role = lowerRole(element);
    if (textRoles().count(role)) return true;
    return contains(role, "text") && !contains(role, "static");
}

std::string SafetyPolicy::clip(std::string_view text, std::size_t n) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() <= n) return joinWords(pieces);
    pieces.resize(n);
    return joinWords(pieces) + "\u2026";
}

std::string SafetyPolicy::place(const Observation* observation) {
    if (!observation) return "this app";
    if (auto url = parsedURL(observation->url); url && !url->host.empty()) {
        const std::string host = lower(url->host);
        if (auto name = Sites::displayName(host)) return *name;
        auto pieces = split(host, '.', false);
        if (!pieces.empty() && pieces[0] == "www") pieces.erase(pieces.begin());
        std::string main = pieces.size() >= 2 ? pieces[pieces.size() - 2] : pieces.size() == 1 ? pieces[0] : host;
        return capitalizedFirst(main);
    }
    if (observation->app && !observation->app->name.empty()) return clip(observation->app->name, 3);
    return "this app";
}

const UIElementInfo* SafetyPolicy::focused(const Observation* observation) {
    if (!observation) return nullptr;
    if (observation->focusedElementID)
        if (const UIElementInfo* e = observation->element(*observation->focusedElementID)) return e;
    for (const UIElementInfo& e : observation->elements)
        if (e.focused) return &e;
    return nullptr;
}

const UIElementInfo* SafetyPolicy::element(const Target& target, const Observation* observation) {
    if (!observation) return nullptr;
    if (const std::int64_t* id = target.elementID()) return observation->element(*id);
    if (const ToviCore::Point* p = target.pointValue()) {
        const UIElementInfo* best = nullptr;
        double bestArea = 0;
        for (const UIElementInfo& e : observation->elements) {
            if (!positive(e.frame) || !e.frame.contains(p->x, p->y)) continue;
            const double area = e.frame.w * e.frame.h;
            if (!best || area < bestArea) {
                best = &e;
                bestArea = area;
            }
        }
        return best;
    }
    return nullptr;
}

namespace {

bool securePoint(const Observation& observation, double x, double y) {
    for (const UIElementInfo& e : observation.elements)
        if (e.secure && e.frame.contains(x, y)) return true;
    return false;
}

}  // namespace

bool SafetyPolicy::targetsSecure(const std::optional<Target>& target, const Observation* observation) {
    if (!observation) return false;
    if (!target) {
        const UIElementInfo* f = focused(observation);
        return f && f->secure;
    }
    if (target->isNamed()) return true;
    if (const ToviCore::Point* p = target->pointValue()) return securePoint(*observation, p->x, p->y);
    const UIElementInfo* e = observation->element(*target->elementID());
    if (!e) return false;
    if (e->secure) return true;
    if (e->seen) return securePoint(*observation, e->frame.midX(), e->frame.midY());
    return false;
}

SafetyPolicy::ClickResolution SafetyPolicy::resolveClick(const Target& target, const Observation* observation) {
    ClickResolution out;
    if (!observation) return out;
    const UIElementInfo* hit = element(target, observation);
    if (hit) out.hit = *hit;
    if (hit && hit->seen) {
        out.commit = *hit;
        out.commit->role = "button";
        return out;
    }
    const ToviCore::Point* point = target.pointValue();
    const bool surroundsHit = target.isElement() && hit;
    std::vector<const UIElementInfo*> candidates;
    if (point || surroundsHit) {
        for (const UIElementInfo& e : observation->elements) {
            if ((hit && e.id == hit->id) || !positive(e.frame)) continue;
            if (point ? !e.frame.contains(point->x, point->y) : !insideFrame(hit->frame, e.frame)) continue;
            bool commits = isCommitRole(e);
            if (!commits && lowerRole(e) == "group") commits = PolicyEvidence::groupCommits(e.label);
            if (commits) candidates.push_back(&e);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const UIElementInfo* a, const UIElementInfo* b) {
        return a->frame.w * a->frame.h < b->frame.w * b->frame.h;
    });
    if (hit && isCommitRole(*hit)) {
        if (!hasLabelWords(hit->label)) {
            for (const UIElementInfo* c : candidates) {
                if (!hasLabelWords(c->label) || !insideFrame(hit->frame, c->frame)) continue;
                out.commit = *c;
                if (lowerRole(*c) == "link") out.commit->role = hit->role;
                return out;
            }
        }
        out.commit = *hit;
        return out;
    }
    if (hit) {
        if (candidates.empty()) return out;
        out.commit = *candidates.front();
        if (lowerRole(*candidates.front()) == "link" && !linkContentRoles().count(lowerRole(*hit)))
            out.commit->role = hit->role;
        return out;
    }
    if (!candidates.empty()) out.commit = *candidates.front();
    return out;
}

std::optional<UIElementInfo> SafetyPolicy::commitAround(const UIElementInfo* e, const Observation* observation) {
    if (!e) return std::nullopt;
    if (isCommitRole(*e)) {
        auto r = resolveClick(Target::element(e->id), observation);
        return r.commit ? r.commit : std::optional<UIElementInfo>(*e);
    }
    if (isTextEntry(*e)) return std::nullopt;
    return resolveClick(Target::element(e->id), observation).commit;
}

std::string SafetyPolicy::normalizedOpenTarget(std::string_view text) {
    std::string t = trimAll(text);
    const std::pair<std::string_view, std::string_view> pairs[] = {{"'", "'"}, {"\"", "\""}, {"\u201C", "\u201D"}};
    for (const auto& [open, close] : pairs) {
        if (Text::clusterCount(t) >= 2 && startsWith(t, open) && endsWith(t, close) &&
            t.size() >= open.size() + close.size()) {
            t = trimAll(t.substr(open.size(), t.size() - open.size() - close.size()));
        }
    }
    if (startsWith(t, "~") || startsWith(t, "/")) {
        std::string path = t;
        if (startsWith(path, "~") && (path.size() == 1 || path[1] == '/'))
            path = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::home).string() + path.substr(1);
        if (!startsWith(path, "/")) return path;  // ~user stays as written
        return standardizedPath(path);
    }
    return t;
}

// --- Addresses ---------------------------------------------------------------

namespace {

bool validScheme(std::string_view s) {
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

}  // namespace

std::optional<SafetyPolicy::URL> SafetyPolicy::parsedURL(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimSpaces(*text);
    if (t.empty()) return std::nullopt;
    if (!contains(t, "://")) t = "https://" + t;
    for (char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return std::nullopt;
    }
    URL url;
    std::size_t colon = t.find(':');
    if (colon == std::string::npos || !validScheme(std::string_view(t).substr(0, colon))) return std::nullopt;
    url.scheme = lower(t.substr(0, colon));
    std::string rest = t.substr(colon + 1);
    if (std::size_t hash = rest.find('#'); hash != std::string::npos) {
        url.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (std::size_t q = rest.find('?'); q != std::string::npos) {
        url.query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (startsWith(rest, "//")) {
        rest = rest.substr(2);
        std::size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        url.path = slash == std::string::npos ? "" : rest.substr(slash);
        if (std::size_t at = authority.rfind('@'); at != std::string::npos) {
            std::string info = authority.substr(0, at);
            url.user = info.substr(0, info.find(':'));
            authority = authority.substr(at + 1);
        }
        if (startsWith(authority, "[")) {
            std::size_t close = authority.find(']');
            if (close == std::string::npos) return std::nullopt;
            url.host = authority.substr(0, close + 1);
            authority = authority.substr(close + 1);
            if (!authority.empty() && authority[0] != ':') return std::nullopt;
        } else {
            std::size_t c = authority.find(':');
            url.host = authority.substr(0, c);
            authority = c == std::string::npos ? "" : authority.substr(c);
        }
        if (startsWith(authority, ":")) {
            std::string port = authority.substr(1);
            if (!port.empty()) {
                if (port.size() > 5 ||
                    !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return std::nullopt;
                url.port = std::stoi(port);
            }
        }
    } else {
        url.path = rest;
    }
    return url;
}

// --- Tables --------------------------------------------------------------------

const SafetyPolicy::WordSet& SafetyPolicy::listRoles() {
    static const WordSet set{"list", "table", "outline", "row", "grid", "collection", "browser", "cell"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::linkContentRoles() {
    static const WordSet set{"statictext", "text", "image", "heading", "group", "generic", "unknown", "", "link"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::fieldRoles() {
    static const WordSet set{"textfield",   "textarea",    "combobox",   "searchfield", "checkbox",
                             "radiobutton", "tab",         "statictext", "text",        "securetextfield",
                             "slider",      "incrementor", "image",      "heading",     "cell",
                             "row",         "list"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::textRoles() {
    static const WordSet set{"textfield", "textarea",        "combobox",   "searchfield",
                             "textview",  "securetextfield", "text field", "text area"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::navLinks() {
    static const WordSet set{"trash", "bin",  "deleted", "deleted items", "spam",
                             "junk",  "sent", "drafts",  "archive",       "inbox"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::ruleNegators() {
    static const WordSet set{"don't", "dont", "not",    "never",  "no",     "doesn't", "won't", "shouldn't", "cannot",
                             "can't", "stop", "remove", "cancel", "forget", "without", "isn't", "wouldn't"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::textEditHeads() {
    static const WordSet set{"cut", "delete", "duplicate", "undo", "redo"};
    return set;
}

}  // namespace ToviReflex
