#pragma once
// Per-task memory of the screens each action led to, refusing repeats that
// keep bringing the screen back to how it already was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

struct ScreenState {
    std::optional<std::uint64_t> structure;
    std::vector<ToviCore::Rect> frames;
    std::optional<std::vector<std::uint8_t>> thumb;

    ScreenState() = default;
    ScreenState(const ToviCore::Observation& observation, std::optional<std::vector<std::uint8_t>> thumb);

    // Same screen for loop purposes: equal structure, frames within 16 pixels,
    // thumbnails with at most 16 bytes apart by more than 40.
    [[nodiscard]] bool same(const ScreenState& other) const;

    bool operator==(const ScreenState&) const = default;
};

struct LoopMemory {
    struct Entry {
        std::string key;
        std::string label;
        std::vector<ScreenState> states;  // oldest first, at most maxStates
        std::int64_t strikes = 0;
        std::int64_t runs = 0;

        bool operator==(const Entry&) const = default;
    };

    static constexpr std::size_t maxEntries = 16;
    static constexpr std::size_t maxStates = 8;

    // Least recently touched first.
    std::vector<Entry> entries;

    [[nodiscard]] std::optional<Entry> entry(const std::string& key) const;
    bool refuses(const std::string& key, const ScreenState& from) const;
    std::optional<Entry> strike(const std::string& key);
    Entry record(const std::string& key, const std::string& label, const ScreenState& after);

    // Texts longer than this are quoted in part by a description.
    static constexpr std::size_t shownWhole = 40;

    // The key of one changing step: its verb and the words it was aimed at by sight, else its full
    // description on the look it was asked on; a text typed or set that is longer than a description
    // quotes adds its hash, so two long texts are never one key.
    [[nodiscard]] static std::string stepKey(const ToviCore::Action& action, const Sight::Names* seen,
                                             const ToviCore::Observation* look);
    // The key of a batch's entry: the keys of its changing steps, in order, joined by "|". The check before
    // a step and the record after the batch both take it.
    [[nodiscard]] static std::string batchKey(const std::vector<std::string>& stepKeys);

    [[nodiscard]] static std::string refusal(const Entry& entry, bool pictures);
    static std::string note(const Entry& entry, bool pictures);

    bool operator==(const LoopMemory&) const = default;
};

}  // namespace ToviAgent
