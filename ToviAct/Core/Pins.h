#pragma once
// What the check of a step saw, pinned so that the act can refuse when the
// world changed in between: the clipboard text a paste was checked against
// and the process an app named in a menu step resolved to. A step is its
// whole action value. Each keeps at most 32 pins under its own lock; the
// checking side and the acting side may be on different threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviCore/Actions/Action.h"

namespace ToviAct {

class ClipboardPins {
public:
    static constexpr std::size_t capacity = 32;
    // The clipboard's text when the step was checked (absent: no text).
    struct Pin {
        std::optional<std::string> text;
        bool operator==(const Pin&) const = default;
    };

    static ClipboardPins& shared();

    // Replaces the step's pins with this one, newest last.
    void record(const ToviCore::Action& action, std::optional<std::string> text);
    void forget(const ToviCore::Action& action);
    // Removes and returns the step's oldest pin.
    [[nodiscard]] std::optional<Pin> take(const ToviCore::Action& action);
    [[nodiscard]] std::optional<Pin> pin(const ToviCore::Action& action) const;
    // None when nothing was pinned or the clipboard holds the pinned text
    // (two absent texts are equal); else the sentence that refuses the paste.
    [[nodiscard]] static std::optional<std::string> refusal(const std::optional<Pin>& pin,
                                                            const std::optional<std::string>& now);

private:
    mutable std::mutex lock_;
    std::vector<std::pair<ToviCore::Action, Pin>> pins_;  // oldest first
};

class NamedAppPins {
public:
    static constexpr std::size_t capacity = 32;
    struct Key {
        std::vector<std::string> path;
        std::string app;
        auto operator<=>(const Key&) const = default;
    };
    // The process the name meant when checked, or none when the check could not tell.
    struct Pin {
        std::optional<std::int32_t> pid;
        bool operator==(const Pin&) const = default;
        [[nodiscard]] bool unresolved() const { return !pid; }
    };

    static NamedAppPins& shared();

    void record(std::vector<std::string> path, std::string app, std::optional<std::int32_t> pid);
    void forget(const std::vector<std::string>& path, const std::string& app);
    [[nodiscard]] std::optional<Pin> take(const std::vector<std::string>& path, const std::string& app);
    [[nodiscard]] std::optional<Pin> pin(const std::vector<std::string>& path, const std::string& app) const;
    // No pin gives none (nothing was checked); an unresolved pin, or one of
    // another process than the name resolves to now, gives the refusal.
    [[nodiscard]] static std::optional<std::string> refusal(const std::optional<Pin>& pin, const std::string& app,
                                                            const std::string& resolvedName, std::int32_t resolvedPID);

private:
    void dropLocked(const Key& key);

    mutable std::mutex lock_;
    std::map<Key, Pin> pins_;
    std::vector<Key> order_;  // oldest first, each key of pins_ once
};

}  // namespace ToviAct
