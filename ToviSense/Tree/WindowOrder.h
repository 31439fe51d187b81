#pragma once
// Joins an application's accessibility windows with the window server's
// rows by window number: which window is on top, which others are worth
// reading, what covers each, and how sure the choice is. And the sentence
// for the model when it is unsure.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Support/RawValue.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense {

namespace WindowOrder {

struct AXWindowFacts {
    std::optional<std::uint32_t> id;
    bool transient = false;
    bool standard = false;
    bool main = false;

    bool operator==(const AXWindowFacts&) const = default;
};

enum class Status { matched, noIDs, noneOnScreen, uncertain };

// The number stored under "axWindowStatus".
inline int code(Status s) { return static_cast<int>(s); }

struct Choice {
    std::vector<std::size_t> keep;
    std::optional<std::size_t> top;
    std::optional<std::uint32_t> topID;
    Status status = Status::matched;
    std::map<std::size_t, std::vector<ToviCore::Rect>> occluders;

    bool matched() const { return status == Status::matched; }
    bool operator==(const Choice&) const = default;
};

[[nodiscard]] Choice choose(const std::vector<AXWindowFacts>& ax, const std::vector<WindowEntry>& rows,
                            std::int32_t pid, const std::set<std::int32_t>& ignoring, bool complete);
[[nodiscard]] std::optional<WindowEntry> topmost(const std::vector<WindowEntry>& rows, std::int32_t pid);
[[nodiscard]] std::vector<ToviCore::Rect> occluders(std::size_t above, const std::vector<WindowEntry>& rows,
                                                    std::int32_t pid, const std::set<std::uint32_t>& ownBlocking,
                                                    const std::set<std::int32_t>& ignoring);
bool mostlyCovered(const ToviCore::Rect& rect, const std::vector<ToviCore::Rect>& by);

}  // namespace WindowOrder

namespace WindowNotice {

// The sentence for an unsure top-window choice; none for codes 0 and 1.
[[nodiscard]] std::optional<std::string> text(std::optional<double> status, std::optional<std::string> app);

}  // namespace WindowNotice

}  // namespace ToviSense

namespace ToviSense::WindowOrder {
std::string rawValue(Status value);
}  // namespace ToviSense::WindowOrder

namespace ToviCore {
template <>
std::optional<ToviSense::WindowOrder::Status> fromRaw<ToviSense::WindowOrder::Status>(std::string_view text);
template <>
const std::vector<ToviSense::WindowOrder::Status>& allCases<ToviSense::WindowOrder::Status>();
}  // namespace ToviCore
