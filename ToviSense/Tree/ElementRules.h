#pragma once
// What the model is shown of an element: its class, listed role, actions,
// label and value, how long texts are cut, how numbers are written, and the
// reading order of frames. Pure functions over the node model.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ToviCore/Screen/ValueCut.h"
#include "ToviSense/Tree/RawNode.h"

namespace ToviSense::ElementRules {

inline constexpr std::size_t labelLimit = 200;
inline constexpr std::size_t valueLimit = 300;
inline constexpr std::size_t valueTailLimit = 2000;
inline constexpr std::string_view cutMarker = ToviCore::valueCutMarker;
inline constexpr std::string_view ellipsis = "\xE2\x80\xA6";

const std::unordered_set<std::string_view>& textInputs();
const std::unordered_set<std::string_view>& controls();
const std::unordered_set<std::string_view>& skipped();
const std::unordered_set<std::string_view>& tables();
const std::unordered_set<std::string_view>& readables();
const std::unordered_set<std::string_view>& dialogSubroles();

bool isSecure(std::string_view role, std::string_view subrole);
bool isTransient(std::string_view role, std::string_view subrole);
bool isSwitch(std::string_view role, std::string_view subrole, std::string_view roleDescription);
bool isTab(std::string_view role, std::string_view subrole, std::string_view roleDescription);
[[nodiscard]] NodeClass classify(std::string_view role, std::string_view subrole);
bool isInteractive(NodeClass cls);
[[nodiscard]] std::string reportedRole(std::string_view role, std::string_view subrole,
                                       std::string_view roleDescription);
[[nodiscard]] std::vector<std::string> actions(std::string_view role, std::string_view subrole);
// Every run of whitespace collapsed to one space, ends trimmed.
[[nodiscard]] std::string clean(std::string_view text);
[[nodiscard]] std::string format(double number);
[[nodiscard]] std::string capTextInput(std::string_view text);
// Positions of the frames top to bottom in rows, left to right in a row.
[[nodiscard]] std::vector<std::size_t> readingOrder(const std::vector<ToviCore::Rect>& frames, double tolerance);

// A value as text: numbers formatted, booleans "on"/"off", none empty.
std::string valueText(const RawValue& value);
// The text in composed normal form, so canonically equivalent texts are equal.
std::string canonical(std::string_view text);
// Canonically equivalent texts.
bool sameText(std::string_view a, std::string_view b);
// A text cut to `limit` characters: its first limit - 1 and the ellipsis.
std::string cutWithEllipsis(std::string_view text, std::size_t limit);
// The first character starts with a line break code point.
bool isLineBreak(std::string_view character);

// The fields of a node the label and value rules read.
struct NodeView {
    std::string_view role;
    std::string_view subrole;
    std::string_view title;
    std::string_view desc;
    std::string_view placeholder;
    std::string_view help;
    std::string_view roleDescription;
    const RawValue* value = nullptr;
    bool selected = false;
    std::optional<bool> disclosing;
};

template <class H>
NodeView view(const RawNode<H>& n) {
    return NodeView{n.role, n.subrole,         n.title,  n.desc,     n.placeholder,
                    n.help, n.roleDescription, &n.value, n.selected, n.disclosing};
}

std::string ownLabel(const NodeView& node);
std::string label(const NodeView& node, NodeClass cls, std::string_view titleElementText,
                  const std::vector<std::string>& content);
std::string value(const NodeView& node, NodeClass cls);

template <class H>
std::string ownLabel(const RawNode<H>& node) {
    return ownLabel(view(node));
}
template <class H>
std::string label(const RawNode<H>& node, NodeClass cls, std::string_view titleElementText,
                  const std::vector<std::string>& content) {
    return label(view(node), cls, titleElementText, content);
}
template <class H>
std::string value(const RawNode<H>& node, NodeClass cls) {
    return value(view(node), cls);
}

}  // namespace ToviSense::ElementRules
