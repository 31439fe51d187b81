#pragma once
// The closed choices the window shows and the settings screens offer, each
// with the word it is stored as (its case name). Building a case from its
// word is exact and case-sensitive.
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace ToviUI {

// The agent's phase as the window shows it.
enum class UIPhase { idle, observing, thinking, acting, settling, waitingForUser };
enum class UIListenMode { off, continuous, wakeWord };
enum class UITaskState { running, done, stopped, failed, asked };
enum class UIMessageKind { reply, failure, progress, notice };
enum class UIPermissionKind { accessibility, screenRecording, microphone };
enum class UIPermissionState { granted, denied, notDetermined };
enum class UIAutonomy { guide, review, careful, balanced, autonomous };
enum class UITakeover { stop, ignore };
enum class UIInputStyle { reliable, background };
enum class UIProvider { selfHosted, chatGPTPlan, openAI, anthropic, gemini, openRouter, demo };
enum class UIServerHost { aws, runpod };
enum class UIServerRepeat { once, weekdays, everyDay };
enum class SettingsPane { model, voice, shortcuts, safety, privacy, advanced, permissions };

// The presence orb's mood; no stored word.
enum class PresenceMood { idle, listening, hearing, thinking, acting, waiting, unavailable };

[[nodiscard]] std::string_view rawValue(UIPhase value);
[[nodiscard]] std::string_view rawValue(UIListenMode value);
[[nodiscard]] std::string_view rawValue(UITaskState value);
[[nodiscard]] std::string_view rawValue(UIMessageKind value);
[[nodiscard]] std::string_view rawValue(UIPermissionKind value);
[[nodiscard]] std::string_view rawValue(UIPermissionState value);
[[nodiscard]] std::string_view rawValue(UIAutonomy value);
[[nodiscard]] std::string_view rawValue(UITakeover value);
[[nodiscard]] std::string_view rawValue(UIInputStyle value);
[[nodiscard]] std::string_view rawValue(UIProvider value);
[[nodiscard]] std::string_view rawValue(UIServerHost value);
[[nodiscard]] std::string_view rawValue(UIServerRepeat value);
[[nodiscard]] std::string_view rawValue(SettingsPane value);

template <class E>
[[nodiscard]] std::optional<E> fromRaw(std::string_view text);
// Every case in declaration order.
template <class E>
[[nodiscard]] std::span<const E> allCases();

#define TOVI_UI_CHOICE(E)                               \
    template <>                                         \
    std::optional<E> fromRaw<E>(std::string_view text); \
    template <>                                         \
    std::span<const E> allCases<E>();
TOVI_UI_CHOICE(UIPhase)
TOVI_UI_CHOICE(UIListenMode)
TOVI_UI_CHOICE(UITaskState)
TOVI_UI_CHOICE(UIMessageKind)
TOVI_UI_CHOICE(UIPermissionKind)
TOVI_UI_CHOICE(UIPermissionState)
TOVI_UI_CHOICE(UIAutonomy)
TOVI_UI_CHOICE(UITakeover)
TOVI_UI_CHOICE(UIInputStyle)
TOVI_UI_CHOICE(UIProvider)
TOVI_UI_CHOICE(UIServerHost)
TOVI_UI_CHOICE(UIServerRepeat)
TOVI_UI_CHOICE(SettingsPane)
#undef TOVI_UI_CHOICE

// Whether the provider needs an API key: OpenAI, Anthropic, Gemini, OpenRouter.
[[nodiscard]] bool needsKey(UIProvider value);
// Whether the provider offers a speed tier: the ChatGPT plan and OpenAI.
[[nodiscard]] bool hasTier(UIProvider value);

// "AWS", "Runpod".
[[nodiscard]] std::string_view displayTitle(UIServerHost value);
// The estimated cost in US dollars per hour while the server is on (low, high).
[[nodiscard]] std::pair<double, double> hourlyCost(UIServerHost value);

}  // namespace ToviUI
