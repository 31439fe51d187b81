#pragma once
// The closed choices the settings screens offer, each with the word it is
// stored as. Building a case from its word is exact and case-sensitive.
#include <optional>
#include <string_view>

namespace ToviUI {

enum class UIListenMode { off, continuous, wakeWord };
enum class UIAutonomy { guide, review, careful, balanced, autonomous };
enum class UITakeover { stop, ignore };
enum class UIInputStyle { reliable, background };
enum class UIProvider { selfHosted, chatGPTPlan, openAI, anthropic, gemini, openRouter, demo };
enum class UIServerHost { aws, runpod };
enum class UIServerRepeat { once, weekdays, everyDay };

[[nodiscard]] std::string_view rawValue(UIListenMode value);
[[nodiscard]] std::string_view rawValue(UIAutonomy value);
[[nodiscard]] std::string_view rawValue(UITakeover value);
[[nodiscard]] std::string_view rawValue(UIInputStyle value);
[[nodiscard]] std::string_view rawValue(UIProvider value);
[[nodiscard]] std::string_view rawValue(UIServerHost value);
[[nodiscard]] std::string_view rawValue(UIServerRepeat value);

template <class E>
[[nodiscard]] std::optional<E> fromRaw(std::string_view text);
template <>
std::optional<UIListenMode> fromRaw<UIListenMode>(std::string_view text);
template <>
std::optional<UIAutonomy> fromRaw<UIAutonomy>(std::string_view text);
template <>
std::optional<UITakeover> fromRaw<UITakeover>(std::string_view text);
template <>
std::optional<UIInputStyle> fromRaw<UIInputStyle>(std::string_view text);
template <>
std::optional<UIProvider> fromRaw<UIProvider>(std::string_view text);
template <>
std::optional<UIServerHost> fromRaw<UIServerHost>(std::string_view text);
template <>
std::optional<UIServerRepeat> fromRaw<UIServerRepeat>(std::string_view text);

// "AWS", "Runpod".
[[nodiscard]] std::string_view displayTitle(UIServerHost value);

}  // namespace ToviUI
