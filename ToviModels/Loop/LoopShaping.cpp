// History shaping of the loop session: pictures, big outputs, old screen
// listings, past turns, old steps and the size cap.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "ToviModels/Loop/LoopSession.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;
namespace ScreenBlock = ToviCore::ScreenBlock;
namespace Text = ToviPlatform::Text;

namespace {

// The bracketed markers become part of the history text, and later passes read some of them back:
// elideToolResults skips a result that ends in kListingRemoved, and stepsRemovedNote parses what
// stepsRemoved built from kStepsWords and kScreenWent.
constexpr std::string_view kScreenshotRemoved = "[earlier screenshot removed]";
constexpr std::string_view kCameraRemoved = "[earlier camera picture removed]";
constexpr std::string_view kListingRemoved = "[earlier screen listing removed]";
constexpr std::string_view kStepsWords = " earlier steps of this task removed";
constexpr std::string_view kScreenWent = "; the screen listing went with them: look again]";
// Used against three different measures in elideBigOutputs: bytes, clusters and UTF-16 units.
constexpr std::size_t kBigOutput = 6000;
constexpr std::size_t kLineChars = 160;

using Messages = LoopSession::Messages;

std::int64_t count(const Messages& messages) { return static_cast<std::int64_t>(messages.size()); }

// A camera result at or after protectFrom is exempt: imageCount leaves it out and trimImages keeps
// it without spending budget. Older camera results are treated like other pictures.
bool isCamera(const LLMPart::ToolResult& result, std::size_t message, std::int64_t protectFrom) {
    return static_cast<std::int64_t>(message) >= protectFrom &&
           result.text.find(LoopSession::cameraMark) != std::string::npos;
}

// The text a listing may sit in: a text part or a tool result's text.
const std::string* partText(const LLMPart& part) {
    if (const auto* t = part.asText()) return &t->text;
    if (const auto* r = part.asToolResult()) return &r->text;
    return nullptr;
}

// Parts of other kinds stay unchanged. The part holds one alternative at a time, so the text is
// moved at most once.
void setPartText(LLMPart& part, std::string text) {
    if (auto* t = std::get_if<LLMPart::Text>(&part.value)) t->text = std::move(text);
    if (auto* r = std::get_if<LLMPart::ToolResult>(&part.value)) r->text = std::move(text);
}

// Gives ascending indices strictly below `before`. A plain user message in the middle of a turn
// counts as a beginning too.
std::vector<std::int64_t> pastTurnBeginnings(const Messages& messages, std::int64_t before) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < before && i < count(messages); ++i)
        if (LoopSession::isPlainUser(messages[static_cast<std::size_t>(i)])) out.push_back(i);
    return out;
}

std::optional<std::int64_t> lastPlainUser(const Messages& messages) {
    for (std::int64_t i = count(messages) - 1; i >= 0; --i)
        if (LoopSession::isPlainUser(messages[static_cast<std::size_t>(i)])) return i;
    return std::nullopt;
}

// Blocks arrive in history order, so the search from the back finds the newest full listing and
// steps over change listings.
std::optional<LoopSession::BlockAt> lastFull(const std::vector<LoopSession::BlockAt>& blocks) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if (!it->span.isChanges) return *it;
    return std::nullopt;
}

// The blank line is also what stepsRemovedNote demands between a note and the text before it.
void appendParagraph(std::string& text, const std::string& more) {
    if (more.empty()) return;
    if (!text.empty()) text += "\n\n";
    text += more;
}

}  // namespace

// Tool results travel in user messages as well, so the role alone does not mark a turn's input.
// One tool result makes the whole message not plain, even beside text; a user message with no
// parts is plain.
bool LoopSession::isPlainUser(const LLMMessage& message) {
    if (message.role != LLMRole::user) return false;
    return std::none_of(message.parts.begin(), message.parts.end(),
                        [](const LLMPart& p) { return p.asToolResult() != nullptr; });
}

std::int64_t LoopSession::currentIndex(const Messages& messages, std::int64_t start) {
    if (start >= 0 && start < count(messages)) return start;
    return lastPlainUser(messages).value_or(0);
}

const ToviPlatform::Regex& LoopSession::fenced() {
    // Group 1 is the five-character tag, group 2 the content. The closing fence must repeat the
    // same tag, so ">>>" with another tag inside the output does not end it. In
    // "<<<ab3cd\nhello\n>>>ab3cd" group 2 is "hello".
    static const ToviPlatform::Regex pattern("<<<([a-z2-9]{5})\\n([\\s\\S]*?)\\n>>>\\1");
    return pattern;
}

// Must count by the same rule trimImages spends its budget by, or shape would trim at the wrong
// moment.
std::int64_t LoopSession::imageCount(const Messages& messages, std::int64_t protectFrom) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        for (const auto& part : messages[i].parts) {
            if (part.asImage()) ++n;
            if (const auto* r = part.asToolResult(); r && r->image && !isCamera(*r, i, protectFrom)) ++n;
        }
    }
    return n;
}

// Walks from the newest picture to the oldest, so the budget goes to the latest ones: with keep 2
// and five pictures, the last two stay and the three older ones become markers. A part is replaced
// in place, never erased, so message and part indices stay valid.
Messages LoopSession::trimImages(const Messages& messages, std::int64_t keep, std::int64_t protectFrom) {
    Messages out = messages;
    std::int64_t budget = std::max<std::int64_t>(keep, 0);
    for (std::size_t i = out.size(); i-- > 0;) {
        auto& parts = out[i].parts;
        for (std::size_t j = parts.size(); j-- > 0;) {
            if (parts[j].asImage()) {
                if (budget > 0)
                    --budget;
                else
                    parts[j] = LLMPart::text(std::string(kScreenshotRemoved));
                continue;
            }
            auto* r = std::get_if<LLMPart::ToolResult>(&parts[j].value);
            if (!r || !r->image || isCamera(*r, i, protectFrom)) continue;
            if (budget > 0) {
                --budget;
                continue;
            }
            // Decides which marker fits; a camera result gets here only when it lies before
            // protectFrom.
            bool camera = r->text.find(cameraMark) != std::string::npos;
            if (!r->text.empty()) r->text += " ";
            r->text += camera ? kCameraRemoved : kScreenshotRemoved;
            r->image.reset();
        }
    }
    return out;
}

// Replaces the fenced content of large tool results once they are old or a later result reports a
// write. The fences and the text around them stay, and a second pass finds the short replacement
// under the limit and leaves it alone.
Messages LoopSession::elideBigOutputs(const Messages& messages) {
    Messages out = messages;
    std::vector<std::pair<std::size_t, std::size_t>> results;
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t j = 0; j < out[i].parts.size(); ++j)
            if (out[i].parts[j].asToolResult()) results.emplace_back(i, j);
    for (std::size_t k = 0; k < results.size(); ++k) {
        auto& result = std::get<LLMPart::ToolResult>(out[results[k].first].parts[results[k].second].value);
        // A cheap byte test first: a cluster takes at least one byte, so a text this short cannot
        // pass the cluster test below.
        if (result.text.size() <= kBigOutput) continue;
        // True when at least three results follow. Of five results, the first two qualify by age;
        // the others need a later text holding both "wrote " and " characters to ".
        bool treat = results.size() - k - 1 >= 3;
        for (std::size_t later = k + 1; !treat && later < results.size(); ++later) {
            const auto& text = out[results[later].first].parts[results[later].second].asToolResult()->text;
            treat = text.find(" characters to ") != std::string::npos && text.find("wrote ") != std::string::npos;
        }
        if (!treat || Text::clusterCount(result.text) <= kBigOutput) continue;
        std::string text = result.text;
        auto matches = fenced().allMatches(text);
        // Replaces from the last match to the first, because a replacement changes the length and
        // would shift the locations of the matches after it.
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            const auto& content = *it->groups[2];
            std::size_t units = Text::utf16Length(std::string_view(text).substr(content.location, content.length));
            if (units <= kBigOutput) continue;
            text.replace(content.location, content.length,
                         "[this output (" + std::to_string(units) + " characters) was removed from the conversation]");
        }
        if (text != result.text) result.text = std::move(text);
    }
    return out;
}

// Blocks come out ordered by message, then part; lastFull and dropOldScreens rely on that order.
std::vector<LoopSession::BlockAt> LoopSession::screenBlocks(const Messages& messages,
                                                            std::optional<std::int64_t> start) {
    std::vector<BlockAt> out;
    std::optional<std::pair<std::size_t, std::size_t>> openPlace;
    if (!messages.empty()) {
        std::size_t last = messages.size() - 1;
        // allowOpen is granted to at most one part: the last text part of the final message, and
        // only if that message is plain user input and, when start is given, is the one at start.
        if (isPlainUser(messages[last]) && (!start || *start == static_cast<std::int64_t>(last))) {
            const auto& parts = messages[last].parts;
            for (std::size_t j = parts.size(); j-- > 0;)
                if (parts[j].asText()) {
                    openPlace = std::make_pair(last, j);
                    break;
                }
        }
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].role != LLMRole::user) continue;
        for (std::size_t j = 0; j < messages[i].parts.size(); ++j) {
            const std::string* text = partText(messages[i].parts[j]);
            if (!text) continue;
            bool allowOpen = openPlace && openPlace->first == i && openPlace->second == j;
            for (const auto& span : ScreenBlock::blocks(*text, allowOpen)) out.push_back(BlockAt{i, j, span});
        }
    }
    return out;
}

// The blocks must come from these same messages, since their spans are positions in the current
// text. Places out of range or without text are skipped.
Messages LoopSession::remove(const std::vector<BlockAt>& blocks, const Messages& messages,
                             std::string_view replacement) {
    Messages out = messages;
    std::map<std::pair<std::size_t, std::size_t>, std::vector<ScreenBlock::Span>> grouped;
    // Grouping by part lets all spans of one text be replaced in a single call. Replacing them one
    // by one would leave the later spans pointing at shifted text.
    for (const auto& b : blocks) grouped[{b.message, b.part}].push_back(b.span);
    for (const auto& [place, spans] : grouped) {
        if (place.first >= out.size() || place.second >= out[place.first].parts.size()) continue;
        LLMPart& part = out[place.first].parts[place.second];
        const std::string* text = partText(part);
        if (!text) continue;
        setPartText(part, ScreenBlock::replacing(spans, *text, replacement));
    }
    return out;
}

// The newest full listing and the change listings after it stay; everything before it is replaced.
// For full, changes, full, changes, the first two go.
Messages LoopSession::dropOldScreens(const Messages& messages, std::int64_t start) {
    auto blocks = screenBlocks(messages, start);
    std::optional<std::size_t> lastFullAt;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        if (!blocks[k].span.isChanges) lastFullAt = k;
    if (lastFullAt) {
        std::vector<BlockAt> older(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(*lastFullAt));
        return older.empty() ? messages : remove(older, messages, ScreenBlock::removed);
    }
    // With no full listing left, the change listings have no base to apply to, so all of them are
    // replaced.
    if (blocks.empty()) return messages;
    return remove(blocks, messages, ScreenBlock::changesNotShown);
}

// Cuts whole past turns in batches, so the front of the history moves rarely. With limit 10 and
// keep 5, nothing happens up to 10 past turns; at 11 the oldest 6 go, and the next cut waits until
// there are 11 again.
LoopSession::Shaped LoopSession::trimTurnsBatched(const Messages& messages, std::int64_t start, std::int64_t limit,
                                                  std::int64_t keep) {
    std::int64_t current = currentIndex(messages, start);
    Shaped unchanged{messages, current};
    auto beginnings = pastTurnBeginnings(messages, current);
    auto n = static_cast<std::int64_t>(beginnings.size());
    if (n <= std::max<std::int64_t>(limit, 0)) return unchanged;
    // A keep of 0 or less cuts everything before the current input. A keep above the number of
    // past turns selects the first beginning.
    std::int64_t cut = keep <= 0 ? current : beginnings[static_cast<std::size_t>(std::max<std::int64_t>(n - keep, 0))];
    // The newest full listing must survive. If it lies before the cut, the cut moves back to the
    // beginning of the turn that holds it; if no beginning precedes it, nothing is cut.
    if (auto full = lastFull(screenBlocks(messages, start)); full && static_cast<std::int64_t>(full->message) < cut) {
        std::optional<std::int64_t> moved;
        for (auto b : beginnings)
            if (b <= static_cast<std::int64_t>(full->message)) moved = b;
        if (!moved) return unchanged;
        cut = *moved;
    }
    if (cut <= 0) return unchanged;
    // The start index shrinks by the number of messages dropped and so still points at the same
    // input.
    return Shaped{Messages(messages.begin() + cut, messages.end()), current - cut};
}

// Recognises a note only at the very end of the text, either alone or after a blank line. "Do
// it\n\n[4 earlier steps of this task removed]" gives before "Do it", count 4 and screenDropped
// false.
std::optional<LoopSession::StepsNote> LoopSession::stepsRemovedNote(std::string_view text) {
    if (text.empty() || text.back() != ']') return std::nullopt;
    std::size_t open = text.rfind('[');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(open + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::int64_t number = 0;
    // A number too large for 64 bits fails here, and the text is then treated as having no note.
    auto parsed = std::from_chars(rest.data(), rest.data() + digits, number);
    if (parsed.ec != std::errc() || parsed.ptr != rest.data() + digits) return std::nullopt;
    rest.remove_prefix(digits);
    if (!rest.starts_with(kStepsWords)) return std::nullopt;
    rest.remove_prefix(kStepsWords.size());
    bool screen;
    if (rest == "]")
        screen = false;
    else if (rest == kScreenWent)
        screen = true;
    else
        return std::nullopt;
    std::string_view before = text.substr(0, open);
    if (!before.empty()) {
        if (!before.ends_with("\n\n")) return std::nullopt;
        before.remove_suffix(2);
    }
    return StepsNote{std::string(before), number, screen};
}

// The inverse of stepsRemovedNote: a change to the wording here must keep the two in agreement, or
// earlier counts are no longer added up.
std::string LoopSession::stepsRemoved(std::int64_t n, bool screenDropped) {
    std::string note = "[" + std::to_string(n) + std::string(kStepsWords);
    note += screenDropped ? std::string(kScreenWent) : std::string("]");
    return note;
}

// Removes old steps of the current turn in batches and records their number in a note on the
// input. A step is an assistant message plus everything up to the next one. Messages up to start
// keep their positions, so start stays valid for the caller.
Messages LoopSession::trimStepsBatched(const Messages& messages, std::int64_t start, std::int64_t limit,
                                       std::int64_t keep) {
    if (start < 0 || start >= count(messages)) return messages;
    const std::int64_t M = std::max<std::int64_t>(limit, 1);
    // M is the trigger, K the newest steps always kept, G the smallest batch worth dropping. K
    // stays at least a quarter of M below M, but never under 1. Limit 20 and keep 10 give M 20, K
    // 10 and G 5.
    std::int64_t K = M - std::max<std::int64_t>(M / 4, 1);
    K = std::max<std::int64_t>(std::min(K, std::max<std::int64_t>(keep, 1)), 1);
    const std::int64_t G = M - K < 2 ? 1 : (M - K) / 2;

    std::vector<std::int64_t> steps;
    for (std::int64_t i = start + 1; i < count(messages); ++i)
        if (messages[static_cast<std::size_t>(i)].role == LLMRole::assistant) steps.push_back(i);
    const auto stepCount = static_cast<std::int64_t>(steps.size());
    // The end is exclusive; the last step runs to the end of the history.
    auto stepEnd = [&](std::size_t s) { return s + 1 < steps.size() ? steps[s + 1] : count(messages); };

    const auto blocks = screenBlocks(messages, start);
    const std::size_t last = messages.size() - 1;
    bool lastHasResult = std::any_of(messages[last].parts.begin(), messages[last].parts.end(),
                                     [](const LLMPart& p) { return p.asToolResult() != nullptr; });
    bool lastHasFull = std::any_of(blocks.begin(), blocks.end(),
                                   [&](const BlockAt& b) { return b.message == last && !b.span.isChanges; });
    // When the last message brings tool results and a full listing, trimming may begin earlier: at
    // more than 15 steps instead of 20 in the example above.
    std::int64_t threshold = lastHasResult && lastHasFull ? std::min(M, K + G) : M;
    if (stepCount <= threshold) return messages;

    std::set<std::int64_t> listed;
    for (const auto& b : blocks) listed.insert(static_cast<std::int64_t>(b.message));
    // Positive, because stepCount is above the threshold and the threshold is never below K.
    const auto candidates = static_cast<std::size_t>(stepCount - K);
    std::vector<std::size_t> dropped;
    bool screenLost = false;
    for (std::size_t s = 0; s < candidates; ++s) {
        bool screenStep = false;
        for (std::int64_t i = steps[s]; i < stepEnd(s); ++i) screenStep = screenStep || listed.count(i) > 0;
        // Up to twice M, a step holding a listing is spared. Beyond that, every candidate goes, so
        // listings cannot make the turn grow without bound.
        if (stepCount > 2 * M) {
            dropped.push_back(s);
            screenLost = screenLost || screenStep;
        } else if (!screenStep) {
            dropped.push_back(s);
        }
    }
    // Too small a batch is put off until more steps qualify; past twice M the minimum no longer
    // applies.
    if (dropped.empty() || (stepCount <= 2 * M && static_cast<std::int64_t>(dropped.size()) < G)) return messages;

    std::set<std::int64_t> droppedMessages;
    for (auto s : dropped)
        for (std::int64_t i = steps[s]; i < stepEnd(s); ++i) droppedMessages.insert(i);
    // User messages sent during the turn, up to the end of the last dropped step, are moved into
    // the input rather than lost. This test must come before the dropped-message test, since such
    // a message often lies inside a dropped step.
    const std::int64_t afterDropped = stepEnd(dropped.back());
    Messages out(messages.begin(), messages.begin() + start + 1);
    std::vector<LLMPart> setAside;
    for (std::int64_t i = start + 1; i < count(messages); ++i) {
        const auto& message = messages[static_cast<std::size_t>(i)];
        if (i < afterDropped && isPlainUser(message)) {
            setAside.insert(setAside.end(), message.parts.begin(), message.parts.end());
        } else if (!droppedMessages.count(i)) {
            out.push_back(message);
        }
    }
    // Once a listing is dropped, the listings left over are replaced too. The blocks are searched
    // again because the indices in `out` have shifted.
    if (screenLost) out = remove(screenBlocks(out, start), out, ScreenBlock::removed);

    auto& input = out[static_cast<std::size_t>(start)].parts;
    std::optional<std::size_t> textAt;
    for (std::size_t j = input.size(); j-- > 0;)
        if (input[j].asText()) {
            textAt = j;
            break;
        }
    std::string text = textAt ? input[*textAt].asText()->text : std::string();
    auto n = static_cast<std::int64_t>(dropped.size());
    bool screen = screenLost;
    // Folds an earlier note into the new one, so the input carries a single running total: 5
    // removed before and 6 now give 11. The remark about the lost listing carries over until a
    // full listing is present again.
    if (auto earlier = stepsRemovedNote(text)) {
        n += earlier->count;
        text = earlier->before;
        auto left = screenBlocks(out, start);
        bool fullLeft = std::any_of(left.begin(), left.end(), [](const BlockAt& b) { return !b.span.isChanges; });
        screen = screen || (earlier->screenDropped && !fullLeft);
    }
    std::vector<LLMPart> others;
    for (const auto& part : setAside) {
        if (const auto* t = part.asText())
            appendParagraph(text, t->text);
        else
            others.push_back(part);
    }
    // The note goes last, after the moved user text, because stepsRemovedNote looks for it only at
    // the end.
    appendParagraph(text, stepsRemoved(n, screen));
    std::size_t at;
    if (textAt) {
        input[*textAt] = LLMPart::text(text);
        at = *textAt + 1;
    } else {
        input.push_back(LLMPart::text(text));
        at = input.size();
    }
    // Moved parts that are not text, such as pictures, follow directly after the text part, in
    // their original order.
    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), others.begin(), others.end());
    return out;
}

// Counts bytes, not characters. Pictures add nothing, so the size cap does not limit them.
std::int64_t LoopSession::textSize(const Messages& messages) {
    std::int64_t size = 0;
    for (const auto& message : messages) {
        for (const auto& part : message.parts) {
            if (const auto* t = part.asText()) size += static_cast<std::int64_t>(t->text.size());
            if (const auto* c = part.asToolCall())
                size += static_cast<std::int64_t>(c->name.size() + c->arguments.size());
            if (const auto* r = part.asToolResult()) size += static_cast<std::int64_t>(r->text.size());
        }
    }
    return size;
}

// Shortens every tool result but the newest keepFull to its first non-empty line plus a marker:
// "\nok done\nmore" gives a line of "ok done". Results skipped for other reasons still use up a
// place in keepFull.
Messages LoopSession::elideToolResults(const Messages& messages, std::int64_t keepFull) {
    Messages out = messages;
    std::int64_t seen = 0;
    for (std::size_t i = out.size(); i-- > 0;) {
        for (std::size_t j = out[i].parts.size(); j-- > 0;) {
            auto* r = std::get_if<LLMPart::ToolResult>(&out[i].parts[j].value);
            if (!r) continue;
            if (seen++ < keepFull) continue;
            // Leaves results that were already shortened, which keeps repeated passes stable, and
            // results that hold a listing.
            if (r->text.ends_with(kListingRemoved) || !ScreenBlock::blocks(r->text, true).empty()) continue;
            std::string line;
            std::size_t from = 0;
            if (r->text.find('\n') == std::string::npos) {
                line = r->text;
            } else {
                while (from <= r->text.size()) {
                    std::size_t end = r->text.find('\n', from);
                    if (end == std::string::npos) end = r->text.size();
                    if (end > from) {
                        line = r->text.substr(from, end - from);
                        break;
                    }
                    from = end + 1;
                }
            }
            if (Text::clusterCount(line) > kLineChars) line = Text::prefix(line, kLineChars) + "...";
            std::string shortened =
                line.empty() ? std::string(kListingRemoved) : line + " " + std::string(kListingRemoved);
            // A short result would grow with the marker added, so it keeps its text.
            if (Text::clusterCount(shortened) < Text::clusterCount(r->text)) r->text = std::move(shortened);
        }
    }
    return out;
}

// Removes whole past turns, starting with the second oldest, until the text fits; the first turn
// goes last and keeps its opening message. The result can still exceed the limit when only guarded
// messages remain.
std::pair<Messages, std::int64_t> LoopSession::capHistory(const Messages& messages, std::int64_t limit,
                                                          std::optional<std::int64_t> current,
                                                          std::optional<std::int64_t> keepFrom) {
    if (textSize(messages) <= limit) return {messages, 0};
    std::optional<std::int64_t> cur = current ? current : lastPlainUser(messages);
    if (!cur) return {messages, 0};
    std::int64_t now = *cur;
    // No message at or after `guarded` may be removed: the current input, or an earlier keepFrom.
    std::int64_t guarded = keepFrom && *keepFrom < now ? *keepFrom : now;
    Messages out = messages;
    std::int64_t removed = 0;
    auto entries = [&] {
        auto list = pastTurnBeginnings(out, now);
        list.push_back(now);
        return list;
    };
    auto list = entries();
    if (list.size() < 2) return {messages, 0};
    // With turns beginning at 0, 4 and 9 and the input at 12, the first round erases 4 to 8,
    // moving the input to 7; the second erases 4 to 6, moving it to 4. `now` and `guarded` must
    // shift with each erasure, or the rebuilt list would be wrong.
    while (textSize(out) > limit && list.size() >= 3) {
        if (list[2] > guarded) break;
        std::int64_t n = list[2] - list[1];
        out.erase(out.begin() + list[1], out.begin() + list[2]);
        removed += n;
        now -= n;
        guarded -= n;
        list = entries();
    }
    // Last resort: the rest of the first turn. In the example, messages 1 to 3 go, making 11
    // removed in all and leaving the input at 1.
    if (textSize(out) > limit && list.size() >= 2 && list[1] > 1 && list[1] <= guarded) {
        std::int64_t n = list[1] - 1;
        out.erase(out.begin() + 1, out.begin() + list[1]);
        removed += n;
    }
    return {out, removed};
}

// Runs the passes in a fixed order. Listings are thinned before turns and steps are trimmed,
// because both trims hold back messages that carry a listing. The returned start is the position
// of the current input in the shaped history.
LoopSession::Shaped LoopSession::shape(const Messages& messages, std::int64_t start, std::int64_t keepImages,
                                       const Options& options) {
    std::int64_t current = currentIndex(messages, start);
    Messages m = messages;
    // The slack keeps pictures from being replaced before every call: with 3 kept and a slack of
    // 2, five pictures stay untouched and the sixth cuts them back to 3.
    if (imageCount(m, current) > std::max<std::int64_t>(keepImages, 0) + std::max<std::int64_t>(options.imageSlack, 0))
        m = trimImages(m, keepImages, current);
    m = elideBigOutputs(m);
    current = currentIndex(m, start);
    m = dropOldScreens(m, current);
    Shaped turns = trimTurnsBatched(m, current, options.maxPastTurns, options.keepPastTurns);
    m = trimStepsBatched(turns.messages, turns.start, options.maxSteps, options.keepSteps);
    // The remaining passes lose more detail and run only when the text is still over the limit.
    if (textSize(m) <= options.historyCharLimit) return Shaped{std::move(m), turns.start};
    m = elideToolResults(m, options.keepFullResults);
    auto blocks = screenBlocks(m, turns.start);
    std::optional<std::int64_t> keepFrom;
    // The first remaining listing marks where capHistory must stop, so the size cap cannot delete
    // it.
    if (!blocks.empty()) keepFrom = static_cast<std::int64_t>(blocks.front().message);
    auto [capped, removed] = capHistory(m, options.historyCharLimit, turns.start, keepFrom);
    // capHistory removes messages only before the input, so subtracting their number gives its new
    // index.
    return Shaped{std::move(capped), turns.start - removed};
}

}  // namespace ToviModels
