#include "ToviSense/Tree/WindowOrder.h"

#include <algorithm>
#include <unordered_map>

#include "ToviCore/Support/AssistantName.h"
#include "ToviSense/Tree/TreeGeometry.h"

namespace ToviSense::WindowOrder {

namespace {

constexpr ToviCore::RawTable::Table<Status, 4> statusWords{{
    {Status::matched, "matched"},
    {Status::noIDs, "noIDs"},
    {Status::noneOnScreen, "noneOnScreen"},
    {Status::uncertain, "uncertain"},
}};

std::uint32_t windowNumber(std::int64_t number) {
    if (number < 0) return 0;
    return static_cast<std::uint32_t>(number);
}

}  // namespace

std::string rawValue(Status value) { return ToviCore::RawTable::word(statusWords, value); }

std::optional<WindowEntry> topmost(const std::vector<WindowEntry>& rows, std::int32_t pid) {
    for (const auto& row : rows)
        if (row.pid == pid && row.isVisibleNormal()) return row;
    return std::nullopt;
}

std::vector<ToviCore::Rect> occluders(std::size_t above, const std::vector<WindowEntry>& rows, std::int32_t pid,
                                      const std::set<std::uint32_t>& ownBlocking,
                                      const std::set<std::int32_t>& ignoring) {
    std::vector<ToviCore::Rect> out;
    for (std::size_t i = 0; i < above && i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (!row.isVisibleNormal() || ignoring.count(row.pid) != 0) continue;
        if (row.pid != pid || ownBlocking.count(windowNumber(row.number)) != 0) out.push_back(row.bounds);
    }
    return out;
}

bool mostlyCovered(const ToviCore::Rect& rect, const std::vector<ToviCore::Rect>& by) {
    const double a = Geo::area(rect);
    if (!(a > 0)) return true;
    for (const auto& r : by) {
        const auto overlap = Geo::intersection(rect, r);
        if (Geo::isNull(overlap)) continue;
        if (Geo::area(overlap) >= 0.95 * a) return true;
    }
    return false;
}

Choice choose(const std::vector<AXWindowFacts>& ax, const std::vector<WindowEntry>& rows, std::int32_t pid,
              const std::set<std::int32_t>& ignoring, bool complete) {
    std::unordered_map<std::uint32_t, std::size_t> byNumber;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].number >= 1) byNumber[windowNumber(rows[i].number)] = i;
    std::vector<std::optional<std::size_t>> rowOf(ax.size());
    bool anyID = false, anyRow = false, allIDs = true;
    for (std::size_t i = 0; i < ax.size(); ++i) {
        if (!ax[i].id) {
            allIDs = false;
            continue;
        }
        anyID = true;
        const auto found = byNumber.find(*ax[i].id);
        if (found != byNumber.end()) {
            rowOf[i] = found->second;
            anyRow = true;
        }
    }
    Choice choice;
    if (ax.empty() || !anyID || rows.empty()) {
        choice.status = Status::noIDs;
        if (auto t = topmost(rows, pid)) choice.topID = windowNumber(t->number);
        return choice;
    }
    if (!anyRow) {
        choice.status = Status::noneOnScreen;
        for (std::size_t i = 0; i < ax.size(); ++i)
            if (ax[i].transient && !ax[i].id) choice.keep.push_back(i);
        return choice;
    }

    std::vector<std::size_t> candidates;
    bool anyStandard = false;
    for (std::size_t i = 0; i < ax.size(); ++i)
        if (!ax[i].transient && rowOf[i] && rows[*rowOf[i]].isVisibleNormal()) {
            candidates.push_back(i);
            anyStandard = anyStandard || ax[i].standard;
        }
    std::optional<std::size_t> top;
    for (std::size_t i : candidates) {
        if (anyStandard && !ax[i].standard) continue;
        if (!top || *rowOf[i] < *rowOf[*top]) top = i;
    }
    const std::size_t topRow = top ? *rowOf[*top] : rows.size();

    std::set<std::uint32_t> own;
    for (const auto& f : ax)
        if (f.id) own.insert(*f.id);
    auto unlistedOwn = [&](std::size_t r) {
        const auto& row = rows[r];
        return row.pid == pid && row.isVisibleNormal() && own.count(windowNumber(row.number)) == 0;
    };
    std::optional<std::size_t> unlisted;
    for (std::size_t r = 0; r < topRow && r < rows.size(); ++r)
        if (unlistedOwn(r)) {
            unlisted = r;
            break;
        }
    std::set<std::uint32_t> blocking;
    for (const auto& f : ax)
        if (f.id && (f.standard || f.transient)) blocking.insert(*f.id);

    if (unlisted && !(complete && allIDs)) {
        if (top && mostlyCovered(rows[topRow].bounds, {rows[*unlisted].bounds})) {
            choice.status = Status::uncertain;
            for (std::size_t i = 0; i < ax.size(); ++i)
                if (ax[i].transient && ((rowOf[i] && *rowOf[i] < *unlisted) || (!rowOf[i] && !ax[i].id)))
                    choice.keep.push_back(i);
            choice.topID = windowNumber(rows[*unlisted].number);
            return choice;
        }
        for (std::size_t r = 0; r < topRow && r < rows.size(); ++r)
            if (unlistedOwn(r)) blocking.insert(windowNumber(rows[r].number));
    }

    std::vector<std::size_t> extra, rest;
    for (std::size_t i = 0; i < ax.size(); ++i) {
        if (top && i == *top) continue;
        const auto& f = ax[i];
        if (!rowOf[i]) {
            if (f.transient && !f.id) extra.push_back(i);
            continue;
        }
        const std::size_t r = *rowOf[i];
        const auto& row = rows[r];
        if (!f.transient && row.layer == 0 && (f.standard || row.isVisibleNormal())) {
            if (row.isVisibleNormal() && !mostlyCovered(row.bounds, occluders(r, rows, pid, blocking, ignoring)))
                rest.push_back(i);
            continue;
        }
        if (!(row.alpha > 0.01)) continue;
        if (top && r >= topRow && row.layer <= 0) {
            if (!mostlyCovered(row.bounds, occluders(r, rows, pid, blocking, ignoring))) extra.push_back(i);
        } else {
            extra.push_back(i);
        }
    }
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) { return *rowOf[a] < *rowOf[b]; });
    if (top) choice.keep.push_back(*top);
    choice.keep.insert(choice.keep.end(), extra.begin(), extra.end());
    choice.keep.insert(choice.keep.end(), rest.begin(), rest.end());
    for (std::size_t i : choice.keep)
        if (rowOf[i]) choice.occluders[i] = occluders(*rowOf[i], rows, pid, blocking, ignoring);
    choice.top = top;
    if (top) choice.topID = windowNumber(rows[topRow].number);
    choice.status = Status::matched;
    return choice;
}

}  // namespace ToviSense::WindowOrder

namespace ToviSense::WindowNotice {

std::optional<std::string> text(std::optional<double> status, std::optional<std::string> app) {
    const std::string name = app && !app->empty() ? *app : "the app";
    if (status && *status == 3)
        return ToviCore::AssistantName::named("@NAME@ could not tell which ") + name +
               " window is on top, so its elements are not listed. Look again; if it stays, "
               "use switch_window with a number from the Windows line.";
    if (status && *status == 2)
        return name +
               " is in front but none of its windows is on this screen (minimised, or on another desktop). "
               "Use open " +
               name + " to bring one back, or switch_window to another window.";
    return std::nullopt;
}

}  // namespace ToviSense::WindowNotice

namespace ToviCore {

template <>
std::optional<ToviSense::WindowOrder::Status> fromRaw<ToviSense::WindowOrder::Status>(std::string_view text) {
    return RawTable::find(ToviSense::WindowOrder::statusWords, text);
}
template <>
const std::vector<ToviSense::WindowOrder::Status>& allCases<ToviSense::WindowOrder::Status>() {
    static const std::vector<ToviSense::WindowOrder::Status> all = RawTable::cases(ToviSense::WindowOrder::statusWords);
    return all;
}

}  // namespace ToviCore
