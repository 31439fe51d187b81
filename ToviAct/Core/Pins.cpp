/*
 * Holds two process-wide stores that carry what the check of a step found to the act that follows
 * it. One side records a pin; the other takes it, which also removes it, and passes it with the
 * present state to the matching refusal function, where an empty result means nothing stands in
 * the way. Recording a step again replaces its pin and makes it the newest, and beyond capacity
 * the oldest pins are dropped first.
 */
#include "ToviAct/Core/Pins.h"

#include <algorithm>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

ClipboardPins& ClipboardPins::shared() {
    static ClipboardPins pins;
    return pins;
}

void ClipboardPins::record(const ToviCore::Action& action, std::optional<std::string> text) {
    std::lock_guard<std::mutex> guard(lock_);
    // Removing equal entries first keeps one pin per step and lets the append below move a
    // repeated step to the newest place.
    std::erase_if(pins_, [&](const auto& p) { return p.first == action; });
    pins_.emplace_back(action, Pin{std::move(text)});
    while (pins_.size() > capacity) pins_.erase(pins_.begin());
}

void ClipboardPins::forget(const ToviCore::Action& action) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(pins_, [&](const auto& p) { return p.first == action; });
}

std::optional<ClipboardPins::Pin> ClipboardPins::take(const ToviCore::Action& action) {
    std::lock_guard<std::mutex> guard(lock_);
    auto at = std::find_if(pins_.begin(), pins_.end(), [&](const auto& p) { return p.first == action; });
    if (at == pins_.end()) return std::nullopt;
    // The pin is moved out before the erase, which destroys the entry it lives in.
    Pin pin = std::move(at->second);
    pins_.erase(at);
    return pin;
}

std::optional<ClipboardPins::Pin> ClipboardPins::pin(const ToviCore::Action& action) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto at = std::find_if(pins_.begin(), pins_.end(), [&](const auto& p) { return p.first == action; });
    if (at == pins_.end()) return std::nullopt;
    return at->second;
}

std::optional<std::string> ClipboardPins::refusal(const std::optional<Pin>& pin,
                                                  const std::optional<std::string>& now) {
    // Both sides are optional, so an absent text and an empty string count as different and lead
    // to a refusal.
    if (!pin || pin->text == now) return std::nullopt;
    return ToviCore::AssistantName::named(
        "The clipboard changed since this step was checked, so @NAME@ did not paste what it holds now. Nothing was "
        "pasted; look again and retry.");
}

NamedAppPins& NamedAppPins::shared() {
    static NamedAppPins pins;
    return pins;
}

// The caller must already hold the lock, which is not recursive. The key must be the caller's own
// copy: a reference into the order list would change or dangle while that list is being erased
// from.
void NamedAppPins::dropLocked(const Key& key) {
    pins_.erase(key);
    std::erase(order_, key);
}

void NamedAppPins::record(std::vector<std::string> path, std::string app, std::optional<std::int32_t> pid) {
    std::lock_guard<std::mutex> guard(lock_);
    Key key{std::move(path), std::move(app)};
    // Assigning to an existing map key would leave its old place in the order list, so that place
    // is removed here and the key is appended again below.
    std::erase(order_, key);
    pins_[key] = Pin{pid};
    // The key is moved only now, after the map has copied it; the trimming that follows then drops
    // the oldest key from both containers.
    order_.push_back(std::move(key));
    while (order_.size() > capacity) dropLocked(Key(order_.front()));
}

void NamedAppPins::forget(const std::vector<std::string>& path, const std::string& app) {
    std::lock_guard<std::mutex> guard(lock_);
    dropLocked(Key{path, app});
}

std::optional<NamedAppPins::Pin> NamedAppPins::take(const std::vector<std::string>& path, const std::string& app) {
    std::lock_guard<std::mutex> guard(lock_);
    const Key key{path, app};
    auto at = pins_.find(key);
    if (at == pins_.end()) return std::nullopt;
    // Copied first, because dropping the key destroys the map entry that the iterator points to.
    Pin pin = at->second;
    dropLocked(key);
    return pin;
}

std::optional<NamedAppPins::Pin> NamedAppPins::pin(const std::vector<std::string>& path, const std::string& app) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto at = pins_.find(Key{path, app});
    if (at == pins_.end()) return std::nullopt;
    return at->second;
}

std::optional<std::string> NamedAppPins::refusal(const std::optional<Pin>& pin, const std::string& app,
                                                 const std::string& resolvedName, std::int32_t resolvedPID) {
    if (!pin) return std::nullopt;
    const std::string name = ToviPlatform::Text::trimmed(app);
    // This test has to precede the comparison below, which reads the pinned pid.
    if (!pin->pid)
        return ToviCore::AssistantName::named(
                   "The app changed since this step was checked: @NAME@ has no check of this step that says which "
                   "app \u201C") +
               name + "\u201D is. Nothing was chosen; look again and retry.";
    // Pinned 410 and resolved 410 passes; pinned 410 and resolved 522 gives a sentence naming both
    // pids.
    if (*pin->pid == resolvedPID) return std::nullopt;
    return "The app changed since this step was checked: \u201C" + name + "\u201D is now " + resolvedName + " (pid " +
           std::to_string(resolvedPID) + ToviCore::AssistantName::named("), not the app @NAME@ checked (pid ") +
           std::to_string(*pin->pid) + "). Nothing was chosen; look again and retry.";
}

}  // namespace ToviAct
