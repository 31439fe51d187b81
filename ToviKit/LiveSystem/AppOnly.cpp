/*
 * Supplies what is known about the app in front when a step has no look of its own. Callers plug
 * in functions for the front app, the input target and name lookup, and the provider turns their
 * answers into app-only looks. The short memo of looks, the pins and the plugged-in functions
 * share one mutex. Front-app, name and input-target functions are copied under it and called after
 * it is released.
 */
#include "ToviKit/LiveSystem/AppOnly.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

bool sameAppName(const std::string& a, const std::string& b) {
    return ToviPlatform::Text::equalFolded(a, b, {.caseInsensitive = true, .diacriticInsensitive = true});
}

ToviCore::Observation AppOnlyObservation::make(const ToviCore::AppInfo& app) {
    ToviCore::Observation look;
    look.id = id;
    look.app = app;
    look.map = ToviCore::ScreenMap{.displayFrame = {.x = 0, .y = 0, .w = 1, .h = 1}, .imageWidth = 1, .imageHeight = 1};
    return look;
}

std::optional<std::string> ClipboardRead::text() {
    std::lock_guard guard(lock_);
    // The outer optional says whether the read happened and the inner one holds the answer, so an
    // empty answer is kept too. The source runs under the lock, which makes a second caller wait
    // instead of reading again.
    if (!value_) value_ = source_ ? source_() : std::nullopt;
    return *value_;
}

bool ClipboardRead::wasRead() const {
    std::lock_guard guard(lock_);
    return value_.has_value();
}

AppOnlyProvider::AppOnlyProvider(Parts parts)
    : frontApp_(std::move(parts.frontApp)),
      namedAppPins_(std::move(parts.namedAppPins)),
      clipboardPins_(std::move(parts.clipboardPins)),
      clock_(parts.clock) {}

void AppOnlyProvider::setSource(FrontApp frontApp) {
    std::lock_guard guard(lock_);
    frontApp_ = std::move(frontApp);
    // A remembered look came from the old source and could otherwise still be answered.
    memo_.reset();
}

void AppOnlyProvider::setInputTarget(InputTarget target) {
    std::lock_guard guard(lock_);
    inputTarget_ = std::move(target);
}

void AppOnlyProvider::setNamedAppResolver(Resolver resolver) {
    std::lock_guard guard(lock_);
    resolver_ = std::move(resolver);
}

std::shared_ptr<ToviAct::NamedAppPins> AppOnlyProvider::namedAppPins() const {
    std::lock_guard guard(lock_);
    return namedAppPins_;
}

std::shared_ptr<ToviAct::ClipboardPins> AppOnlyProvider::clipboardPins() const {
    std::lock_guard guard(lock_);
    return clipboardPins_;
}

std::optional<ToviCore::AppInfo> AppOnlyProvider::resolveNamedApp(const std::string& name) const {
    Resolver resolver;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a resolver that
        // called back into the provider while it was held would deadlock.
        std::lock_guard guard(lock_);
        resolver = resolver_;
    }
    return resolver ? resolver(name) : std::nullopt;
}

std::optional<ToviCore::AppInfo> AppOnlyProvider::inputApp(const ToviCore::Observation& observation) const {
    InputTarget target;
    {
        std::lock_guard guard(lock_);
        target = inputTarget_;
    }
    // Once an input target is set its answer is final: none stays none, with no fallback to the
    // front app.
    if (target) return target(observation);
    const auto front = currentFront();
    return front ? front->app : std::nullopt;
}

std::optional<ToviCore::Observation> AppOnlyProvider::currentFront() const {
    FrontApp front;
    {
        std::lock_guard guard(lock_);
        front = frontApp_;
    }
    const auto app = front ? front() : std::nullopt;
    if (!app) return std::nullopt;
    return AppOnlyObservation::make(*app);
}

std::optional<ToviCore::Observation> AppOnlyProvider::observation(const ToviCore::Action& action) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        // A hit does not renew the time. A look stored at 10.00 is answered at 10.10, but at 10.20
        // the front app is read again.
        if (memo_ && memo_->action == action && now - memo_->at < memoSeconds) return memo_->observation;
    }
    auto look = currentFront();
    std::lock_guard guard(lock_);
    memo_ = Memo{.action = action, .observation = look, .at = now};
    return look;
}

}  // namespace ToviKit
