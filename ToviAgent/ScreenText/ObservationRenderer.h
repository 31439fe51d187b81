#pragma once
// The screen as text for the model: element lines, the moment lines
// (focus, pointer, windows, Dock) and change listings between two looks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::ObservationRenderer {

inline constexpr double diffThreshold = 0.7;
inline constexpr std::size_t maxWindows = 20;
inline constexpr std::size_t maxDock = 30;
inline constexpr std::int64_t sparseContent = 6;
inline constexpr double seenJitter = 2.0;
inline constexpr int maxChangesInARow = 12;
inline constexpr std::array<std::string_view, 4> windowButtons{"close button", "minimize button", "full screen button",
                                                               "zoom button"};
inline constexpr std::string_view seenHeading = "Seen in the picture:";

// One line of screen text: breaks become ⏎, double quotes apostrophes, cut
// at n characters with …, screen markers and the guidance phrase neutralised.
[[nodiscard]] std::string clip(std::string_view text, std::size_t n);

[[nodiscard]] std::string line(const ToviCore::UIElementInfo& element, bool tail, bool sized);
std::string seenLine(const ToviCore::UIElementInfo& element);
[[nodiscard]] std::string optionLine(const ToviCore::UIElementInfo& element);
void appendAppLine(std::string& out, const ToviCore::Observation& observation);

[[nodiscard]] std::vector<const ToviCore::UIElementInfo*> listedElements(const ToviCore::Observation& observation);
std::int64_t contentCount(const ToviCore::Observation& observation);

[[nodiscard]] std::string noticeLine(const ToviCore::Observation& observation);
std::string seenSection(const ToviCore::Observation& observation);

[[nodiscard]] std::string full(const ToviCore::Observation& observation);
std::string compact(const ToviCore::Observation& observation);
// None when the two looks are not the same window or too much changed.
[[nodiscard]] std::optional<std::string> diff(const ToviCore::Observation& current,
                                              const ToviCore::Observation& previous, bool sized);

[[nodiscard]] std::string moment(const ToviCore::Observation& observation, bool windows, bool dock);
std::string windowsLine(const std::vector<ToviCore::ScreenWindow>& windows);
[[nodiscard]] std::string dockLine(const std::vector<std::string>& dock);
std::string windowsKey(const std::vector<ToviCore::ScreenWindow>& windows);

// Mixes values into one 64-bit hash; equal inputs give equal hashes for one seed.
struct Hasher {
    std::uint64_t state;
    explicit Hasher(std::uint64_t seed = 0) : state(seed ^ 0x9E3779B97F4A7C15ull) {}
    void mix(std::uint64_t v) {
        state ^= v + 0x9E3779B97F4A7C15ull + (state << 6) + (state >> 2);
        state *= 0xff51afd7ed558ccdull;
        state ^= state >> 33;
    }
    void add(std::string_view s) {
        mix(s.size());
        mix(std::hash<std::string_view>{}(s));
    }
    void add(bool b) { mix(b ? 1 : 2); }
    void add(std::int64_t v) { mix(static_cast<std::uint64_t>(v)); }
    void add(double d) {
        if (d == 0) d = 0;  // negative zero counts as zero
        mix(std::hash<double>{}(d));
    }
};

// Equal for looks whose shown structure is equal; seeded per process.
std::uint64_t fingerprint(const ToviCore::Observation& observation, bool picture);

[[nodiscard]] std::string render(const ToviCore::Observation& observation, const ToviCore::Observation* previous,
                                 bool compact, bool windows, bool dock);
[[nodiscard]] bool isChanges(std::string_view text);

}  // namespace ToviAgent::ObservationRenderer
