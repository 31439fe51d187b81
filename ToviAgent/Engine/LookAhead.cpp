#include "ToviAgent/Engine/LookAhead.h"

namespace ToviAgent {

std::shared_ptr<LookAhead::InFlight> LookAhead::beginLocked(double now) {
    const bool lookInFlight = inFlight_ && now - inFlight_->startedAt < lookSeconds;
    if (lookInFlight || now - startedAt_ < spacingSeconds) return nullptr;
    auto look = std::make_shared<InFlight>();
    look->startedAt = now;
    inFlight_ = look;
    startedAt_ = now;
    epoch_ = actions_;
    return look;
}

void LookAhead::markLocked(const std::shared_ptr<InFlight>& look, std::optional<ToviCore::WatchMark> mark) {
    if (inFlight_ == look) mark_ = mark;
}

void LookAhead::endedLocked(const std::shared_ptr<InFlight>& look) {
    if (inFlight_ == look) inFlight_.reset();
}

void LookAhead::keepLocked(Prepared prepared) { prepared_ = std::move(prepared); }

LookAhead::Taken LookAhead::takeLocked() {
    return Taken{.finished = std::exchange(prepared_, std::nullopt),
                 .inFlight = inFlight_,
                 .startedAt = startedAt_,
                 .epoch = epoch_,
                 .mark = mark_};
}

void LookAhead::staleLocked() {
    actions_ += 1;
    prepared_.reset();
    if (inFlight_) inFlight_->cancel->cancel("stale");
    inFlight_.reset();
}

}  // namespace ToviAgent
