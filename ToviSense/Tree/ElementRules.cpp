#include "ToviSense/Tree/ElementRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSense::ElementRules {

namespace Text = ToviPlatform::Text;
namespace AXRoles = ToviPlatform::AXRoles;
namespace AXSubroles = ToviPlatform::AXSubroles;
namespace ElementRoles = ToviCore::ElementRoles;

namespace {

using Set = std::unordered_set<std::string_view>;

bool in(const Set& set, std::string_view word) { return set.count(word) != 0; }

using Text::isASCII;

char32_t firstScalar(std::string_view character) {
    const auto c = static_cast<unsigned char>(character.empty() ? 0 : character[0]);
    if (c < 0x80) return c;
    const auto s = Text::scalars(character.substr(0, std::min<std::size_t>(4, character.size())));
    return s.empty() ? 0 : s.front();
}

bool isWhitespaceCharacter(std::string_view character) { return Text::isWhiteSpace(firstScalar(character)); }

bool isASCIISpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

const Set& textInputs() {
    static const Set set{AXRoles::textField,   AXRoles::textArea,  AXRoles::comboBox,
                         AXRoles::searchField, AXRoles::dateField, AXRoles::timeField};
    return set;
}
const Set& controls() {
    static const Set set{AXRoles::button,      AXRoles::link,
                         AXRoles::checkBox,    AXRoles::radioButton,
                         AXRoles::popUpButton, AXRoles::menuButton,
                         AXRoles::slider,      AXRoles::incrementor,
                         AXRoles::stepper,     AXRoles::disclosureTriangle,
                         AXRoles::menuItem,    AXRoles::menuBarItem,
                         AXRoles::tab,         AXRoles::colorWell,
                         AXRoles::dockItem,    AXRoles::switchButton,
                         AXRoles::toggle,      AXRoles::segment};
    return set;
}
const Set& skipped() {
    static const Set set{AXRoles::scrollBar, AXRoles::valueIndicator, AXRoles::growArea,    AXRoles::menuBar,
                         AXRoles::column,    AXRoles::ruler,          AXRoles::rulerMarker, AXRoles::splitter,
                         AXRoles::matte,     AXRoles::handle};
    return set;
}
const Set& tables() {
    static const Set set{AXRoles::table, AXRoles::outline, AXRoles::list, AXRoles::grid};
    return set;
}
const Set& readables() {
    static const Set set{AXRoles::progressIndicator, AXRoles::levelIndicator, AXRoles::busyIndicator,
                         AXRoles::relevanceIndicator};
    return set;
}
const Set& dialogSubroles() {
    static const Set set{AXSubroles::dialog, AXSubroles::systemDialog, AXSubroles::applicationDialog,
                         AXSubroles::applicationAlertDialog};
    return set;
}

bool isSecure(std::string_view role, std::string_view subrole) {
    return role == AXRoles::secureTextField || subrole == AXSubroles::secureTextField;
}

bool isTransient(std::string_view role, std::string_view subrole) {
    if (role == AXRoles::menu || role == AXRoles::popover || role == AXRoles::sheet || role == AXRoles::dialog)
        return true;
    return (role == AXRoles::window || role == AXRoles::group) && in(dialogSubroles(), subrole);
}

bool isSwitch(std::string_view role, std::string_view subrole, std::string_view roleDescription) {
    if (role == AXRoles::switchButton || subrole == AXSubroles::switchButton) return true;
    return (role == AXRoles::button || role == AXRoles::checkBox) && Text::lowercased(roleDescription) == "switch";
}

bool isTab(std::string_view role, std::string_view subrole, std::string_view roleDescription) {
    if (role == AXRoles::tab) return true;
    return role == AXRoles::radioButton &&
           (subrole == AXSubroles::tabButton || Text::lowercased(roleDescription) == "tab");
}

NodeClass classify(std::string_view role, std::string_view subrole) {
    if (isSecure(role, subrole)) return NodeClass::secure;
    if (isTransient(role, subrole)) return NodeClass::transient;
    if (in(skipped(), role)) return NodeClass::skip;
    if (in(textInputs(), role)) return NodeClass::textInput;
    if (in(controls(), role)) return NodeClass::control;
    if (role == AXRoles::row) return NodeClass::row;
    if (role == AXRoles::cell) return NodeClass::cell;
    if (role == AXRoles::staticText || role == AXRoles::text) return NodeClass::staticText;
    if (role == AXRoles::heading) return NodeClass::heading;
    if (role == AXRoles::image) return NodeClass::image;
    if (role == AXRoles::webArea) return NodeClass::webArea;
    if (in(tables(), role)) return NodeClass::table;
    if (in(readables(), role)) return NodeClass::readable;
    return NodeClass::container;
}

bool isInteractive(NodeClass cls) {
    switch (cls) {
        case NodeClass::secure:
        case NodeClass::textInput:
        case NodeClass::control:
        case NodeClass::row:
        case NodeClass::cell:
            return true;
        default:
            return false;
    }
}

std::string reportedRole(std::string_view role, std::string_view subrole, std::string_view roleDescription) {
    if (isSecure(role, subrole)) return std::string(ElementRoles::secureTextField);
    if (isSwitch(role, subrole, roleDescription)) return std::string(ElementRoles::switchButton);
    if (role == AXRoles::textField && subrole == AXSubroles::searchField) return std::string(ElementRoles::searchField);
    if (isTab(role, subrole, roleDescription)) return std::string(ElementRoles::tab);
    if (role == AXRoles::checkBox && subrole == AXSubroles::toggle) return std::string(ElementRoles::toggle);
    std::string_view rest = role.substr(0, 2) == "AX" ? role.substr(2) : role;
    return Text::lowercased(rest);
}

std::vector<std::string> actions(std::string_view role, std::string_view subrole) {
    static const Set press{AXRoles::button,
                           AXRoles::link,
                           AXRoles::checkBox,
                           AXRoles::radioButton,
                           AXRoles::menuItem,
                           AXRoles::menuBarItem,
                           AXRoles::disclosureTriangle,
                           AXRoles::tab,
                           AXRoles::dockItem,
                           AXRoles::switchButton,
                           AXRoles::toggle,
                           AXRoles::segment,
                           AXRoles::colorWell};
    static const Set menu{AXRoles::popUpButton, AXRoles::menuButton, AXRoles::comboBox};
    static const Set step{AXRoles::slider, AXRoles::incrementor, AXRoles::stepper};
    static const Set confirm{AXRoles::textField, AXRoles::textArea, AXRoles::searchField, AXRoles::dateField,
                             AXRoles::timeField};
    if (in(press, role)) return {"press"};
    if (in(menu, role)) return {"press", "showmenu"};
    if (in(step, role)) return {"increment", "decrement"};
    if (in(confirm, role)) {
        if (subrole == AXSubroles::secureTextField) return {};
        return {"confirm"};
    }
    return {};
}

std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    if (isASCII(text)) {
        for (char c : text) {
            if (isASCIISpace(c)) {
                pendingSpace = !out.empty();
                continue;
            }
            if (pendingSpace) out.push_back(' ');
            pendingSpace = false;
            out.push_back(c);
        }
        return out;
    }
    const std::string safe = Text::sanitizeUTF8(text);
    const auto bounds = Text::clusterBoundaries(safe);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view ch(safe.data() + bounds[i], bounds[i + 1] - bounds[i]);
        if (isWhitespaceCharacter(ch)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.append(ch);
    }
    return out;
}

std::string format(double number) {
    if (std::isfinite(number) && std::fabs(number) < 1e15 && number == std::nearbyint(number)) {
        const long long whole = static_cast<long long>(number);
        return std::to_string(whole);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", number);
    return buffer;
}

bool isLineBreak(std::string_view character) {
    const char32_t c = firstScalar(character);
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string cutWithEllipsis(std::string_view text, std::size_t limit) {
    if (limit == 0) return {};
    // A text has no more characters than bytes.
    if (text.size() <= limit || Text::clusterCount(text) <= limit) return std::string(text);
    return Text::prefix(text, limit - 1) + std::string(ellipsis);
}

std::string capTextInput(std::string_view text) {
    const std::string safe = Text::sanitizeUTF8(text);
    const auto bounds = Text::clusterBoundaries(safe);
    const std::size_t n = bounds.size() - 1;
    if (n <= valueLimit) return safe;
    const std::size_t headCount = valueLimit - 1;
    const std::size_t tailCount = std::min(n - headCount, valueTailLimit);
    const std::size_t tailStart = n - tailCount;
    auto character = [&](std::size_t i) {
        return std::string_view(safe.data() + bounds[i], bounds[i + 1] - bounds[i]);
    };
    std::string out = safe.substr(0, bounds[headCount]);
    out += ellipsis;
    out += cutMarker;
    if (isLineBreak(character(tailStart - 1))) {
        out += safe.substr(bounds[tailStart]);
        return out;
    }
    for (std::size_t i = tailStart; i < n; ++i) {
        if (isLineBreak(character(i))) {
            out += safe.substr(bounds[i + 1]);
            return out;
        }
    }
    out += ellipsis;
    out += safe.substr(bounds[tailStart]);
    return out;
}

std::vector<std::size_t> readingOrder(const std::vector<ToviCore::Rect>& frames, double tolerance) {
    struct Edge {
        double top, left;
    };
    auto key = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
    std::vector<Edge> edges;
    edges.reserve(frames.size());
    for (const auto& f : frames) {
        const double top = f.h < 0 ? f.y + f.h : f.y;
        const double left = f.w < 0 ? f.x + f.w : f.x;
        edges.push_back({top, left});
    }
    std::vector<std::size_t> sorted(frames.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        const double ta = key(edges[a].top), tb = key(edges[b].top);
        if (ta != tb) return ta < tb;
        return key(edges[a].left) < key(edges[b].left);
    });
    std::vector<std::size_t> out;
    out.reserve(frames.size());
    std::vector<std::size_t> row;
    auto closeRow = [&] {
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
            const double la = key(edges[a].left), lb = key(edges[b].left);
            if (la != lb) return la < lb;
            return a < b;
        });
        out.insert(out.end(), row.begin(), row.end());
        row.clear();
    };
    double rowTop = 0;
    for (std::size_t p : sorted) {
        if (!row.empty() && edges[p].top - rowTop <= tolerance) {
            row.push_back(p);
            continue;
        }
        if (!row.empty()) closeRow();
        row.push_back(p);
        rowTop = edges[p].top;
    }
    if (!row.empty()) closeRow();
    return out;
}

std::string valueText(const RawValue& value) {
    if (const auto* t = value.asText()) return *t;
    if (auto n = value.asNumber()) return format(*n);
    if (auto b = value.asBool()) return *b ? "on" : "off";
    return {};
}

std::string canonical(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    return Text::nfc(text);
}

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return Text::nfc(a) == Text::nfc(b);
}

std::string ownLabel(const NodeView& node) {
    for (std::string_view candidate : {node.title, node.desc, node.placeholder}) {
        std::string cleaned = clean(candidate);
        if (!cleaned.empty()) return cutWithEllipsis(cleaned, labelLimit);
    }
    return {};
}

std::string label(const NodeView& node, NodeClass cls, std::string_view titleElementText,
                  const std::vector<std::string>& content) {
    const RawValue none;
    const RawValue& raw = node.value ? *node.value : none;
    const bool textual = cls == NodeClass::staticText || cls == NodeClass::heading;
    auto pick = [&](std::string_view candidate) -> std::optional<std::string> {
        std::string cleaned = clean(candidate);
        if (cleaned.empty()) return std::nullopt;
        return cutWithEllipsis(cleaned, labelLimit);
    };
    for (std::string_view candidate : {node.title, node.desc, titleElementText, node.placeholder})
        if (auto got = pick(candidate)) return *got;
    if (textual)
        if (auto got = pick(valueText(raw))) return *got;
    if (!content.empty())
        if (auto got = pick(Text::joined(content, cls == NodeClass::row ? " | " : " "))) return *got;
    if (auto got = pick(node.help)) return *got;
    if (cls == NodeClass::staticText) return {};
    return cutWithEllipsis(clean(node.roleDescription), labelLimit);
}

namespace {

bool isStateRole(std::string_view role) {
    return role == AXRoles::checkBox || role == AXRoles::radioButton || role == AXRoles::disclosureTriangle ||
           role == AXRoles::switchButton || role == AXRoles::toggle || role == AXRoles::menuItem;
}
bool isRangeRole(std::string_view role) {
    return role == AXRoles::slider || role == AXRoles::incrementor || role == AXRoles::stepper ||
           role == AXRoles::progressIndicator || role == AXRoles::levelIndicator || role == AXRoles::relevanceIndicator;
}

}  // namespace

std::string value(const NodeView& node, NodeClass cls) {
    const RawValue none;
    const RawValue& raw = node.value ? *node.value : none;
    switch (cls) {
        case NodeClass::row: {
            std::vector<std::string> words;
            if (node.disclosing.value_or(false)) words.push_back("expanded");
            if (node.selected) words.push_back("selected");
            return Text::joined(words, ", ");
        }
        case NodeClass::cell:
            return node.selected ? "selected" : "";
        case NodeClass::textInput:
        case NodeClass::control:
        case NodeClass::image:
        case NodeClass::readable:
            break;
        default:
            return {};
    }
    if (isTab(node.role, node.subrole, node.roleDescription)) {
        if (auto b = raw.asBool()) return *b ? "selected" : "";
        if (auto n = raw.asNumber()) return *n != 0 ? "selected" : "";
        return node.selected ? "selected" : "";
    }
    if (isSwitch(node.role, node.subrole, node.roleDescription) || node.subrole == AXSubroles::toggle ||
        isStateRole(node.role)) {
        if (auto b = raw.asBool()) return *b ? "on" : "off";
        if (auto n = raw.asNumber()) return *n == 0 ? "off" : (*n == 1 ? "on" : "mixed");
        return {};
    }
    if (isRangeRole(node.role)) {
        if (auto n = raw.asNumber()) return format(*n);
        return cutWithEllipsis(clean(valueText(raw)), 40);
    }
    if (cls == NodeClass::textInput) return capTextInput(valueText(raw));
    std::string cleaned = clean(valueText(raw));
    if (cleaned.empty() || (cleaned.size() > 120 && Text::clusterCount(cleaned) > 120) ||
        sameText(cleaned, clean(node.title)))
        return {};
    return cleaned;
}

}  // namespace ToviSense::ElementRules
