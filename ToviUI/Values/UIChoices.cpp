/*
 * Maps each choice to its stored word and back through one constant table per enumeration. A macro
 * then stamps out rawValue, fromRaw and allCases for each table, so all three answer from the same
 * data. The position of a word is the numeric value of its case, which ties the order of every
 * table to the enum declaration in the header. Reordering one without the other changes what
 * stored words mean.
 */
#include "ToviUI/Values/UIChoices.h"

#include <array>
#include <cstddef>

namespace ToviUI {

namespace {

// The words of an enumeration, indexed by its cases in declaration order.
template <class E, std::size_t N>
struct Words {
    std::array<std::string_view, N> words;
    // Filled by this initializer, since the tables below supply just the words.
    std::array<E, N> cases = allOf();

    // Casting 0 to N-1 gives the cases because the enumerations number theirs from 0 without gaps.
    // N is written by hand in each table and must grow with its enumeration.
    static constexpr std::array<E, N> allOf() {
        std::array<E, N> all{};
        for (std::size_t i = 0; i < N; ++i) all[i] = static_cast<E>(i);
        return all;
    }
    // A value past the end of the table makes at() throw std::out_of_range. UITaskState::failed is
    // 3 and so gives the fourth word, "failed".
    [[nodiscard]] std::string_view of(E value) const { return words.at(static_cast<std::size_t>(value)); }
    // Gives nothing for a word not in the table, so callers must handle an unknown stored value.
    [[nodiscard]] std::optional<E> find(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (words[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }
};

// These have static storage and hold views of string literals, so the words and spans handed out
// stay valid for the whole run.
constexpr Words<UIPhase, 6> phases{{"idle", "observing", "thinking", "acting", "settling", "waitingForUser"}};
constexpr Words<UIListenMode, 3> listenModes{{"off", "continuous", "wakeWord"}};
constexpr Words<UITaskState, 5> taskStates{{"running", "done", "stopped", "failed", "asked"}};
constexpr Words<UIMessageKind, 4> messageKinds{{"reply", "failure", "progress", "notice"}};
constexpr Words<UIPermissionKind, 3> permissionKinds{{"accessibility", "screenRecording", "microphone"}};
constexpr Words<UIPermissionState, 3> permissionStates{{"granted", "denied", "notDetermined"}};
constexpr Words<UIAutonomy, 5> autonomies{{"guide", "review", "careful", "balanced", "autonomous"}};
constexpr Words<UITakeover, 2> takeovers{{"stop", "ignore"}};
constexpr Words<UIInputStyle, 2> inputStyles{{"reliable", "background"}};
constexpr Words<UIProvider, 7> providers{
    {"selfHosted", "chatGPTPlan", "openAI", "anthropic", "gemini", "openRouter", "demo"}};
constexpr Words<UIServerHost, 2> serverHosts{{"aws", "runpod"}};
constexpr Words<UIServerRepeat, 3> serverRepeats{{"once", "weekdays", "everyDay"}};
constexpr Words<SettingsPane, 7> settingsPanes{
    {"model", "voice", "shortcuts", "safety", "privacy", "advanced", "permissions"}};

}  // namespace

// The explicit specializations defined here are declared in the header, so that other sources use
// them instead of the undefined primary templates.
#define TOVI_UI_CHOICE(E, table)                                   \
    std::string_view rawValue(E value) { return table.of(value); } \
    template <>                                                    \
    std::optional<E> fromRaw<E>(std::string_view text) {           \
        return table.find(text);                                   \
    }                                                              \
    template <>                                                    \
    std::span<const E> allCases<E>() {                             \
        return table.cases;                                        \
    }
TOVI_UI_CHOICE(UIPhase, phases)
TOVI_UI_CHOICE(UIListenMode, listenModes)
TOVI_UI_CHOICE(UITaskState, taskStates)
TOVI_UI_CHOICE(UIMessageKind, messageKinds)
TOVI_UI_CHOICE(UIPermissionKind, permissionKinds)
TOVI_UI_CHOICE(UIPermissionState, permissionStates)
TOVI_UI_CHOICE(UIAutonomy, autonomies)
TOVI_UI_CHOICE(UITakeover, takeovers)
TOVI_UI_CHOICE(UIInputStyle, inputStyles)
TOVI_UI_CHOICE(UIProvider, providers)
TOVI_UI_CHOICE(UIServerHost, serverHosts)
TOVI_UI_CHOICE(UIServerRepeat, serverRepeats)
TOVI_UI_CHOICE(SettingsPane, settingsPanes)
#undef TOVI_UI_CHOICE

bool needsKey(UIProvider value) {
    // A provider added to the enumeration counts as needing no key until it is listed here.
    return value == UIProvider::openAI || value == UIProvider::anthropic || value == UIProvider::gemini ||
           value == UIProvider::openRouter;
}

bool hasTier(UIProvider value) { return value == UIProvider::chatGPTPlan || value == UIProvider::openAI; }

// Every host other than runpod reads as AWS, here and in hourlyCost, so a new host needs its own
// branch in both.
std::string_view displayTitle(UIServerHost value) { return value == UIServerHost::runpod ? "Runpod" : "AWS"; }

// Runpod has a single price, so low equals high; AWS spans 3.36 to 4.0.
std::pair<double, double> hourlyCost(UIServerHost value) {
    return value == UIServerHost::runpod ? std::pair{2.69, 2.69} : std::pair{3.36, 4.0};
}

}  // namespace ToviUI
