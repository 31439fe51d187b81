#pragma once
// The reflex router: one short spoken or typed line answered at once with a
// control intent for the app, a ready list of actions with a short spoken
// text, or nothing (the line then goes to the model as a request).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviReflex/Routing/AppNames.h"
#include "ToviReflex/Routing/Words.h"

namespace ToviReflex {

enum class ControlIntent {
    stop,
    quitTovi,
    pauseListening,
    resumeListening,
    confirmYes,
    confirmNo,
    showWindow,
    hideWindow,
    newConversation,
    repeatLast,
    dismissMessage
};

enum class StopSignal { none, hold, stop };

struct ReflexContext {
    std::optional<ToviCore::AppInfo> frontApp;
    bool taskRunning = false;
    bool awaitingConfirmation = false;
    bool awaitingAnswer = false;

    bool frontIsBrowser() const;
    bool operator==(const ReflexContext&) const = default;
};

struct ReflexResult {
    struct Control {
        ControlIntent intent;
        bool operator==(const Control&) const = default;
    };
    struct Actions {
        std::vector<ToviCore::Action> actions;
        std::string spoken;
        bool operator==(const Actions&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<None, Control, Actions> value;

    static ReflexResult none() { return {None{}}; }
    static ReflexResult control(ControlIntent intent) { return {Control{intent}}; }
    static ReflexResult actions(std::vector<ToviCore::Action> actions, std::string spoken) {
        return {Actions{std::move(actions), std::move(spoken)}};
    }
    bool isNone() const { return std::holds_alternative<None>(value); }
    const Control* asControl() const { return std::get_if<Control>(&value); }
    const Actions* asActions() const { return std::get_if<Actions>(&value); }
    bool operator==(const ReflexResult&) const = default;
};

class IntentRouter {
public:
    // One quick command and when it may be used.
    struct Entry {
        enum class Kind { always, browser, frontApp, history };
        Kind kind = Kind::always;
        std::vector<ToviCore::Action> actions;
        std::string spoken;
        bool operator==(const Entry&) const = default;
    };

    struct ClauseState {
        bool browserFront = false;
        bool historyFront = false;
        bool hasFrontApp = false;
        bool openedSite = false;
        std::shared_ptr<const AppIndex> apps;
        std::unordered_map<std::string, std::string> origCase;
    };

    enum class Engine { google, youtube, amazon, wikipedia };
    enum class OpenVerb { open, switchTo, navigate };

    using Answer = std::pair<std::vector<ToviCore::Action>, std::string>;
    using Words = std::vector<std::string>;

    // `apps` must outlive the router; `assistantName` is the name the person set.
    IntentRouter(std::shared_ptr<const AppDirectory> apps, std::string assistantName);

    [[nodiscard]] ReflexResult route(std::string_view text, const ReflexContext& context) const;
    // The app a request only to open or switch to one names, as written,
    // when no app on this desktop is it and the words name no folder or
    // site either ("open safari" where there is no Safari); none otherwise.
    [[nodiscard]] std::optional<std::string> absentApp(std::string_view text) const;
    [[nodiscard]] std::optional<std::string> stripWakeWord(std::string_view text) const;
    [[nodiscard]] StopSignal stopSignal(std::string_view text, bool taskRunning) const {
        return stopSignal(text, taskRunning, assistantName_);
    }

    [[nodiscard]] std::optional<ControlIntent> controlIntent(std::span<const std::string> words,
                                                             const ReflexContext& context) const;
    [[nodiscard]] std::optional<ControlIntent> confirmation(std::span<const std::string> words) const;
    [[nodiscard]] std::optional<Answer> clause(std::span<const Token> tokens, ClauseState& state) const;
    [[nodiscard]] static std::vector<std::vector<Token>> splitCompound(std::span<const Token> tokens);
    [[nodiscard]] bool isName(std::span<const std::string> words) const;
    [[nodiscard]] bool isExactName(std::span<const std::string> words) const;

    // Phrase tables.
    [[nodiscard]] static std::unordered_map<std::string, Entry> buildTable();
    // The quick commands' and the control phrases' phrases as a person says them.
    [[nodiscard]] static std::vector<std::string> tablePhrases();
    [[nodiscard]] static std::unordered_map<std::string, ControlIntent> buildControls();
    [[nodiscard]] static std::unordered_set<std::string> variants(std::string_view name);
    [[nodiscard]] static std::string speak(const ToviCore::KeyCombo& combo);
    struct Folder {
        std::string path;
        std::string name;
        bool operator==(const Folder&) const = default;
    };
    [[nodiscard]] static std::optional<Folder> folder(std::span<const std::string> words, bool hadFolderWord);
    [[nodiscard]] static std::string percentEncode(std::string_view text);
    [[nodiscard]] static std::string engineURL(Engine engine, std::string_view query);

    // Stop signal.
    [[nodiscard]] static std::optional<std::vector<Token>> dropWakeWord(std::span<const Token> tokens,
                                                                        const std::unordered_set<std::string>& names);
    struct StopWords {
        std::vector<std::string> words;
        bool addressed = false;
    };
    [[nodiscard]] static StopWords stopWords(std::string_view text, const std::unordered_set<std::string>& names);
    [[nodiscard]] static StopSignal stopSignal(std::string_view text, bool taskRunning, std::string_view assistantName);
    [[nodiscard]] bool finalStop(std::string_view text, bool running) const;
    [[nodiscard]] bool answerStop(std::string_view text) const;

    // Clause parsers.
    // Where a typing clause names the app to type in: the app, and the
    // index of the place word before it ("type hello in Mousepad").
    struct AppPlace {
        std::string app;
        std::size_t at = 0;
    };
    [[nodiscard]] static std::optional<Answer> typeClause(std::span<const Token> tokens, ClauseState& state);
    [[nodiscard]] static std::optional<AppPlace> namedAppPlace(std::span<const std::string> words,
                                                               const ClauseState& state);
    // Two spoken texts of one line: "Opening Safari, then pressing Return".
    [[nodiscard]] static std::string thenSpoken(const std::string& first, std::string next);
    [[nodiscard]] std::optional<Answer> searchClause(std::span<const Token> tokens, ClauseState& state) const;
    [[nodiscard]] static bool hasSecondInstruction(std::span<const std::string> words);
    [[nodiscard]] static std::optional<Answer> keyClause(std::span<const std::string> words);
    [[nodiscard]] static std::optional<Answer> volumeClause(std::span<const std::string> words);
    [[nodiscard]] static std::optional<Answer> scrollTimesClause(std::span<const std::string> words);
    [[nodiscard]] std::optional<Answer> appClause(std::span<const std::string> words, ClauseState& state) const;
    [[nodiscard]] static Answer openApp(const std::string& name, OpenVerb verb, ClauseState& state);
    [[nodiscard]] std::optional<std::string> installedQuitName(std::span<const std::string> words,
                                                               const ClauseState& state) const;
    [[nodiscard]] static std::optional<std::pair<std::string, std::string>> siteOrURL(
        std::span<const std::string> words, bool strictFiles, const ClauseState& state);

    const std::unordered_set<std::string>& nameVariants() const { return nameVariants_; }
    // The phrases acted on at once when said alone: the stops, yes and no,
    // the control phrases and the quick commands, sorted, each once.
    [[nodiscard]] std::vector<std::string> commandPhrases() const;

private:
    std::shared_ptr<const AppDirectory> apps_;
    std::string assistantName_;
    std::unordered_set<std::string> nameVariants_;
    std::unordered_set<std::string> exactNames_;
    std::shared_ptr<const std::unordered_map<std::string, Entry>> table_;
    std::shared_ptr<const std::unordered_map<std::string, ControlIntent>> controls_;
    std::shared_ptr<AppIndexCache> appCache_;
};

// The intent's case name ("confirmYes").
[[nodiscard]] std::string_view rawValue(ControlIntent intent);
std::string rawValue(IntentRouter::Engine engine);
std::optional<IntentRouter::Engine> engineFromRaw(std::string_view text);

}  // namespace ToviReflex
