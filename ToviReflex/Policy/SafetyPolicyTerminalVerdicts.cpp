/*
 * Decides whether text, a paste or a Return key headed for a terminal is allowed, denied or turned
 * into a question for the user. New text is glued to what the prompt may already hold, split into
 * command lines and checked under several readings, because the screen does not say for sure what
 * would run. The paste and Return verdicts end up in the typing verdict, with the clipboard or an
 * empty text as its input. In the typing and Return verdicts a deny reason outranks a question
 * already pending. Where it is unclear whether a terminal has the focus, the visible terminals are
 * tried as possible targets first.
 */
#include <algorithm>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/KnownCommands.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using ToviCore::AssistantName::named;
using namespace PolicyText;
using Judged = SafetyPolicy::Judged;

namespace {

constexpr std::string_view kControlKeys =
    "It types control keys (\u2303O, Tab, Escape, Backspace\u2026) into the terminal, so the line that runs cannot be "
    "read. "
    "Press those with key.";
// Built once at start-up, since the name has to be filled in at run time. neverListedTail hands it
// out for a line that exceeds its limits, even when no rule matched.
const std::string kTooLongLine = named("@NAME@ cannot check a command line this long.");

bool holdsLineFeed(std::string_view t) { return t.find('\n') != std::string_view::npos; }

// Trims Unicode spaces and tabs (not line breaks).
std::string trimWS(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespaces); }

// Only the first scalar decides, so a character made of a space plus a combining mark counts as
// white space. An empty piece does not.
bool isWS(std::string_view c) {
    const auto sc = Text::scalars(c);
    return !sc.empty() && Text::isWhiteSpace(sc[0]);
}

}  // namespace

// Splits what the shell would receive, not just what is typed: with "git " on the prompt, typing
// "status" and a line feed and "ls" gives the lines "git status" and "ls". Blank lines are
// dropped, so the result can be empty even when runs is true.
SafetyPolicy::TerminalLines SafetyPolicy::terminalLines(std::string_view text, bool submit,
                                                        const UIElementInfo* focused,
                                                        const std::optional<std::string>& title) {
    TerminalLines out;
    const std::string t = unifyLineBreaks(text);
    out.runs = submit || holdsLineFeed(t);
    if (focused) out.existing = promptLine(*focused, title);
    for (const std::string& piece : split(joinContinuations(out.existing.value_or("") + t), '\n', true)) {
        std::string trimmed = trimWS(piece);
        if (!trimmed.empty()) out.lines.push_back(std::move(trimmed));
    }
    // An unknown prompt matters here only if something runs; callers that also care when nothing
    // runs test existing themselves.
    out.unreadable = out.runs && !out.existing;
    return out;
}

// Returns the sentence for a denial, or nothing if no rule matched. It does not depend on submit
// for the final answer on the glued texts, so text that merely stays on the line is checked too.
std::optional<std::string> SafetyPolicy::terminalNeverReason(std::string_view text, bool submit,
                                                             const UIElementInfo* prompt,
                                                             const std::optional<std::string>& title) const {
    if (tooLongToCheck(text)) {
        // Text over the length limit gets the cheap check as a whole, and then only its first line
        // is joined to each prompt reading.
        if (auto r = cheapNeverReason(text)) return r;
        std::vector<std::string> existing = promptReadings(prompt);
        // The title can make promptLine give a reading that promptReadings, which is not told the
        // title, lacks. It is added only if new, so no reading is checked twice.
        if (prompt)
            if (auto pl = promptLine(*prompt, title);
                pl && std::find(existing.begin(), existing.end(), *pl) == existing.end())
                existing.push_back(*pl);
        return joinedFirstLineNeverReason(text, existing);
    }
    const TerminalLines tl = terminalLines(text, submit, prompt, title);
    for (const std::string& line : tl.lines)
        if (auto r = fullNeverCheck(line, false)) return r;
    const std::string t = unifyLineBreaks(text);
    std::vector<std::string> heads = joinHeads(tl.existing.value_or(""), t);
    // The empty head makes sure the new text is also checked on its own, in case the prompt
    // reading is wrong or the prompt is really empty.
    if (std::find(heads.begin(), heads.end(), "") == heads.end()) heads.push_back("");
    for (const std::string& h : heads)
        for (const std::string& r : bothReadings(h + t))
            if (auto reason = fullNeverCheck(r, false)) return reason;
    // A rule may match only across several lines, which the line-by-line loop cannot see. With
    // fewer than two lines this would repeat that loop.
    if (tl.lines.size() >= 2)
        if (auto r = fullNeverCheck(Text::joined(tl.lines, "\n"), false)) return r;
    return std::nullopt;
}

// Checks the text again from the start of each word, so a forbidden command behind an unknown
// leading word is still found. Words up to and including the first known command are heads. In
// "foo ls bar", if only ls is a known command, foo and ls are heads and bar is not. A hit on a
// head is a firm match; a hit on a later word may just be an argument. Work is limited to 64 words
// within the first 512 characters.
std::optional<SafetyPolicy::TailHit> SafetyPolicy::neverListedTail(std::string_view text, DenyMemo* memo) const {
    const auto chars = TextChars::characters(text);
    bool tooLong = false;
    // Trailing white space past character 512 does not make a line too long; one other character
    // there does.
    for (std::size_t i = 512; i < chars.size(); ++i)
        if (!isWS(chars[i])) {
            tooLong = true;
            break;
        }
    // Words of the first 512 characters: their byte starts, and whether each is a head word.
    struct Word {
        std::size_t start;
        std::size_t index;  // character index
        bool head;
    };
    std::vector<Word> words;
    std::size_t byte = 0;
    bool inWord = false;
    bool commandSeen = false;
    std::string current;
    std::size_t currentStart = 0, currentIndex = 0;
    auto finish = [&] {
        if (!inWord) return;
        inWord = false;
        // The head flag is stored before commandSeen changes, so the command word itself still
        // counts as a head.
        words.push_back({currentStart, currentIndex, !commandSeen});
        if (!commandSeen && KnownCommands::isCommand(current)) commandSeen = true;
        current.clear();
    };
    for (std::size_t i = 0; i < chars.size() && i < 512; ++i) {
        if (isWS(chars[i])) {
            finish();
        } else {
            if (!inWord) {
                inWord = true;
                currentStart = byte;
                currentIndex = i;
            }
            current += chars[i];
        }
        byte += chars[i].size();
        // The 65th word is collected only to prove that there are too many; it is cut off again
        // below.
        if (words.size() > 64) break;
    }
    // Closes a word that was still open when the text or the 512-character range ended.
    if (words.size() <= 64) finish();
    if (words.size() > 64) {
        tooLong = true;
        words.resize(64);
    }
    std::optional<std::string> remembered;
    std::size_t headCount = 0;
    for (const Word& w : words) {
        std::string_view rest = text.substr(w.start);
        // The counter moves only for head words. On a too long line the first eight heads are
        // checked with all the text after them, the other words with at most 1024 characters,
        // which bounds the cost.
        const bool firstHeads = w.head && headCount++ < 8;
        if (tooLong && !firstHeads) {
            std::size_t bytes = 0, count = 0;
            // Sums the bytes of whole characters, so the cut never falls inside a multi-byte one.
            for (std::size_t i = w.index; i < chars.size() && count < 1024; ++i, ++count) bytes += chars[i].size();
            rest = rest.substr(0, bytes);
        }
        const std::string tail = trimWS(rest);
        if (tail.empty()) continue;
        std::optional<std::string> sentence;
        // A stored empty answer means checked without a match, so count is tested rather than the
        // value. Callers seed the memo with their own full checks, and a tail equal to a whole
        // candidate is then not checked again.
        if (memo && memo->answers.count(tail)) {
            sentence = memo->answers.find(tail)->second;
        } else {
            sentence = neverCheck(tail);
            if (memo) memo->answers[tail] = sentence;
        }
        if (!sentence) continue;
        if (w.head) return TailHit{TailHit::Kind::head, *sentence};
        if (!remembered) remembered = sentence;
    }
    // A too long line always yields a hit, and its sentence replaces a remembered one, because
    // part of the line went unchecked.
    if (tooLong) return TailHit{TailHit::Kind::tail, kTooLongLine};
    if (remembered) return TailHit{TailHit::Kind::tail, *remembered};
    return std::nullopt;
}

// A head hit denies. A tail hit only asks, since the matched word may be harmless as an argument.
Judged SafetyPolicy::tailJudged(const TailHit& hit, std::string_view text) {
    if (hit.kind == TailHit::Kind::head) return PolicyJudged::deny(hit.sentence);
    return PolicyJudged::ask("Run this command: " + clip(trimWS(text), 6) + "?", hit.sentence, true);
}

// Never denies; the callers run the deny checks first. With careful set even a plain command is
// asked about, and autonomous mode uses a different tier for what counts as plain.
Judged SafetyPolicy::commandVerdict(std::string_view command, bool careful) const {
    const bool autonomous = autonomy == Autonomy::autonomous;
    if (!careful && ShellPlain::isPlain(command, autonomous ? ShellPlain::Tier::namesOnly : ShellPlain::Tier::standard))
        return PolicyJudged::allow();
    // The quoted-break marker is replaced for display only; the delete check below still gets the
    // unchanged command.
    const std::string shown = clip(Text::trimmed(TextChars::replaceAll(command, kQuotedBreakUTF8, "\u23CE")), 6);
    if (ShellRisk::deletes(command))
        return PolicyJudged::ask("Run this delete command: " + shown + "?", "It deletes files or data.", autonomous);
    return PolicyJudged::ask(
        "Run this command: " + shown + "?",
        careful ? "It runs a command on this Mac." : "It can change files or settings on this Mac.", autonomous);
}

// The order of the steps is the rule here: control keys, deny checks, doubtful tails, an
// unreadable or unclear prompt, and last the ordinary verdict for each line. Moving a question
// ahead of the deny checks would let the user confirm what must be refused. neverChecked is read
// only for long text, where it saves repeating a check the caller has done.
Judged SafetyPolicy::terminalTypingVerdict(std::string_view text, bool submit, const UIElementInfo* focused,
                                           bool careful, bool neverChecked, const std::optional<std::string>& title,
                                           bool setsValue) const {
    const bool autonomous = autonomy == Autonomy::autonomous;
    const std::string t = unifyLineBreaks(text);
    const bool runs = submit || holdsLineFeed(t);
    if (terminalControl(text, false, runs)) return PolicyJudged::deny(std::string(kControlKeys));
    if (tooLongToCheck(text)) {
        if (!neverChecked)
            if (auto r = terminalNeverReason(text, submit, focused, title)) return PolicyJudged::deny(*r);
        // Long text that neither runs nor is typed in autonomous mode is let through, as it just
        // sits on the line until Return is judged.
        if (runs || autonomous)
            return PolicyJudged::ask("Type this long text into the terminal?",
                                     named("It is too long for @NAME@ to check line by line."), true);
        return PolicyJudged::allow();
    }
    const TerminalLines tl = terminalLines(text, submit, focused, title);

    auto a = split(joinContinuations(t), '\n', true);
    auto b = split(t, '\n', true);
    // Without submit, the piece after the last line feed stays on the prompt and does not run. For
    // "ls", a line feed and "pwd", the piece "pwd" is dropped from the candidates;
    // terminalNeverReason below still sees the whole text.
    if (!submit && runs) {
        if (!a.empty()) a.pop_back();
        if (!b.empty()) b.pop_back();
    }
    std::vector<std::string> candidates;
    // Later lines start fresh, so only the first is combined with the prompt readings below. The
    // unjoined pieces in b are added as well, in case a continuation is not taken as one.
    if (a.size() > 1) candidates.insert(candidates.end(), a.begin() + 1, a.end());
    candidates.insert(candidates.end(), b.begin(), b.end());
    if (!a.empty()) {
        const std::string& f = a.front();
        for (const std::string& r : promptReadings(focused)) {
            std::vector<std::string> heads{r};
            const auto rs = Text::scalars(r);
            // Four bytes are enough to hold the first UTF-8 character.
            const auto fs = Text::scalars(f.substr(0, 4));
            // The gap between prompt and text may have been lost in reading: "sudo" plus "ls" is
            // tried as "sudols" and as "sudo ls".
            if (!rs.empty() && !Text::isWhiteSpace(rs.back()) && !fs.empty() && !Text::isWhiteSpace(fs[0]) &&
                !Text::isNewline(fs[0]))
                heads.push_back(r + " ");
            for (const std::string& h : heads) candidates.push_back(joinContinuations(h + f));
        }
        candidates.push_back(f);
    }

    DenyMemo memo;
    // All candidates get the full check before any tail is looked at, so a denial in a later one
    // wins over a doubtful tail in an earlier one. The answers fill the memo for the next loop.
    for (const std::string& c : candidates) {
        const std::string trimmed = trimWS(c);
        if (trimmed.empty() || memo.answers.count(trimmed)) continue;
        auto answer = fullNeverCheck(trimmed, false);
        memo.answers[trimmed] = answer;
        if (answer) return PolicyJudged::deny(*answer);
    }
    std::optional<Judged> pending;
    for (const std::string& c : candidates) {
        const auto hit = neverListedTail(c, &memo);
        if (!hit) continue;
        if (hit->kind == TailHit::Kind::head) return tailJudged(*hit, c);
        if (!pending) pending = PolicyJudged::ask("Run this command: " + clip(c, 6) + "?", hit->sentence, true);
    }
    if (auto r = terminalNeverReason(text, submit, focused, title)) return PolicyJudged::deny(*r);
    // A doubtful tail on text that does not run is dropped outside autonomous mode.
    if (pending && (runs || autonomous)) return *pending;
    if (tl.unreadable || (autonomous && !tl.existing))
        return PolicyJudged::ask(runs ? "Run what is typed in the terminal?" : "Type into the terminal?",
                                 named("@NAME@ cannot read the command line."), true);
    if (runs || autonomous)
        if (auto j = ambiguousStart(focused)) return *j;
    // Running text that does not replace the value skips this question, because the lines it forms
    // with the existing text are judged below.
    if (autonomous && (setsValue || !runs) && tl.existing && !trimWS(*tl.existing).empty())
        return PolicyJudged::ask("Add to the command line in the terminal?",
                                 "Text is already on it, so what the line would hold cannot be checked for sure.",
                                 true);
    std::vector<std::string> judgeLines = tl.lines;
    // A second head is another way the prompt and the text may join, so the lines it gives are
    // judged in addition to those in tl.lines.
    if (autonomous && runs && tl.existing && !tl.existing->empty()) {
        const auto heads = joinHeads(*tl.existing, t);
        if (heads.size() == 2)
            for (const std::string& piece : split(joinContinuations(heads[1] + t), '\n', false)) {
                std::string trimmed = trimWS(piece);
                if (!trimmed.empty()) judgeLines.push_back(std::move(trimmed));
            }
    }
    std::optional<Judged> held;
    for (const std::string& line : judgeLines) {
        Judged j = commandVerdict(line, careful);
        if (!j.verdict.confirmRequest()) continue;
        // The first question is kept unless a later line has one that holds even in autonomous
        // mode; that one takes over and ends the search.
        if (!held) {
            held = j;
        } else if (!held->evenAutonomous && j.evenAutonomous) {
            held = j;
            break;
        }
    }
    return held ? *held : PolicyJudged::allow();
}

// No value means this check has nothing to say about the paste. Outside a terminal that is the
// outcome unless a plain paste goes into a script editor or code-like target and its clipboard
// text is denied.
std::optional<Judged> SafetyPolicy::terminalPaste(PasteKind kind, const UIElementInfo* focus, const Observation* o,
                                                  bool careful) const {
    const TerminalTarget target = terminalTarget(o, focus, std::nullopt);
    if (target == TerminalTarget::notTerminal) {
        const bool scriptEditor = o && o->app &&
                                  (Text::lowercased(o->app->bundleID.value_or("")) == "com.apple.scripteditor2" ||
                                   Text::lowercased(o->app->name) == "script editor");
        if (kind != PasteKind::plain || !(scriptEditor || codeLikeTarget(o, focus))) return std::nullopt;
        const std::optional<std::string> c = clipboardText ? clipboardText() : std::nullopt;
        if (!c) return std::nullopt;
        // Counts line feed, vertical tab, form feed and carriage return, plus the Unicode
        // next-line, line and paragraph separators, as breaks that may run a line.
        const bool runs = std::any_of(c->begin(), c->end(), [](char ch) { return ch >= 0x0A && ch <= 0x0D; }) ||
                          contains(*c, "\u0085") || contains(*c, "\u2028") || contains(*c, "\u2029");
        if (auto r = nonTerminalNeverReason(*c, runs, focus, o)) return PolicyJudged::deny(*r);
        return std::nullopt;
    }
    const std::optional<std::string> title = target == TerminalTarget::terminal ? terminalTitle(o) : std::nullopt;
    return terminalPasteVerdict(focus, careful, kind, title);
}

std::optional<Judged> SafetyPolicy::ambiguousStart(const UIElementInfo* element) const {
    if (autonomy != Autonomy::autonomous || !element) return std::nullopt;
    if (terminalText(element->value).otherStarts.empty()) return std::nullopt;
    return PolicyJudged::ask("Run what is typed in the terminal?",
                             named("@NAME@ cannot tell where the command on its line starts."), true);
}

// For a place where a terminal may or may not have the focus. The text is checked against each
// visible terminal, and one denial is enough; the given prompt is skipped in the loop because it
// is checked right after.
Judged SafetyPolicy::maybeTerminalTypingVerdict(std::string_view text, bool submit, const UIElementInfo* prompt,
                                                const Observation* o, bool careful, bool setsValue) const {
    for (const UIElementInfo* e : visibleTerminals(o)) {
        if (prompt && e->id == prompt->id) continue;
        if (auto r = terminalNeverReason(text, submit, e, std::nullopt)) return PolicyJudged::deny(*r);
    }
    if (auto r = terminalNeverReason(text, submit, prompt, std::nullopt)) return PolicyJudged::deny(*r);
    const std::string where = place(o);
    // Control keys lead to a question here, not to the denial in terminalTypingVerdict, since the
    // text may not go to a terminal at all.
    if (terminalControl(text, false, true))
        return PolicyJudged::ask("Type this into " + where + "?",
                                 "It holds control keys (Tab, Escape\u2026), and its terminal may have the focus.",
                                 true);
    if (prompt && promptLine(*prompt, std::nullopt))
        return terminalTypingVerdict(text, submit, prompt, careful, true, std::nullopt, setsValue);
    return PolicyJudged::ask("Run this in " + where + "?",
                             named("Its terminal may have the focus, and @NAME@ cannot read the line that would run."),
                             true);
}

// --- Return and paste in a terminal -------------------------------------------------------

bool SafetyPolicy::keepsTerminalLine(const ToviCore::KeyCombo& combo) {
    using ToviCore::KeyModifier;
    // The remaining modifiers must match exactly, so shift with left returns false. Fn is dropped
    // first, which makes fn with left count as plain left.
    std::set<KeyModifier> m(combo.modifiers.begin(), combo.modifiers.end());
    m.erase(KeyModifier::fn);
    if (m == std::set<KeyModifier>{KeyModifier::control}) return combo.key == "c";
    if (m == std::set<KeyModifier>{KeyModifier::cmd}) return combo.key == "left" || combo.key == "right";
    if (m.empty()) return combo.key == "left" || combo.key == "right" || combo.key == "home" || combo.key == "end";
    return false;
}

Judged SafetyPolicy::terminalKeyAsk(const ToviCore::KeyCombo& combo, const Observation* o) {
    return PolicyJudged::ask(
        "Press " + combo.canonical() + " in " + place(o) + "?",
        named("In a terminal that key can run the command line or put text on it that @NAME@ has not checked."), true);
}

Judged SafetyPolicy::notAPromptAsk(const ToviCore::KeyCombo& combo, const Observation* o) {
    return PolicyJudged::ask("Press " + combo.canonical() + " in " + place(o) + "?",
                             "The terminal does not show a shell prompt: a full-screen program there may open or run "
                             "something on that key.",
                             true);
}

// Judges the line that Return would run, under several guesses of where it starts. Readings marked
// current can deny; the others can at most raise a question from here, since their start is less
// certain.
Judged SafetyPolicy::terminalReturnVerdict(const UIElementInfo* element, bool careful,
                                           const std::optional<std::string>& title) const {
    if (!element)
        return PolicyJudged::ask("Run what is typed in the terminal?", named("@NAME@ cannot read the command line."),
                                 true);
    const TerminalText t = terminalText(element->value);
    std::vector<std::pair<std::string, bool>> readings;
    auto add = [&](std::string text, bool current) {
        // The first entry for a text wins. Current readings are therefore added first, or the same
        // text from another start could take away their power to deny.
        for (const auto& r : readings)
            if (r.first == text) return;
        readings.emplace_back(std::move(text), current);
    };
    const std::string lastLine = t.lines.empty() ? std::string() : t.lines.back();
    add(joinLines(t.lines, t.start, false), true);
    add(joinLines(t.lines, t.start, true), true);
    add(lastLine, true);
    add(stripGuessedPS2(lastLine), true);
    for (std::size_t other : t.otherStarts) {
        add(joinLines(t.lines, other, false), false);
        add(joinLines(t.lines, other, true), false);
    }
    DenyMemo memo;
    for (const auto& [text, current] : readings) {
        if (!current) continue;
        const std::string trimmed = trimWS(text);
        if (trimmed.empty() || memo.answers.count(trimmed)) continue;
        auto answer = fullNeverCheck(trimmed, false);
        memo.answers[trimmed] = answer;
        if (answer) return PolicyJudged::deny(*answer);
    }
    // Added after the full checks on purpose: these texts go only through the tail check, and one
    // that is not anchored cannot deny there.
    if (auto w = t.window())
        for (const std::string& text : w->text) add(text, w->anchored);
    std::optional<Judged> pending;
    for (const auto& [text, current] : readings) {
        const auto hit = neverListedTail(text, &memo);
        if (!hit) continue;
        if (hit->kind == TailHit::Kind::head && current) return tailJudged(*hit, text);
        if (!pending)
            pending = PolicyJudged::ask("Run this command: " + clip(trimWS(text), 6) + "?", hit->sentence, true);
    }
    auto rest = [&]() -> Judged {
        // Pressing Return is the same as typing nothing and submitting, hence the empty text with
        // submit set.
        if (t.reading != TerminalText::Reading::readable)
            return terminalTypingVerdict("", true, element, careful, false, title, false);
        if (auto j = ambiguousStart(element)) return *j;
        const std::string joined = trimWS(joinLines(t.lines, t.start, false));
        const auto line = promptLine(*element, title);
        // The start-based reading has text but promptLine finds the line blank. The prompt
        // readings get one more deny check before Return is allowed.
        if (!joined.empty() && line && trimWS(*line).empty()) {
            for (const std::string& r : promptReadings(element)) {
                const std::string trimmed = trimWS(r);
                if (trimmed.empty()) continue;
                if (auto answer = fullNeverCheck(trimmed, false)) return PolicyJudged::deny(*answer);
            }
            return PolicyJudged::allow();
        }
        return terminalTypingVerdict("", true, element, careful, false, title, false);
    };
    Judged r = rest();
    // A denial beats the pending question, and the pending question beats an ask or allow from
    // rest.
    if (r.verdict.denyReason()) return r;
    return pending ? *pending : r;
}

// Never allows a paste outright: the mildest answer is a question.
Judged SafetyPolicy::terminalPasteVerdict(const UIElementInfo* element, bool careful, PasteKind kind,
                                          const std::optional<std::string>& title) const {
    const std::string q = "Paste into the terminal?";
    if (kind == PasteKind::variant)
        return PolicyJudged::ask(
            q, named("It pastes the selection or changes the text, and @NAME@ cannot read what it puts in."), true);
    const std::optional<std::string> c = clipboardText ? clipboardText() : std::nullopt;
    if (!c)
        return PolicyJudged::ask(q, named("Pasted text can run as a command, and @NAME@ cannot read the clipboard."),
                                 true);
    if (!terminalControl(*c, false, true)) {
        // Pasting does not press Return, so submit is false and only line feeds in the clipboard
        // make something run.
        Judged j = terminalTypingVerdict(*c, false, element, careful, false, title, false);
        // A denial or a question that holds in autonomous mode keeps its own wording; an allow or
        // a weaker question becomes the general paste question.
        if (j.verdict.denyReason() || (j.verdict.confirmRequest() && j.evenAutonomous)) return j;
        return PolicyJudged::ask(q, "Pasted text can run as a command.", false);
    }
    // Control keys block the normal verdict, but text that matches a deny rule is still refused
    // rather than asked about.
    if (auto r = cheapNeverReason(*c)) return PolicyJudged::deny(*r);
    if (auto r = terminalNeverReason(*c, false, element, title)) return PolicyJudged::deny(*r);
    return PolicyJudged::ask(q, "The clipboard holds control keys (Tab, Escape\u2026), so what runs cannot be read.",
                             true);
}

Judged SafetyPolicy::maybeTerminalReturnVerdict(const UIElementInfo* focus, const Observation* o, bool careful) const {
    for (const UIElementInfo* e : visibleTerminals(o)) {
        Judged j = terminalReturnVerdict(e, careful, std::nullopt);
        // Only denials count in this loop, as any of these terminals might receive the key. Their
        // questions are dropped in favour of the one for the focused element or the general one
        // below.
        if (j.verdict.denyReason()) return j;
    }
    // A secure field is never read as a command line, and an empty value offers nothing to judge.
    if (focus && !focus->secure && !focus->value.empty()) return terminalReturnVerdict(focus, careful, std::nullopt);
    return PolicyJudged::ask("Press Return in " + place(o) + "?",
                             named("It may run a command in its terminal, and @NAME@ cannot read which."), true);
}

}  // namespace ToviReflex
