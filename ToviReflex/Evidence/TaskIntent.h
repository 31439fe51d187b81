#pragma once
// What the person's request grants and asks for: sending, deleting, pressing
// Return or Command-Delete, calling (whom, and whom not), force quitting, how
// many such acts and whether an ask named many. Rebuilt from the request text
// for every step; pure over the text.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviReflex/Evidence/WaiverLedger.h"

namespace ToviReflex {

struct TaskIntent {
    using Words = std::vector<std::string>;
    using WordSet = std::set<std::string, std::less<>>;

    // One line's answer for one act.
    enum class Tri { unlock, revoke, none };

    // The reading of one line.
    struct Line {
        Tri send = Tri::none;
        Tri delete_ = Tri::none;
        Tri returnKey = Tri::none;
        Tri call = Tri::none;
        Tri sendExplicit = Tri::none;
        std::int64_t explicitSendCount = 0;
        std::optional<Words> callee;
        bool calleeMine = false;
        bool calleeGroup = false;
        std::vector<Words> notCallees;
        std::optional<Words> laterCallee;
        std::int64_t callCount = 0;
        bool retry = false;
        Tri forceQuit = Tri::none;
        bool cmdDelete = false;
        std::vector<std::string> sendObjects;
        std::vector<std::string> deleteObjects;
        bool sendPlural = false;
        bool deletePlural = false;
        bool cmdDeletePlural = false;
        bool additive = false;
        bool correction = false;
        bool onlyTotals = false;

        Line() = default;
        explicit Line(std::string_view line);
        bool operator==(const Line&) const = default;
    };

    bool send = false;
    bool sendExplicit = false;
    std::int64_t explicitSendAsks = 0;
    bool delete_ = false;
    bool call = false;
    std::optional<Words> callee;
    bool calleeMine = false;
    bool calleeGroup = false;
    std::vector<Words> notCallees;
    bool forceQuit = false;
    bool returnKey = false;
    bool cmdDelete = false;
    std::string text;
    std::map<WaiverKind, std::int64_t> asks;
    std::set<WaiverKind> plural;
    std::map<WaiverKind, std::int64_t> epoch;

    TaskIntent() = default;
    // Reads the whole request; never fails.
    explicit TaskIntent(std::string_view text);

    // A copy with one kind's grant cleared.
    [[nodiscard]] TaskIntent without(WaiverKind kind) const;

    bool operator==(const TaskIntent&) const = default;

    // --- Clause readers (words are lower-case label words) --------------------

    struct Clause {
        Words words;
        bool afterAnd = false;  // joined by and, then or plus
        bool operator==(const Clause&) const = default;
    };
    [[nodiscard]] static std::vector<Clause> joinedClauses(std::string_view text);
    [[nodiscard]] static bool standingCondition(const Words& words);

    // The clause from its call word on, without leads, fillers and self-corrections.
    [[nodiscard]] static Words callCore(const Words& words);
    // The call is put off now ('later', 'wait', 'not now').
    [[nodiscard]] static bool isNotNow(const Words& core);
    // A negated call: the excluded callee's words (empty when it names nobody),
    // whether the negation was only of a kind of call ('no video call'), and
    // whether a word stands for a person named elsewhere ('don't call her');
    // none when the clause is no negated call.
    struct NegatedCall {
        Words excluded;
        bool kindOnly = false;
        bool standsFor = false;
        bool operator==(const NegatedCall&) const = default;
    };
    [[nodiscard]] static std::optional<NegatedCall> negatedCall(const Words& core);
    // Whether the clause asks for a call at all, and the words after the call word.
    [[nodiscard]] static std::optional<Words> callClause(const Words& core);
    // The call is for a later time ('at 5 pm', 'tomorrow').
    [[nodiscard]] static bool callDeferred(const Words& core);
    // A person picked on screen ('choose Jane in Messages'), as words, mine and group.
    struct Picked {
        Words words;
        bool mine = false;
        bool group = false;
        bool operator==(const Picked&) const = default;
    };
    [[nodiscard]] static std::optional<Picked> pickedPerson(const Words& core);

    // --- Word tables -----------------------------------------------------------

    static const WordSet& sendHeads();
    static const WordSet& deleteHeads();
    static const WordSet& nounMarkers();
    static const WordSet& benignObjects();
    static const WordSet& questionStarts();
    static const WordSet& firstPerson();
    static const WordSet& negators();
    static const WordSet& conditionStarts();
    static const WordSet& laterWords();
    static const WordSet& contentStarts();
    static const WordSet& retractions();
    static const std::vector<Words>& retryLines();
    static const WordSet& callThings();
    static const WordSet& callWords();
    static const WordSet& callHeads();
    static const WordSet& callNounMarkers();
    static const std::map<std::string, std::string, std::less<>>& gerunds();
    static const std::vector<Words>& leads();
    static const std::vector<Words>& callLeads();
};

}  // namespace ToviReflex
