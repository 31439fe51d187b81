/*
 * Lower-cases and trims a request, splits it at spaces, then takes a leading verb with its small
 * words off the front and judges each word that is left. parse stops at the first rule broken and
 * returns that reason, so the order of its checks decides which refusal a caller sees; request
 * drops the reason and keeps just the parsed click. The word sets are built on first use and
 * handed out by reference after that. words is a separate splitter for labels, and its lists are
 * meant to be compared with the target words that parse yields.
 */
#include "ToviAgent/Requests/ClickGrammar.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::ClickGrammar {
namespace Text = ToviPlatform::Text;

namespace {

using Text::WordSet;

const WordSet& articles() {
    static const WordSet set{"the", "a", "an", "my"};
    return set;
}
const WordSet& ordinals() {
    static const WordSet set{"first",   "second", "third", "fourth", "fifth", "sixth",
                             "seventh", "eighth", "ninth", "tenth",  "last"};
    return set;
}

// Strips apostrophes at both ends but leaves inner ones, so 'save' becomes save while don't stays
// whole. A piece made of nothing but apostrophes comes back empty, which parse turns into a
// refusal.
std::string trimApostrophes(std::string_view s) {
    while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    return std::string(s);
}

// The empty check matters because all_of is true for an empty range.
bool allNumbers(std::string_view word) {
    auto scalars = Text::scalars(word);
    return !scalars.empty() &&
           std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isNumber(c); });
}

}  // namespace

const WordSet& verbs() {
    static const WordSet set{"click", "tap", "press", "hit", "push", "select", "choose"};
    return set;
}
const WordSet& kinds() {
    static const WordSet set{"button", "link",  "tab",    "icon",   "checkbox", "menu",
                             "item",   "field", "option", "toggle", "switch"};
    return set;
}
// Words that make a request more than, or other than, one plain click on a named thing. parse
// refuses on any of them in the target, wherever they stand. A second "a" needs no entry, since
// the single-character check catches it.
const WordSet& stopWords() {
    static const WordSet set = [] {
        WordSet out{// pronouns and vague references
                    "it", "its", "it's", "this", "that", "these", "those", "them", "one", "ones", "other", "another",
                    "same", "here", "there", "something", "anything", "everything", "whole",
                    // sequence, condition, repetition and relation
                    "and", "then", "after", "before", "also", "until", "but", "when", "while", "if", "unless", "once",
                    "more", "both", "all", "every", "each", "twice", "thrice", "times", "again", "or", "not", "except",
                    "instead", "without", "later", "soon", "tomorrow", "tonight", "whenever", "repeatedly", "followed",
                    "by", "new", "window", "to", "in", "of", "for", "with", "from", "into", "onto",
                    // number words
                    "zero", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                    // other actions, click forms and verbs
                    "type", "typing", "write", "fill", "paste", "drag", "scroll", "hold", "holding", "open", "close",
                    "go", "double", "triple", "right", "middle", "secondary", "long", "force", "please", "click", "tap",
                    "press", "hit", "push", "select", "choose",
                    // modifier keys
                    "command", "cmd", "shift", "control", "ctrl", "option", "opt", "alt", "fn",
                    // keys and key words
                    "escape", "esc", "enter", "return", "tab", "space", "spacebar", "bar", "delete", "del", "backspace",
                    "up", "down", "left", "arrow", "home", "end", "page", "pageup", "pagedown", "caps", "lock", "key",
                    "keys", "letter", "print", "screen", "backslash", "slash", "function", "copy", "cut", "undo",
                    "redo",
                    // two articles
                    "the", "an"};
        // Adds f1 to f24, so a function key is not taken for the name of a control.
        for (int i = 1; i <= 24; ++i) out.insert("f" + std::to_string(i));
        return out;
    }();
    return set;
}

std::vector<std::string> words(std::string_view text) {
    return Text::splitWords(
        text, {.apostrophes = Text::Apostrophes::keepInner, .apostropheForms = Text::ApostropheForms::straight});
}

// Needs at least one ASCII digit followed by exactly one of the four suffixes: "21st" passes, "21"
// and "st" do not. The suffix is not matched to the number, so "2st" counts too.
bool isNumberedOrdinal(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
    if (i == 0) return false;
    std::string_view rest = word.substr(i);
    return rest == "st" || rest == "nd" || rest == "rd" || rest == "th";
}

Verdict parse(std::string_view requestText) {
    auto refuse = [](auto r) { return Verdict{Refusal{std::move(r)}}; };
    std::string text = Text::trimmed(Text::lowercased(requestText));
    // Removes one final mark only. "save!" becomes "save", while "save!!" keeps one mark and is
    // refused by the character check below.
    if (text.ends_with(".") || text.ends_with("!")) text.pop_back();
    // Runs before any splitting, so a comma, quote, slash, tab or curly apostrophe inside the text
    // refuses the request whatever its verb is.
    for (char32_t c : Text::scalars(text))
        if (!(Text::isLetter(c) || Text::isNumber(c) || c == U'\'' || c == U' ')) return refuse(Refusal::Character{});
    std::vector<std::string> list;
    for (const auto& piece : Text::components(text, " ")) {
        // Several spaces in a row give empty pieces, which carry no word.
        if (piece.empty()) continue;
        std::string w = trimApostrophes(piece);
        if (w.empty()) return refuse(Refusal::SingleCharacter{piece});
        list.push_back(std::move(w));
    }
    // at and end bound the words not yet used, and at never passes end, so end - at cannot wrap
    // below zero.
    std::size_t at = 0, end = list.size();
    if (at < end && list[at] == "please") ++at;
    // The trailing "please" goes only when another word remains before it, so "please" said twice
    // still ends as NoVerb.
    if (end - at > 1 && list[end - 1] == "please") --end;
    if (at == end || !verbs().contains(list[at])) return refuse(Refusal::NoVerb{});
    std::string verb = list[at++];
    if (at < end && list[at] == "on") ++at;
    if (at < end && articles().contains(list[at])) ++at;
    if (at == end) return refuse(Refusal::NoTarget{});
    WordSet seen;
    // The checks run from first to last for each word, so "click 3" is refused as a single
    // character and "click 42" as a number. The possible kind word is still in the range and must
    // pass them too.
    for (std::size_t i = at; i < end; ++i) {
        const std::string& w = list[i];
        if (stopWords().contains(w)) return refuse(Refusal::StopWord{w});
        if (Text::clusterCount(w) == 1) return refuse(Refusal::SingleCharacter{w});
        if (allNumbers(w)) return refuse(Refusal::Number{w});
        if (ordinals().contains(w) || isNumberedOrdinal(w)) return refuse(Refusal::Ordinal{w});
        if (!seen.insert(w).second) return refuse(Refusal::Repeated{w});
    }
    std::optional<std::string> kind;
    // The last word is taken as the kind only if a target word remains. "click the save button"
    // gives target {save} and kind button, whereas "click button" gives target {button} and no
    // kind.
    if (end - at >= 2 && kinds().contains(list[end - 1])) kind = list[--end];
    // Counted after the kind is split off, so five target words followed by a kind still fit.
    if (end - at > maxTarget) return refuse(Refusal::TooLong{});
    return Verdict{Request{verb,
                           std::vector<std::string>(list.begin() + static_cast<std::ptrdiff_t>(at),
                                                    list.begin() + static_cast<std::ptrdiff_t>(end)),
                           kind}};
}

std::optional<Request> request(std::string_view text) {
    auto verdict = parse(text);
    // click() points into the local verdict, so the request is copied out before the verdict goes.
    if (auto r = verdict.click()) return *r;
    return std::nullopt;
}

}  // namespace ToviAgent::ClickGrammar
