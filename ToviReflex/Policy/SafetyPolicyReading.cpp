/*
 * Reads labels, frames and roles from an observation so the policy can tell what a click, a menu
 * choice or typing would act on. Labels go through labelWords, so label tests compare whole words.
 * element turns a target into the element it hits, and resolveClick builds on that to find the
 * control that would act, which commitAround reuses. Element pointers refer into the observation
 * passed in and last only as long as it does, while a ClickResolution holds copies.
 */
#include <algorithm>
#include <filesystem>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using namespace PolicyText;

std::vector<std::string> SafetyPolicy::labelWords(std::string_view text) {
    return Labels::words(LabelRules::readable(text));
}

bool SafetyPolicy::labelIs(std::string_view text, const std::vector<std::string>& words) {
    return labelWords(text) == words;
}

bool SafetyPolicy::hasLabelWords(std::string_view text) { return !labelWords(text).empty(); }

// Looks for words in the element itself, then in the hit, then in the first element in list order
// whose frame lies inside it. With none found it returns the element's own label, which may be
// empty.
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

// Only the last item of a menu path decides, by its first word. "paste" is handled by isPasteLabel
// and so is absent from textEditHeads.
bool SafetyPolicy::editsText(const std::vector<std::string>& path) {
    if (path.empty()) return false;
    if (isPasteLabel(path.back())) return true;
    const auto words = labelWords(path.back());
    return !words.empty() && textEditHeads().count(words[0]) > 0;
}

// Limits words, not characters: with n = 3, "one two three four" gives "one two three" plus an
// ellipsis, and runs of spaces, tabs or line feeds shrink to one space.
std::string SafetyPolicy::clip(std::string_view text, std::size_t n) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has no promised content, so clear is needed before the next
            // word.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() <= n) return Text::joined(pieces, " ");
    pieces.resize(n);
    return Text::joined(pieces, " ") + "\u2026";
}

std::string SafetyPolicy::place(const Observation* observation) {
    if (!observation) return "this app";
    if (auto url = parsedURL(observation->url); url && !url->host.empty()) {
        const std::string host = Text::lowercased(url->host);
        if (auto name = Sites::displayName(host)) return *name;
        auto pieces = split(host, '.', false);
        if (!pieces.empty() && pieces[0] == "www") pieces.erase(pieces.begin());
        std::string main = pieces.size() >= 2 ? pieces[pieces.size() - 2] : pieces.size() == 1 ? pieces[0] : host;
        return capitalizedFirst(main);
    }
    if (observation->app && !observation->app->name.empty()) return clip(observation->app->name, 3);
    return "this app";
}

const UIElementInfo* SafetyPolicy::element(const Target& target, const Observation* observation) {
    if (!observation) return nullptr;
    if (const std::int64_t* id = target.elementID()) return observation->element(*id);
    if (const ToviCore::Point* p = target.pointValue()) {
        const UIElementInfo* best = nullptr;
        double bestArea = 0;
        for (const UIElementInfo& e : observation->elements) {
            // Frames without a positive size are skipped, or a zero area would beat every real
            // element. On equal areas the earlier element stays.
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

// Does not stop at the smallest element, so a plain label lying over a secure field does not hide
// it.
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
    // A named target gives no element or point to look up, so it is answered as secure. Ruling it
    // out here, and points next, is also what lets elementID be dereferenced below.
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
    // A seen hit is treated as the control itself: its copy gets the role "button" and no
    // surrounding element is searched.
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
            // A point collects the controls that contain it; an element target collects those
            // whose frame encloses the hit's.
            if (point ? !e.frame.contains(point->x, point->y) : !insideFrame(hit->frame, e.frame)) continue;
            bool commits = isCommitRole(e);
            if (!commits && lowerRole(e) == Roles::group) commits = PolicyEvidence::groupCommits(e.label);
            if (commits) candidates.push_back(&e);
        }
    }
    // Smallest first, so the nearest enclosing control wins; the stable sort keeps list order
    // between equal areas.
    std::stable_sort(candidates.begin(), candidates.end(), [](const UIElementInfo* a, const UIElementInfo* b) {
        return a->frame.w * a->frame.h < b->frame.w * b->frame.h;
    });
    if (hit && isCommitRole(*hit)) {
        // A control without words borrows from the smallest enclosing candidate that has some. An
        // unlabelled button inside a link "Delete" yields the label "Delete" with the role
        // "button".
        if (!hasLabelWords(hit->label)) {
            for (const UIElementInfo* c : candidates) {
                if (!hasLabelWords(c->label) || !insideFrame(hit->frame, c->frame)) continue;
                out.commit = *c;
                if (lowerRole(*c) == Roles::link) out.commit->role = hit->role;
                return out;
            }
        }
        out.commit = *hit;
        return out;
    }
    if (hit) {
        if (candidates.empty()) return out;
        out.commit = *candidates.front();
        // Text or an image inside a link is just its content, so the link's role stays. A hit
        // whose role is outside linkContentRoles, such as "slider", passes on its own role
        // instead.
        if (lowerRole(*candidates.front()) == "link" && !linkContentRoles().count(lowerRole(*hit)))
            out.commit->role = hit->role;
        return out;
    }
    if (!candidates.empty()) out.commit = *candidates.front();
    return out;
}

// Needs the observation that e came from, because the search goes by e's id. A control falls back
// to itself when nothing is resolved, as with a null observation. Any other text entry gives
// nothing, so a control around a field is not taken for it.
std::optional<UIElementInfo> SafetyPolicy::commitAround(const UIElementInfo* e, const Observation* observation) {
    if (!e) return std::nullopt;
    if (isCommitRole(*e)) {
        auto r = resolveClick(Target::element(e->id), observation);
        return r.commit ? r.commit : std::optional<UIElementInfo>(*e);
    }
    if (isTextEntry(*e)) return std::nullopt;
    return resolveClick(Target::element(e->id), observation).commit;
}

// --- Tables --------------------------------------------------------------------

const SafetyPolicy::WordSet& SafetyPolicy::listRoles() {
    // Built on first use and kept for the rest of the run, so the returned reference stays valid.
    // The same holds for the tables below.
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

const SafetyPolicy::WordSet& SafetyPolicy::navLinks() {
    static const WordSet set{"trash", "bin",  "deleted", "deleted items", "spam",
                             "junk",  "sent", "drafts",  "archive",       "inbox"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::ruleNegators() {
    // Lookups are exact and the entries use the straight apostrophe, so a curly one has to be
    // converted first.
    static const WordSet set{"don't", "dont", "not",    "never",  "no",     "doesn't", "won't", "shouldn't", "cannot",
                             "can't", "stop", "remove", "cancel", "forget", "without", "isn't", "wouldn't"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::textEditHeads() {
    static const WordSet set{"cut", "delete", "duplicate", "undo", "redo"};
    return set;
}

}  // namespace ToviReflex
