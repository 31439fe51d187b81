/*
 * Judges events in stages. Agent events only record where the pointer should land, and modifier
 * flags are tracked even while disarmed. Only when armed and not suspended do clicks, keys and, if
 * enabled, scrolls count at once, while moves must outlast the grace, miss the expected landing
 * and cover enough distance. State changes clear the recent moves, so travel before and after them
 * is not added up.
 */
#include "ToviControl/Input/TakeoverDetector.h"

#include <algorithm>
#include <cmath>

namespace ToviControl {

namespace {

Verdict tookOver(const char* sentence) { return Verdict{std::string(sentence)}; }

}  // namespace

void TakeoverDetector::setArmed(bool armed) {
    if (armed == armed_) return;
    armed_ = armed;
    moves_.clear();
    motionGraceUntil_ = -std::numeric_limits<double>::infinity();
}

void TakeoverDetector::suspend() {
    ++suspended_;
    moves_.clear();
}

void TakeoverDetector::resume() {
    suspended_ = std::max(0, suspended_ - 1);
    moves_.clear();
}

void TakeoverDetector::graceMotion(double until) {
    motionGraceUntil_ = std::max(motionGraceUntil_, until);
    moves_.clear();
}

void TakeoverDetector::replaceMotionGrace(double until) { motionGraceUntil_ = until; }

void TakeoverDetector::expectWarp(double x, double y, double at, double within) {
    landing_ = Landing{x, y, at + within};
}

Verdict TakeoverDetector::observe(const ObservedEvent& event) {
    if (event.synthetic) {
        if (const auto* move = std::get_if<ObservedEvent::Move>(&event.kind))
            landing_ = Landing{move->x, move->y, event.time + landingWindow};
        return Verdict::none();
    }
    bool modifiersChanged = false;
    if (const auto* modifiers = std::get_if<ObservedEvent::Modifiers>(&event.kind)) {
        const auto previous = lastFlags_;
        lastFlags_ = modifiers->flags;
        // Repeated flags are no change, but releasing a modifier is one.
        if (modifiers->flags == previous) return Verdict::none();
        modifiersChanged = true;
    }
    // Comes after the flag tracking, so a Shift already held when arming is not taken for a new
    // press.
    if (!armed_ || suspended_ > 0) return Verdict::none();
    if (const auto* move = std::get_if<ObservedEvent::Move>(&event.kind)) return observeMove(*move, event.time);
    if (std::holds_alternative<ObservedEvent::MouseDown>(event.kind)) return tookOver("You clicked");
    if (std::holds_alternative<ObservedEvent::Scroll>(event.kind))
        return scrollCountsAsTakeover ? tookOver("You scrolled") : Verdict::none();
    if (std::holds_alternative<ObservedEvent::KeyDown>(event.kind) || modifiersChanged) return Verdict{keySentence};
    return Verdict::none();
}

Verdict TakeoverDetector::observeMove(const ObservedEvent::Move& move, double time) {
    if (time < motionGraceUntil_) return Verdict::none();
    if (landing_) {
        if (time <= landing_->until && std::hypot(move.x - landing_->x, move.y - landing_->y) <= landingTolerance) {
            // Excuses one move only. A move that misses leaves the landing in place until it
            // expires.
            landing_.reset();
            return Verdict::none();
        }
        if (time > landing_->until) landing_.reset();
    }
    std::erase_if(moves_, [&](const RecentMove& m) { return time - m.t > moveWindow; });
    moves_.push_back({time, move.dx, move.dy});
    double sx = 0, sy = 0;
    for (const auto& m : moves_) {
        sx += m.dx;
        sy += m.dy;
    }
    // Adds motion as vectors: 25 and 20 points right make 45 and count, 30 right and 30 left
    // cancel out.
    if (std::hypot(sx, sy) > moveDistance) {
        moves_.clear();
        return tookOver("You moved the pointer");
    }
    return Verdict::none();
}

}  // namespace ToviControl
