#pragma once
// Calls: the callee a request names, whom a call control on the screen would
// reach, and whether the two agree. Pure over the words and the look.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Text/Regex.h"

namespace ToviReflex::Calls {

using Words = std::vector<std::string>;
using WordSet = std::set<std::string, std::less<>>;
using Observation = ToviCore::Observation;
using Element = ToviCore::UIElementInfo;

// --- The callee of a request ---------------------------------------------------

struct Named {
    Words words;         // empty: nobody who could be called
    bool mine = false;   // "my" or "our" was said
    bool group = false;  // a group conversation (container words removed)
    Words excluded;      // the person after "not"
    bool operator==(const Named&) const = default;
};

// The relation group holding the word ("mum" → mom, mum, mother, …), or null.
[[nodiscard]] const WordSet* relation(std::string_view word);
// 'mother in law' → 'mother-in-law'.
[[nodiscard]] Words joinInLaw(const Words& words);
// The excluded callee from the words after "not".
[[nodiscard]] Words exclusion(const Words& words);
// The callee from the words after a call verb.
[[nodiscard]] Named name(const Words& after);

const std::vector<WordSet>& relations();
const WordSet& fillers();
const WordSet& nameLeads();
const WordSet& nameEnds();
const WordSet& descriptors();
const WordSet& devices();
const WordSet& nobody();
const WordSet& standIns();
const WordSet& groupWords();
const WordSet& containerWords();

// --- What the screen shows ------------------------------------------------------

// The kind of app a call would be placed in.
enum class Context { none, other, chat, messages, callApp };

// One person or group a call control would reach.
struct Shown {
    enum class Source { controlRow, selectedRow, toField, title, header, number };
    std::string name;
    Source source = Source::header;
    std::optional<std::string> described;
    bool channel = false;
    bool sideButton = false;
    bool operator==(const Shown&) const = default;
};

struct Header {
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    bool operator==(const Header&) const = default;
};

[[nodiscard]] Context context(const Observation* observation);
// "call" alone or with a name (at most four words, no call noun after it).
[[nodiscard]] bool isCallWord(const Words& words);
[[nodiscard]] bool isCallLabel(const Words& words, const std::optional<std::string>& role, Context context,
                               bool inCall);
[[nodiscard]] bool inCall(const Observation* observation);
[[nodiscard]] std::vector<Shown> recipients(const Observation* observation, const Element* control, bool numeric);
[[nodiscard]] std::optional<std::string> rowName(const Element& row, const Observation& observation);
[[nodiscard]] bool isSearchHit(const Element& element);
[[nodiscard]] bool isSelected(const Element& element);
[[nodiscard]] bool isJunk(std::string_view text);
[[nodiscard]] bool isAppName(std::string_view text, const std::optional<ToviCore::AppInfo>& app);
[[nodiscard]] std::optional<std::string> titleName(const Observation& observation);
[[nodiscard]] bool describesGroup(std::string_view label);
[[nodiscard]] std::optional<std::string> cardName(std::string_view text, const std::optional<std::string>& title);
[[nodiscard]] Header header(const Observation& observation);
// The number characters of the text, in order.
[[nodiscard]] std::string digits(std::string_view text);

const WordSet& callAppIDs();
const WordSet& messagesIDs();
const WordSet& callNouns();
const WordSet& menuOpeners();
const WordSet& inCallControls();
const WordSet& rowRoles();
const WordSet& listRoles();
const WordSet& countries();
const WordSet& usStates();
const WordSet& junk();
const WordSet& calendarWords();
const WordSet& chatAppNames();
const std::vector<Words>& statusPhrases();
const WordSet& rowStatusWords();
const ToviPlatform::Regex& countOfPeople();

// --- Matching shown names with the callee ------------------------------------

[[nodiscard]] Words shownWords(std::string_view text);
[[nodiscard]] std::optional<std::string> numeric(const Words& words);
[[nodiscard]] bool sameNumber(std::string_view a, std::string_view b);
[[nodiscard]] std::string clipLabel(std::string_view text);
[[nodiscard]] bool looksLikeGroup(std::string_view text);
[[nodiscard]] bool looksLikeName(std::string_view text);
[[nodiscard]] bool names(const Words& shownWords, const Words& wanted);
[[nodiscard]] bool startsWithCallee(const Words& shownWords, const Words& wanted);
[[nodiscard]] bool confirms(std::string_view shown, const Words& wanted);
[[nodiscard]] bool isExcluded(const Shown& entry, const std::vector<Words>& excluded);
[[nodiscard]] bool matches(std::string_view name, const Words& wanted, const std::vector<Words>& excluded, bool group);
[[nodiscard]] bool isThing(const Shown& entry, const Words& wanted);
[[nodiscard]] bool otherRelation(const Shown& entry, const Words& wanted);
[[nodiscard]] bool contradicts(const Shown& entry, const Words& wanted, const std::vector<Words>& excluded, bool group);
[[nodiscard]] std::optional<std::string> searchNote(const Observation* observation, std::string_view shown,
                                                    const Words& wanted, const std::vector<Words>& excluded, bool group,
                                                    std::string_view instead);

const WordSet& notSurnames();
const WordSet& thingWords();
const WordSet& placeWords();
const ToviPlatform::Regex& parenthetical();
const ToviPlatform::Regex& peopleCount();

}  // namespace ToviReflex::Calls
