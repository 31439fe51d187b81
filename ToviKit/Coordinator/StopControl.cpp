// The Escape key and the person taking over, heard on the input monitor's
// thread: they stop the engine from there at once and queue the rest for
// the main thread.
#include "ToviKit/Coordinator/Coordinator.h"

namespace ToviKit {

namespace {

// Presses closer than this stop even with a card open.
constexpr double escapeDoublePress = 1.5;

}  // namespace

std::function<void()> Coordinator::escapeHandler(EscapeParts parts) {
    return [parts = std::move(parts)] {
        const double now = parts.uptime();
        const double previous = parts.lastEscapeAt->modify([&](double& at) { return std::exchange(at, now); });
        if (now - previous >= escapeDoublePress && parts.declineFirst && parts.declineFirst() && parts.decline) {
            parts.executor->post(parts.decline);
            return;
        }
        const auto engine = parts.box->get();
        if (engine && engine->isRunning() && parts.line) parts.line->stopAsked(now);
        if (parts.stopGeneration) parts.stopGeneration->modify([](std::int64_t& generation) { ++generation; });
        if (engine) engine->stop("you pressed Escape");
        parts.executor->post(parts.main);
    };
}

std::function<void(const std::string&)> Coordinator::takeoverHandler(TakeoverParts parts) {
    return [parts = std::move(parts)](const std::string& input) {
        if (!parts.enabled->get()) return;
        if (parts.ignore && parts.ignore(input)) return;
        const auto engine = parts.box->get();
        if (!engine || !engine->isRunning()) return;
        if (parts.line) parts.line->stopAsked(parts.uptime());
        engine->stop("you took over");
        parts.executor->post(parts.main);
    };
}

void Coordinator::didEscapeDecline() {
    if (cards_->escapeDecline() == Cards::Escape::stop) stopEverything("you pressed Escape");
}

}  // namespace ToviKit
