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
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex {

struct TaskIntent {
    using Words = std::vector<std::string>;
    using WordSet = ToviReflex::WordSet;

    // What one line does to one act's grant: gives it, takes it back, or
    // leaves it as the lines before left it.
    enum class GrantChange { unlock, revoke, none };

    // The reading of one line of the request.
    struct Line {
        // Sending (a send word, "tell", "let … know", pressing Send), or its refusal.
        GrantChange send = GrantChange::none;
        // Deleting ("delete", "move to the Trash", "get rid of"), or its refusal.
        GrantChange delete_ = GrantChange::none;
        // Pressing Return ("press enter"), or its refusal ("don't press return").
        GrantChange returnKey = GrantChange::none;
        // Calling someone, or its refusal ("don't call", a call put off to later).
        GrantChange call = GrantChange::none;
        // Sending asked with a send word itself (not "tell", "say" or "let").
        GrantChange sendExplicit = GrantChange::none;
        // How many clauses of the line ask for such a send.
        std::int64_t explicitSendCount = 0;
        // Whom to call, as label words (none when the call names nobody).
        std::optional<Words> callee;
        // The callee was named as the person's own ("my mom").
        bool calleeMine = false;
        // The callee is a group rather than a person.
        bool calleeGroup = false;
        // People the line says not to call, in order, each once.
        std::vector<Words> notCallees;
        // Whom to call later ("call Jane tomorrow"), which is no call now.
        std::optional<Words> laterCallee;
        // How many distinct people the line asks to call; at least 1 when it asks for a call.
        std::int64_t callCount = 0;
        // The line only asks to try again ("try again", "retry").
        bool retry = false;
        // Force quitting ("kill", "force quit"), or its refusal.
        GrantChange forceQuit = GrantChange::none;
        // Pressing Command-Delete ("press command delete").
        bool cmdDelete = false;
        // The objects of the sends and deletes, one key per ask (see OneActPerAsk::objectKey).
        std::vector<std::string> sendObjects;
        std::vector<std::string> deleteObjects;
        // A send, delete or Command-Delete is asked for several or all items.
        bool sendPlural = false;
        bool deletePlural = false;
        bool cmdDeletePlural = false;
        // The line adds to what earlier lines asked ("also", "as well").
        bool additive = false;
        // The line corrects what earlier lines asked ("no, …", "I meant …").
        bool correction = false;
        // Besides agreeing words, the line only names totals ("all of them").
        bool onlyTotals = false;

        Line() = default;
        // Reads one line of the request; never fails.
        explicit Line(std::string_view line);
        bool operator==(const Line&) const = default;
    };

    // The request grants sending.
    bool send = false;
    // The sending was asked with a send word itself (not "tell", "say" or "let").
    bool sendExplicit = false;
    // How many such sends the request asks for (0 unless sendExplicit).
    std::int64_t explicitSendAsks = 0;
    // The request grants deleting.
    bool delete_ = false;
    // The request grants a call.
    bool call = false;
    // Whom to call, as label words; none when the request names nobody.
    std::optional<Words> callee;
    // The callee was named as the person's own ("my mom").
    bool calleeMine = false;
    // The callee is a group rather than a person.
    bool calleeGroup = false;
    // People the request says not to call, since the callee last changed.
    std::vector<Words> notCallees;
    // The request grants force quitting.
    bool forceQuit = false;
    // The request grants pressing Return.
    bool returnKey = false;
    // The request grants pressing Command-Delete.
    bool cmdDelete = false;
    // The request as given.
    std::string text;
    // How many acts of each granted kind the request asks for (at least 1).
    std::map<WaiverKind, std::int64_t> asks;
    // The kinds asked for several or all items, which are not counted one by one.
    std::set<WaiverKind> plural;
    // Per granted kind, how many times it was granted anew after being taken
    // back; the waiver ledger starts a new count when it changes.
    std::map<WaiverKind, std::int64_t> epoch;

    TaskIntent() = default;
    // Reads the whole request; never fails.
    explicit TaskIntent(std::string_view text);

    // A copy with one kind's grant cleared.
    [[nodiscard]] TaskIntent without(WaiverKind kind) const;

    bool operator==(const TaskIntent&) const = default;

    // --- Clause readers (words are lower-case label words) --------------------

    // One clause: the words between punctuation and connectors ("and", "but", …).
    struct Clause {
        Words words;
        bool afterAnd = false;  // joined by and, then or plus
        bool operator==(const Clause&) const = default;
    };
    // The clauses of the text, in order; "while you're at it", a dash and an ellipsis count as a comma.
    [[nodiscard]] static std::vector<Clause> joinedClauses(std::string_view text);
    // The words after each closing quote of the (lower-case) text, up to the
    // end of their clause: what follows a quoted message is the person's own.
    [[nodiscard]] static std::vector<Words> afterQuotes(std::string_view text);
    // The clause sets a standing condition ("from now on", "every time you …").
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

    // Words that open a send or a delete ("send", "reply"; "delete", "trash").
    static const WordSet& sendHeads();
    static const WordSet& deleteHeads();
    // Words after a send or delete word that make it a noun ("send button", "delete history").
    static const WordSet& nounMarkers();
    // Objects whose removal deletes no data ("remove the filter").
    static const WordSet& benignObjects();
    static const WordSet& questionStarts();
    // Words that open a clause about the person rather than a step ("i", "we'll").
    static const WordSet& firstPerson();
    static const WordSet& negators();
    static const WordSet& conditionStarts();
    // Words that put an act off ("later", "tomorrow", "after").
    static const WordSet& laterWords();
    // Words that start what a message says ("that", "saying"), ending the search for a time.
    static const WordSet& contentStarts();
    // Whole lines that take back the request ("never mind", "cancel that").
    static const WordSet& retractions();
    static const std::vector<Words>& retryLines();
    // Words after a call word that make it a thing, not an ask ("call history").
    static const WordSet& callThings();
    // Words that name a call, and those that ask for one when they open a clause.
    static const WordSet& callWords();
    static const WordSet& callHeads();
    static const WordSet& callNounMarkers();
    // Call gerunds and their verbs ("calling" → "call").
    static const std::map<std::string, std::string, std::less<>>& gerunds();
    // Phrases that open a clause before its verb ("don't forget to", "make sure you"), and the
    // same with the call readers' extra ones.
    static const std::vector<Words>& leads();
    static const std::vector<Words>& callLeads();
};

}  // namespace ToviReflex
