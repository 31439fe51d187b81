#pragma once
// One task's memory of what the model already tried: each attempt keyed by
// what it aimed at and where, how often it was tried, how it ended the last
// time and how often it failed in a row; the note about repeats it renders
// for the model, and what the engine carries on at the end of the task.
// A plain value, touched only through TaskContext::tried.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

struct TriedLedger {
    static constexpr std::size_t maxEntries = 48;
    static constexpr std::size_t maxWorked = 48;
    static constexpr std::int64_t staleReplies = 30;   // a try this much older starts afresh
    static constexpr std::int64_t repeatReplies = 10;  // the same note is not shown again sooner
    static constexpr std::size_t noteLines = 6;
    static constexpr std::size_t noteChars = 700;
    static constexpr std::int64_t textChars = 120;

    enum class FailHow { ran, refused, gate, declined, notReady };

    struct Failed {
        std::string message;
        FailHow how = FailHow::ran;
        bool operator==(const Failed&) const = default;
    };
    struct Bounced {
        std::optional<std::string> title;
        bool operator==(const Bounced&) const = default;
    };
    struct NoChange {
        bool operator==(const NoChange&) const = default;
    };
    struct Ok {
        bool operator==(const Ok&) const = default;
    };
    using Outcome = std::variant<Failed, Bounced, NoChange, Ok>;

    struct Attempt {
        std::string key;
        std::string label;  // short text of the action for the model
        std::string kept;   // the action as lessons word it
        std::optional<std::string> scope;
        std::optional<std::string> app;
        bool screenOnly = false;
        bool keepable = false;
        bool navigation = false;
        bool shortcut = false;
        bool operator==(const Attempt&) const = default;
    };

    struct Entry {
        std::string id;  // scope (or empty), "#", key
        Attempt attempt;
        std::int64_t tries = 0;
        std::int64_t bad = 0;      // failures of the same kind in a row
        std::int64_t bounces = 0;  // times it led away and straight back
        bool blankEachTime = false;
        Outcome last = Ok{};
        std::int64_t lastReply = 0;
        bool operator==(const Entry&) const = default;
    };

    struct Place {
        std::string bundle;
        std::string title;
        std::string host;
        std::string path;
        bool hasURL = false;
        bool blank = false;
        bool operator==(const Place&) const = default;
    };

    struct Worked {
        std::int64_t reply = 0;
        std::string id;
        std::string kept;
        bool keepable = false;
        bool operator==(const Worked&) const = default;
    };

    struct Away {
        std::string id;
        Place from;
        Place to;
        std::optional<std::string> title;
        bool operator==(const Away&) const = default;
    };

    struct Resolved {
        std::string id;
        std::string key;
        std::optional<std::string> scope;
        bool operator==(const Resolved&) const = default;
    };

    struct LessonText {
        std::string scope;
        std::string key;
        std::string text;
        bool operator==(const LessonText&) const = default;
    };

    struct Scope {
        std::string scope;
        std::string app;
        bool operator==(const Scope&) const = default;
    };

    struct Address {
        std::string scheme;
        std::string host;
        std::string path;
        bool operator==(const Address&) const = default;
    };

    std::vector<Entry> entries;  // oldest update first
    std::set<std::string> shownSignature;
    std::optional<std::int64_t> shownAt;
    std::vector<Worked> worked;
    std::optional<Away> away;
    std::optional<Place> lastLeft;

    // --- Folding in ------------------------------------------------------------
    void update(const Attempt& attempt, std::int64_t reply, const Outcome& outcome);
    // These attempts, taken together, worked at the end of the reply.
    void workedAtEnd(const std::vector<Attempt>& attempts, std::int64_t reply);
    // Where one batch left the screen: bounces back from a place the last
    // batch led to are counted on the attempt that led there.
    void batch(const std::vector<Attempt>& attempts, const std::optional<Place>& from, const std::optional<Place>& to,
               bool changed, const std::string& titleAfter, std::int64_t reply);
    // The note about repeated attempts, or none.
    [[nodiscard]] std::optional<std::string> block(std::int64_t reply);

    // --- Queries ---------------------------------------------------------------
    [[nodiscard]] std::vector<Entry> unresolved() const;
    [[nodiscard]] std::vector<Resolved> resolved() const;
    [[nodiscard]] std::vector<LessonText> lessons(bool done) const;

    // --- Pure helpers ----------------------------------------------------------
    [[nodiscard]] static Attempt attempt(const ToviCore::Action& action, const ToviCore::Observation* obs,
                                         const Sight::Names* names = nullptr);
    [[nodiscard]] static std::string key(const ToviCore::Action& action, const ToviCore::Observation* obs,
                                         const Sight::Names* names = nullptr);
    // The id of an attempt's entry: its scope (or empty), "#", its key.
    [[nodiscard]] static std::string id(const Attempt& attempt);
    [[nodiscard]] static std::optional<Scope> scope(const ToviCore::Observation* obs);
    [[nodiscard]] static std::optional<Place> place(const ToviCore::Observation* obs);
    [[nodiscard]] static std::optional<Address> address(std::string_view text);
    [[nodiscard]] static std::string bare(std::string_view label);
    [[nodiscard]] static Attempt joined(const std::vector<Attempt>& attempts);
    [[nodiscard]] static bool notReady(std::string_view message);
    [[nodiscard]] static bool offScreenKey(std::string_view combo);
    [[nodiscard]] static bool clipboardOrSave(std::string_view combo);
    [[nodiscard]] static std::vector<std::string> comboParts(std::string_view combo);
    [[nodiscard]] static bool screenOnly(const ToviCore::Action& action);
    [[nodiscard]] static bool keepable(const ToviCore::Action& action, const ToviCore::Observation* obs);
    [[nodiscard]] static bool shortcut(const ToviCore::Action& action);
    [[nodiscard]] static std::string hash(std::string_view text);
    [[nodiscard]] static std::string snap(ToviCore::Point point);
    // "tovi's record" in any case and with either apostrophe, so that the note never quotes itself.
    [[nodiscard]] static std::string withoutRecordText(std::string_view text);
    [[nodiscard]] static std::string render(const std::vector<Entry>& recent);
    [[nodiscard]] static std::string line(const Entry& entry);
    [[nodiscard]] static std::string lastTimes(std::int64_t count);
    // Whether the entry, tried recently, calls for the note.
    [[nodiscard]] static bool callsForNote(const Entry& entry);

    bool operator==(const TriedLedger&) const = default;
};

}  // namespace ToviAgent
