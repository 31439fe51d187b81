// Checks of wait, say, ask, remember, done, write, capture, record and rule.
#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;

namespace {

constexpr std::int64_t kSummaryLimit = 1200;
constexpr std::int64_t kRuleRequestLimit = 120;

bool isQuoteMark(char32_t c) {
    return c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'\u201E' || c == U'\u00AB' || c == U'\u00BB' ||
           c == U'`';
}

}  // namespace

std::vector<ParseResult> checkWait(const Check& c) {
    double ms = 1000;
    if (auto v = c.fields.number({"ms", "milliseconds", "millis"})) {
        ms = *v;
    } else if (auto s = c.fields.number({"seconds", "secs", "s", "sec"})) {
        ms = *s * 1000;
    } else if (auto d = c.fields.number({"duration", "time", "for", "amount", "value"})) {
        ms = *d <= 30 ? *d * 1000 : *d;
    }
    return c.ok(Action::Wait{std::max<std::int64_t>(0, clampInt(ms))});
}

std::vector<ParseResult> checkSay(const Check& c) {
    auto text = c.fields.string({"text", "message", "content", "speech", "say", "words", "value"});
    if (!text) return c.fail("needs \"text\", e.g. {\"do\":\"say\",\"text\":\"Opening your inbox.\"}.");
    return c.ok(Action::Say{*text});
}

std::vector<ParseResult> checkAsk(const Check& c) {
    auto question = c.fields.string({"question", "text", "prompt", "message", "content", "ask"});
    if (!question) return c.fail("needs \"question\", e.g. {\"do\":\"ask\",\"question\":\"Which Tobin?\"}.");
    return c.ok(Action::Ask{*question});
}

std::vector<ParseResult> checkRemember(const Check& c) {
    auto note = c.fields.string({"note", "text", "content", "fact", "memory", "value", "remember"});
    if (!note) return c.fail("needs \"note\", e.g. {\"do\":\"remember\",\"note\":\"Felix's manager is Wren.\"}.");
    return c.ok(Action::Remember{*note});
}

std::vector<ParseResult> checkDone(const Check& c) {
    std::string summary = Text::trimmed(
        c.fields.text({"summary", "text", "answer", "message", "result", "reply", "content", "response"}).value_or(""));
    if (charCount(summary) > kSummaryLimit) summary = Text::prefix(summary, kSummaryLimit - 1) + "…";
    ToviCore::ReplyNext next = ToviCore::ReplyNext::done;
    if (auto word = c.fields.string({"next"})) next = replyNext(*word);
    return c.ok(Action::Done{summary, next});
}

std::vector<ParseResult> checkWrite(const Check& c) {
    auto text = c.fields.text({"text", "content", "value", "document", "new_text"});
    if (text && !Text::trimmed(*text).empty()) return c.ok(Action::Write{*text});
    return c.fail("needs \"text\": the whole new text of the document this task just read.");
}

std::vector<ParseResult> checkCapture(const Check& c) {
    auto area = captureArea(c.fields, c.skip());
    if (auto f = std::get_if<ParseIssue>(&area)) return c.fail(f->message);
    return c.ok(Action::Capture{std::get<ToviCore::CaptureArea>(area)});
}

std::vector<ParseResult> checkRecord(const Check& c) {
    auto length = c.fields.number({"seconds", "secs", "duration", "length", "time", "s", "sec", "for"});
    if (!length) {
        return c.fail(
            "needs \"seconds\" (1 to 60), e.g. {\"do\":\"record\",\"seconds\":3}; add \"id\" or left, top, "
            "width and height for part of the screen.");
    }
    const std::int64_t seconds = clampInt(*length);
    if (seconds < 1 || seconds > 60) return c.fail("seconds must be from 1 to 60; got " + fmt(*length) + ".");
    auto area = captureArea(c.fields, c.skip());
    if (auto f = std::get_if<ParseIssue>(&area)) return c.fail(f->message);
    return c.ok(Action::Record{seconds, std::get<ToviCore::CaptureArea>(area)});
}

std::vector<ParseResult> checkRule(const Check& c) {
    auto sound = c.fields.string({"when", "trigger", "sound", "on", "every"});
    if (!sound) {
        return c.fail(
            "needs \"when\" (snap, clap, whistle or knock) and \"request\", e.g. {\"do\":\"rule\",\"when\":"
            "\"snap\",\"request\":\"hit send\"}.");
    }
    auto trigger = soundTrigger(*sound);
    if (!trigger) return c.fail("\"when\" must be snap, clap, whistle or knock; got \"" + clip(*sound, 30) + "\".");
    auto request = c.fields.text({"request", "then", "run", "text", "task", "say_request"});
    if (!request) {
        return c.fail("needs \"request\": what to do each time, in the person's words (\"\" removes the rule).");
    }
    const std::string trimmed = Text::trimmed(*request);
    bool hasLineBreak = false;
    for (char32_t ch : Text::scalars(trimmed)) {
        if (Text::isNewline(ch)) hasLineBreak = true;
    }
    bool hasMark = false;
    for (char32_t ch : Text::scalars(*request)) {
        if (Text::isControl(ch) || Text::isFormat(ch) || isQuoteMark(ch)) hasMark = true;
    }
    if (hasMark && !hasLineBreak) {
        return c.fail("the request must be the person's plain words: no quote marks or control characters.");
    }
    if (charCount(trimmed) > kRuleRequestLimit || hasLineBreak) {
        return c.fail("the request is too long: shorten it to the person's own words, one line of at most " +
                      std::to_string(kRuleRequestLimit) + " characters.");
    }
    return c.ok(Action::Rule{*trigger, trimmed});
}

}  // namespace ToviAgent::ActionCodec
