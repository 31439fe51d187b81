/*
 * Finds where secure fields stand on a display by walking the accessibility trees of chosen apps.
 * One function reduces the window rows to the processes that show something on the display; the
 * other takes process ids in a Scope, queues each app's windows and searches them breadth first,
 * an app at a time. All the apps share one node count and one deadline, so a scan that runs out
 * returns the frames found up to then, without a sign that it was cut short.
 */
#include "ToviSense/Perception/SecureScan.h"

#include <algorithm>
#include <deque>
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSense/Tree/ElementRules.h"

namespace ToviSense::SecureScan {

using ToviCore::Rect;
namespace AX = ToviAX::AX;
namespace AXAttr = ToviPlatform::AXAttr;

namespace {

// Strict on both axes: spans 0 to 10 and 10 to 20 give 10 < 10, so rectangles that only touch do
// not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) && std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

Rect coreRect(const ToviPlatform::Rect& r) { return Rect{r.minX(), r.minY(), r.width(), r.height()}; }

}  // namespace

std::vector<std::int32_t> owners(const std::vector<WindowEntry>& rows, const Rect& display,
                                 const std::set<std::int32_t>& skip) {
    std::vector<std::int32_t> pids;
    for (const WindowEntry& row : rows) {
        if (row.pid <= 0 || skip.count(row.pid) || row.alpha <= 0.01 || !overlaps(row.bounds, display)) continue;
        // The linear search keeps the order of the rows and lists an app with several windows
        // once.
        if (std::find(pids.begin(), pids.end(), row.pid) == pids.end()) pids.push_back(row.pid);
    }
    return pids;
}

std::vector<Rect> frames(const Scope& scope, const Rect& display, const ToviCore::Clock& clock, const Limits& limits) {
    std::vector<Rect> found;
    const double deadline = clock.now() + limits.seconds;
    std::size_t asked = 0;
    const std::vector<std::string> attributes{std::string(AXAttr::role), std::string(AXAttr::subrole),
                                              std::string(AXAttr::children), std::string(AXAttr::position),
                                              std::string(AXAttr::size)};
    for (const std::int32_t pid : scope.pids) {
        if (asked >= limits.nodes || clock.now() >= deadline) break;
        const auto app = AX::application(pid, limits.messagingTimeout);
        std::deque<std::pair<ToviPlatform::Element, std::size_t>> queue;
        for (auto& window : AX::elements(app, AXAttr::windows))
            if (std::find(scope.walked.begin(), scope.walked.end(), window) == scope.walked.end())
                queue.emplace_back(std::move(window), 0);
        // Asking for the window list costs one of the nodes, even for an app without windows.
        ++asked;
        while (!queue.empty() && asked < limits.nodes && clock.now() < deadline) {
            auto [node, depth] = std::move(queue.front());
            queue.pop_front();
            ++asked;
            const auto slots = AX::values(node, attributes);
            // The slots are used in the order of the attributes: 3 is the position, 4 the size. A
            // node without a usable frame is still searched.
            const auto frame = AX::frame(slots[3], slots[4]);
            // Off the display, nothing inside shows (a window's contents lie within it).
            if (frame && frame->width() > 0 && frame->height() > 0 && !overlaps(coreRect(*frame), display)) continue;
            const auto role = AX::string(slots[0]).value_or("");
            if (ElementRules::isSecure(role, AX::string(slots[1]).value_or(""))) {
                if (frame) found.push_back(coreRect(*frame));
                continue;
            }
            // A node at the depth limit has been checked itself; only its children are left out.
            if (depth >= limits.depth) continue;
            for (auto& child : AX::elements(slots[2])) queue.emplace_back(std::move(child), depth + 1);
        }
    }
    return found;
}

}  // namespace ToviSense::SecureScan
