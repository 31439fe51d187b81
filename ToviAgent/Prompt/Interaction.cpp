#include "ToviAgent/Prompt/Interaction.h"

#include <climits>
#include <cmath>

#include "ToviCore/Screen/AppCategories.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::Interaction {

namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;

const std::unordered_set<std::string_view>& actionable() {
    static const std::unordered_set<std::string_view> set{Roles::button,      Roles::link,
                                                          Roles::checkBox,    Roles::radioButton,
                                                          Roles::menuItem,    Roles::menuBarItem,
                                                          Roles::menuButton,  Roles::popUpButton,
                                                          Roles::comboBox,    Roles::disclosureTriangle,
                                                          Roles::tab,         Roles::switchButton,
                                                          Roles::toggle,      Roles::segment,
                                                          Roles::slider,      Roles::incrementor,
                                                          Roles::stepper,     Roles::colorWell,
                                                          Roles::textField,   Roles::textArea,
                                                          Roles::searchField, Roles::secureTextField,
                                                          Roles::dateField,   Roles::timeField,
                                                          Roles::row,         Roles::cell,
                                                          Roles::dockItem};
    return set;
}

const std::unordered_set<std::string_view>& textEntry() {
    static const std::unordered_set<std::string_view> set{Roles::textField,       Roles::textArea, Roles::searchField,
                                                          Roles::secureTextField, Roles::comboBox, Roles::dateField,
                                                          Roles::timeField};
    return set;
}

const std::unordered_set<std::string_view>& shiftingRoles() {
    static const std::unordered_set<std::string_view> set{Roles::row, "outlinerow", Roles::cell, "listitem"};
    return set;
}

const std::unordered_set<std::string_view>& carriedTextInputs() {
    static const std::unordered_set<std::string_view> set{Roles::textArea, Roles::textField, Roles::comboBox,
                                                          Roles::searchField};
    return set;
}

const std::unordered_set<std::string>& terminalNames() {
    static const std::unordered_set<std::string> set{"terminal",  "iterm2",  "iterm", "ghostty", "warp", "kitty",
                                                     "alacritty", "wezterm", "hyper", "tabby",   "wave"};
    return set;
}

const std::unordered_set<std::string>& terminalBundles() {
    static const std::unordered_set<std::string> set{"com.apple.terminal",
                                                     "com.googlecode.iterm2",
                                                     "com.mitchellh.ghostty",
                                                     "dev.warp.warp-stable",
                                                     "dev.warp.warp",
                                                     "net.kovidgoyal.kitty",
                                                     "org.alacritty",
                                                     "io.alacritty",
                                                     "com.github.wez.wezterm",
                                                     "co.zeit.hyper",
                                                     "org.tabby",
                                                     "dev.commandline.waveterm"};
    return set;
}

namespace {

bool near(const ToviCore::Rect& a, const ToviCore::Rect& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.w - b.w) <= 2 && std::abs(a.h - b.h) <= 2;
}

bool restIsPunctuation(std::string_view rest) {
    for (char32_t c : Text::scalars(rest))
        if (!Text::isPunctuation(c) && !(Text::isWhiteSpace(c) && !Text::isNewline(c))) return false;
    return true;
}

std::string firstLine(std::string_view text) {
    std::string out;
    for (char32_t c : Text::scalars(text)) {
        if (Text::isNewline(c)) break;
        out += Text::fromScalar(c);
    }
    return out;
}

// The words a target names, or null.
const std::string* words(const Target& t) { return t.namedWords(); }
const std::string* words(const std::optional<Target>& t) { return t ? t->namedWords() : nullptr; }

bool isElement(const std::optional<Target>& t) { return t && t->isElement(); }
bool isPoint(const std::optional<Target>& t) { return t && t->isPoint(); }

// An element target carried to the new look; a point cannot be carried;
// words stay as they are.
bool carry(Target& target, const Observation& from, const Observation& to) {
    if (target.isPoint()) return false;
    const std::int64_t* id = target.elementID();
    if (!id) return true;
    const UIElementInfo* element = from.element(*id);
    if (!element) return false;
    auto same = sameElement(*element, from, to);
    if (!same) return false;
    target = Target::element(*same);
    return true;
}

bool carry(std::optional<Target>& target, const Observation& from, const Observation& to) {
    return !target || carry(*target, from, to);
}

std::string quotedLabel(std::string_view label) { return "\"" + std::string(label) + "\""; }

}  // namespace

std::string normalize(std::string_view text) {
    std::string lower = Text::lowercased(text);
    std::string joined;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += piece;
        piece.clear();
    };
    for (char32_t c : Text::scalars(lower)) {
        if (Text::isWhiteSpace(c) || Text::isNewline(c))
            flush();
        else
            piece += Text::fromScalar(c);
    }
    flush();
    while (true) {
        if (joined.ends_with("\u2026"))
            joined.resize(joined.size() - 3);
        else if (joined.ends_with(":") || joined.ends_with("."))
            joined.pop_back();
        else
            break;
    }
    return Text::trimmed(joined, Text::CharSet::whitespaces);
}

Match resolve(std::string_view label, const Observation& look, bool forTyping) {
    std::string wanted = normalize(label);
    if (wanted.empty()) return Missing{};
    bool longEnough = Text::clusterCount(wanted) >= 3;
    int best = INT_MIN;
    std::vector<std::int64_t> bestIDs;
    std::vector<std::int64_t> longerActionable, longerOther;
    for (const auto& e : look.elements) {
        std::string own = normalize(e.label);
        if (own.empty()) continue;
        bool begins = own.compare(0, wanted.size(), wanted) == 0;
        bool exact = own == wanted || (begins && restIsPunctuation(std::string_view(own).substr(wanted.size())));
        bool isActionable = actionable().count(e.role) > 0;
        if (exact) {
            int score = isActionable ? 120 : 100;
            if (forTyping && textEntry().count(e.role)) score += 10;
            if (!e.enabled) score -= 40;
            if (score > best) {
                best = score;
                bestIDs = {e.id};
            } else if (score == best) {
                bestIDs.push_back(e.id);
            }
        } else if (longEnough && begins) {
            (isActionable ? longerActionable : longerOther).push_back(e.id);
        }
    }
    if (!bestIDs.empty() && best > 69) {
        if (bestIDs.size() == 1) return Found{bestIDs[0]};
        return Ambiguous{bestIDs};
    }
    if (!longerActionable.empty() || !longerOther.empty()) {
        longerActionable.insert(longerActionable.end(), longerOther.begin(), longerOther.end());
        return Longer{longerActionable};
    }
    return Missing{};
}

Action bind(const Action& action, std::int64_t id) {
    Action out = action;
    const Target element = Target::element(id);
    if (auto* a = out.as<Action::Click>(); a && a->target.isNamed()) a->target = element;
    if (auto* a = out.as<Action::Hover>(); a && a->target.isNamed()) a->target = element;
    if (auto* a = out.as<Action::HoldPress>(); a && a->target.isNamed()) a->target = element;
    if (auto* a = out.as<Action::Type>(); a && words(a->into)) a->into = element;
    if (auto* a = out.as<Action::Scroll>(); a && words(a->target)) a->target = element;
    if (auto* a = out.as<Action::Read>(); a && words(a->target)) a->target = element;
    if (auto* a = out.as<Action::Drag>()) {
        if (a->from.isNamed())
            a->from = element;
        else if (a->to.isNamed())
            a->to = element;
    }
    if (auto* a = out.as<Action::Stroke>())
        for (auto& p : a->points)
            if (p.isNamed()) {
                p = element;
                break;
            }
    return out;
}

std::string missNote(std::string_view label, const Match& match, const Observation* look) {
    auto list = [](const std::vector<std::int64_t>& ids, std::size_t most, auto item) {
        std::string out;
        for (std::size_t i = 0; i < ids.size() && i < most; ++i) {
            if (i) out += ", ";
            out += item(ids[i]);
        }
        return out;
    };
    if (auto* longer = std::get_if<Longer>(&match)) {
        auto item = [&](std::int64_t id) {
            std::string out = "[" + std::to_string(id) + "]";
            if (const UIElementInfo* e = look ? look->element(id) : nullptr) out += " " + e->role;
            return out;
        };
        return "not run: nothing is labelled exactly " + quotedLabel(label) + "; only longer labels start with it (" +
               list(longer->ids, 4, item) +
               "), which may be a different control. Read their labels in the screen listing and give the id of the "
               "one you mean";
    }
    if (auto* ambiguous = std::get_if<Ambiguous>(&match)) {
        auto item = [](std::int64_t id) { return "[" + std::to_string(id) + "]"; };
        return "not run: " + std::to_string(ambiguous->ids.size()) + " elements are labelled " + quotedLabel(label) +
               " (" + list(ambiguous->ids, 6, item) + "); give the id of the one you mean";
    }
    return "not run: nothing labelled " + quotedLabel(label) + " is on screen now; the screen is below";
}

std::optional<std::string> namedLabel(const Action& action) {
    const std::string* w = nullptr;
    if (auto* a = action.as<Action::Click>()) w = words(a->target);
    if (auto* a = action.as<Action::Hover>()) w = words(a->target);
    if (auto* a = action.as<Action::HoldPress>()) w = words(a->target);
    if (auto* a = action.as<Action::Type>()) w = words(a->into);
    if (auto* a = action.as<Action::Scroll>()) w = words(a->target);
    if (auto* a = action.as<Action::Read>()) w = words(a->target);
    if (auto* a = action.as<Action::Drag>()) w = words(a->from) ? words(a->from) : words(a->to);
    if (auto* a = action.as<Action::Stroke>())
        for (const auto& p : a->points)
            if ((w = words(p))) break;
    if (!w) return std::nullopt;
    return *w;
}

bool usesElementID(const Action& action) {
    if (auto* a = action.as<Action::Click>()) return a->target.isElement();
    if (auto* a = action.as<Action::Hover>()) return a->target.isElement();
    if (auto* a = action.as<Action::HoldPress>()) return a->target.isElement();
    if (auto* a = action.as<Action::Type>()) return isElement(a->into);
    if (auto* a = action.as<Action::Scroll>()) return isElement(a->target);
    if (auto* a = action.as<Action::Read>()) return isElement(a->target);
    if (auto* a = action.as<Action::Drag>()) return a->from.isElement() || a->to.isElement();
    if (auto* a = action.as<Action::Stroke>())
        return std::any_of(a->points.begin(), a->points.end(), [](const Target& t) { return t.isElement(); });
    if (action.is<Action::SetValue>()) return true;
    if (auto* a = action.as<Action::Capture>())
        return std::holds_alternative<ToviCore::CaptureArea::Element>(a->area.value);
    if (auto* a = action.as<Action::Record>())
        return std::holds_alternative<ToviCore::CaptureArea::Element>(a->area.value);
    return false;
}

bool usesPoint(const Action& action) {
    if (auto* a = action.as<Action::Click>()) return a->target.isPoint();
    if (auto* a = action.as<Action::Hover>()) return a->target.isPoint();
    if (auto* a = action.as<Action::HoldPress>()) return a->target.isPoint();
    if (auto* a = action.as<Action::Type>()) return isPoint(a->into);
    if (auto* a = action.as<Action::Scroll>()) return isPoint(a->target);
    if (auto* a = action.as<Action::Read>()) return isPoint(a->target);
    if (auto* a = action.as<Action::Drag>()) return a->from.isPoint() || a->to.isPoint();
    if (auto* a = action.as<Action::Stroke>())
        return std::any_of(a->points.begin(), a->points.end(), [](const Target& t) { return t.isPoint(); });
    if (auto* a = action.as<Action::Capture>()) return std::holds_alternative<ToviCore::Rect>(a->area.value);
    if (auto* a = action.as<Action::Record>()) return std::holds_alternative<ToviCore::Rect>(a->area.value);
    return false;
}

bool usesWindowNumber(const Action& action) { return action.is<Action::SwitchWindow>(); }

bool usesPosition(const Action& action) {
    return usesElementID(action) || usesPoint(action) || usesWindowNumber(action);
}

std::optional<Action> carryOver(const Action& action, const Observation* from, const Observation* to) {
    if (!from || !to) return std::nullopt;
    Action out = action;
    bool ok = true;
    if (auto* a = out.as<Action::Click>()) ok = carry(a->target, *from, *to);
    if (auto* a = out.as<Action::Hover>()) ok = carry(a->target, *from, *to);
    if (auto* a = out.as<Action::HoldPress>()) ok = carry(a->target, *from, *to);
    if (auto* a = out.as<Action::Type>()) ok = carry(a->into, *from, *to);
    if (auto* a = out.as<Action::Scroll>()) ok = carry(a->target, *from, *to);
    if (auto* a = out.as<Action::Read>()) ok = carry(a->target, *from, *to);
    if (auto* a = out.as<Action::Drag>()) ok = carry(a->from, *from, *to) && carry(a->to, *from, *to);
    if (auto* a = out.as<Action::Stroke>())
        for (auto& p : a->points) ok = ok && carry(p, *from, *to);
    if (auto* a = out.as<Action::SetValue>()) {
        Target t = Target::element(a->element);
        ok = carry(t, *from, *to);
        if (ok) a->element = *t.elementID();
    }
    auto fixedArea = [](const ToviCore::CaptureArea& area) {
        return std::holds_alternative<ToviCore::CaptureArea::Element>(area.value) ||
               std::holds_alternative<ToviCore::Rect>(area.value);
    };
    if (auto* a = out.as<Action::Capture>()) ok = !fixedArea(a->area);
    if (auto* a = out.as<Action::Record>()) ok = !fixedArea(a->area);
    if (out.is<Action::SwitchWindow>()) ok = false;
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::int64_t> sameElement(const UIElementInfo& e, const Observation& from, const Observation& to) {
    if (Text::trimmed(e.label).empty()) return std::nullopt;
    if (shiftingRoles().count(e.role)) return std::nullopt;
    bool textLike = carriedTextInputs().count(e.role) && !e.secure;
    bool textArea = textLike && e.role == Roles::textArea;
    if (!textLike && !e.focused) return std::nullopt;
    if (e.depth != 0) return std::nullopt;
    if (from.app.has_value() != to.app.has_value()) return std::nullopt;
    if (from.app &&
        (from.app->name != to.app->name || from.app->bundleID != to.app->bundleID || from.app->pid != to.app->pid))
        return std::nullopt;
    bool titleChanged = false;
    if (from.windowTitle != to.windowTitle) {
        if (!(e.focused && textArea && isTerminal(from.app) && !from.windowTitle.empty() && !to.windowTitle.empty()))
            return std::nullopt;
        titleChanged = true;
    }
    auto alike = [&](const UIElementInfo& c, bool withValue) {
        return c.label == e.label && near(c.frame, e.frame) && c.role == e.role && c.secure == e.secure &&
               c.depth == e.depth && (!withValue || c.value == e.value);
    };
    auto rivals = [&](const Observation& look) {
        std::vector<const UIElementInfo*> out;
        for (const auto& c : look.elements) {
            bool rival =
                textLike ? textEntry().count(c.role) && c.label == e.label && near(c.frame, e.frame) : alike(c, true);
            if (rival) out.push_back(&c);
        }
        return out;
    };
    auto before = rivals(from);
    if (before.size() != 1 || before[0]->id != e.id) return std::nullopt;
    auto after = rivals(to);
    if (after.size() != 1) return std::nullopt;
    const UIElementInfo& c = *after[0];
    if (!alike(c, !textArea)) return std::nullopt;
    if (!textLike && !c.focused) return std::nullopt;
    if (titleChanged) {
        if (!c.focused || e.value.empty() || c.value.empty()) return std::nullopt;
        std::string head = firstLine(e.value);
        if (Text::trimmed(head, Text::CharSet::whitespaces).empty() || head != firstLine(c.value)) return std::nullopt;
    }
    return c.id;
}

bool isTerminal(const std::optional<ToviCore::AppInfo>& app) {
    if (!app) return false;
    if (app->hasCategory(ToviCore::AppCategory::terminal)) return true;
    if (app->bundleID) {
        std::string bundle = Text::lowercased(*app->bundleID);
        if (!bundle.empty()) return terminalBundles().count(bundle) > 0;
    }
    return terminalNames().count(Text::lowercased(app->name)) > 0;
}

}  // namespace ToviAgent::Interaction
