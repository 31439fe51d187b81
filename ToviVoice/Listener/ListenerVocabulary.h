#pragma once
// What the listener reports and tells: its state, the timing facts of a
// final transcript, and the microphone permission as the voice code sees it.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ToviVoice {

// What the listener is doing. Two states are equal when their cases are
// and, with a payload, their payloads are.
struct ListenerState {
    struct DownloadingModel {
        double progress = 0;
        bool operator==(const DownloadingModel&) const = default;
    };
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    struct Listening {
        bool operator==(const Listening&) const = default;
    };
    struct Hearing {
        bool operator==(const Hearing&) const = default;
    };
    std::variant<DownloadingModel, Unavailable, Off, Starting, Listening, Hearing> value = Off{};
    bool operator==(const ListenerState&) const = default;

    static ListenerState off() { return {Off{}}; }
    static ListenerState unavailable(std::string reason) { return {Unavailable{std::move(reason)}}; }
    static ListenerState downloadingModel(double progress) { return {DownloadingModel{progress}}; }
    static ListenerState starting() { return {Starting{}}; }
    static ListenerState listening() { return {Listening{}}; }
    static ListenerState hearing() { return {Hearing{}}; }
    template <class Case>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<Case>(value);
    }
};

// Timing facts delivered with every final transcript.
struct UtteranceInfo {
    double duration = 0;  // seconds, end minus start, never negative
    double speechEndToFinalMS = 0;
    std::optional<double> firstPartialMS;
    double endSilenceMS = 0;
    bool pushToTalk = false;
    double lastVoiceToFinalMS = 0;
    std::optional<double> speechOnsetUptime;  // seconds of uptime at speech onset
    bool operator==(const UtteranceInfo&) const = default;
};

// What the listener reports through its one event callback.
struct VoiceEvent {
    struct State {
        ListenerState state;
        bool operator==(const State&) const = default;
    };
    struct Level {
        float level = 0;  // 0 (−50 dBFS and below) … 1 (full scale)
        bool operator==(const Level&) const = default;
    };
    // A transcript comes with its tidied form (TranscriptTidy, for the
    // listener's locale) when that differs from it; none: it needs none.
    struct Partial {
        std::string text;
        std::optional<std::string> tidied;
        bool operator==(const Partial&) const = default;
    };
    struct Final {
        std::string text;  // never empty
        UtteranceInfo info;
        std::optional<std::string> tidied;
        bool operator==(const Final&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    // Speech ended that the recogniser gave no words for it trusted.
    struct Unheard {
        UtteranceInfo info;
        bool operator==(const Unheard&) const = default;
    };
    std::variant<State, Level, Partial, Final, Error, Unheard> value;
    bool operator==(const VoiceEvent&) const = default;
};

enum class MicrophonePermission { granted, denied, notDetermined };
[[nodiscard]] std::string_view rawValue(MicrophonePermission permission);
// Exact matching: any other text, letter case included, is none.
[[nodiscard]] std::optional<MicrophonePermission> microphonePermissionFromRaw(std::string_view raw);

}  // namespace ToviVoice
