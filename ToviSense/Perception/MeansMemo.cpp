/*
 * Tells whether a part of the screen still looks as it did at an earlier look, by comparing mean
 * values of picture blocks. A look measures a captured frame over one rectangle with measure and
 * files the entry under its id with remember; later find returns a copy, and unchanged compares it
 * with a newer frame. The two static functions share no state, while the list of entries is
 * reached only under the lock.
 */
#include "ToviSense/Perception/MeansMemo.h"

#include <algorithm>
#include <cmath>

#include "ToviSense/Frames/FrameFeed.h"

namespace ToviSense {

namespace {

bool finite(const ToviCore::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// The frame's pixels of a rectangle of global points, cut to the picture; none when nothing is left.
std::optional<ToviCore::Rect> framePixels(const ToviPlatform::CapturedFrame& frame, const ToviCore::Rect& global) {
    // Checked before the conversion to pixels, because turning a NaN or infinite coordinate into
    // an integer is undefined.
    if (!finite(global) || global.w <= 0 || global.h <= 0) return std::nullopt;
    const auto px = FrameFeed::pixelsOf(frame, global);
    const std::int64_t x0 = std::max<std::int64_t>(0, px.x), y0 = std::max<std::int64_t>(0, px.y);
    const std::int64_t x1 = std::min<std::int64_t>(frame.picture.width(), px.x + px.width);
    const std::int64_t y1 = std::min<std::int64_t>(frame.picture.height(), px.y + px.height);
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    return ToviCore::Rect{double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
}

bool inside(const ToviCore::Rect& inner, const ToviCore::Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

std::optional<MeansMemo::Entry> MeansMemo::measure(std::uint64_t lookID, const ToviPlatform::CapturedFrame& frame,
                                                   const ToviCore::Rect& global) {
    const auto region = framePixels(frame, global);
    if (!region) return std::nullopt;
    auto means = PatchMeans::measure(frame.picture, *region);
    if (!means) return std::nullopt;
    return Entry{.lookID = lookID,
                 .displayID = frame.displayID,
                 .area = frame.area,
                 .scale = frame.scale,
                 .means = std::move(*means)};
}

std::optional<bool> MeansMemo::unchanged(const Entry& was, const ToviPlatform::CapturedFrame& now,
                                         const std::vector<ToviCore::Rect>& global) {
    if (global.empty() || now.displayID != was.displayID || now.scale != was.scale || !(now.area == was.area))
        return std::nullopt;
    const auto current = PatchMeans::measure(now.picture, was.means.region);
    if (!current) return std::nullopt;
    for (const auto& rect : global) {
        const auto pixels = framePixels(now, rect);
        // A rectangle cut off by the frame's edge is judged by its remaining pixels, but one
        // reaching beyond the measured region makes the answer unknown, since there is nothing to
        // compare it with.
        if (!pixels || !inside(*pixels, was.means.region)) return std::nullopt;
        const auto changed = current->changedBlocks(was.means, *pixels);
        if (!changed) return std::nullopt;
        // The first changed rectangle decides at once and later ones are not examined; true needs
        // them all compared.
        if (*changed > 0) return false;
    }
    return true;
}

void MeansMemo::remember(Entry entry) {
    std::lock_guard guard(lock_);
    // An id measured again replaces its entry and becomes the newest, so the entry at the front is
    // the oldest and goes first once there are more than 20.
    std::erase_if(entries_, [&](const Entry& e) { return e.lookID == entry.lookID; });
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity) entries_.pop_front();
}

std::optional<MeansMemo::Entry> MeansMemo::find(std::uint64_t lookID) const {
    std::lock_guard guard(lock_);
    for (const auto& e : entries_)
        if (e.lookID == lookID) return e;
    return std::nullopt;
}

void MeansMemo::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

}  // namespace ToviSense
