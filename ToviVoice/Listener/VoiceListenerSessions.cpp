// Recognised text per recognition session, and the transcript of the
// utterance in progress put together from its sessions.
#include <algorithm>
#include <cmath>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace ToviVoice {
namespace Text = ToviPlatform::Text;
namespace {

// Characters that join strips from the start of a part, where punctuation left over from a cut
// sentence tends to stand: ", then go" becomes "then go".
bool isSeparator(char32_t c) {
    switch (c) {
        case U'.':
        case U',':
        case U'\u2026':
        case U';':
        case U':':
        case U'!':
        case U'?':
        case U'-':
        case U'\u2013':
        case U' ':
            return true;
        default:
            return Text::inSet(c, Text::CharSet::whitespacesAndNewlines);
    }
}

// A session's finals followed by its volatile text.
std::string joinedText(const SessionText& entry) {
    auto parts = entry.finals;
    if (entry.volatileText) parts.push_back(entry.volatileText->text);
    return VoiceListener::join(parts);
}

}  // namespace

// One letter or digit is enough: "7" has words, while "..." and an empty string have none.
bool VoiceListener::hasWords(const std::string& text) {
    const auto scalars = Text::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(),
                       [](char32_t c) { return Text::inSet(c, Text::CharSet::alphanumerics); });
}

// Strips leading separators from each part, drops parts without words, and tidies the rest into
// one line. From "hello ." and ", then  go" it keeps "hello ." and "then  go", joins them to
// "hello . then go" with single spaces, closes the gap before the full stop, and returns "Hello.
// then go". With nothing kept the result is empty.
std::string VoiceListener::join(const std::vector<std::string>& parts) {
    static const ToviPlatform::Regex spaces(R"(\s+)");
    static const ToviPlatform::Regex spaceBeforePunctuation(R"(\s+([,.;:!?]))");
    std::vector<std::string> kept;
    for (const auto& part : parts) {
        const auto scalars = Text::scalars(part);
        std::size_t first = 0;
        while (first < scalars.size() && isSeparator(scalars[first])) ++first;
        const auto rest = Text::fromScalars(
            std::vector<char32_t>(scalars.begin() + static_cast<std::ptrdiff_t>(first), scalars.end()));
        if (!hasWords(rest)) continue;
        kept.push_back(Text::trimmed(rest));
    }
    if (kept.empty()) return "";
    auto text = spaceBeforePunctuation.replace(spaces.replace(Text::joined(kept, " "), " "), "$1");
    const auto head = Text::prefix(text, 1);
    const auto headScalars = Text::scalars(head);
    if (!headScalars.empty() && Text::isLowercase(headScalars.front()))
        text = Text::uppercased(head) + Text::dropPrefix(text, 1);
    return text;
}

// Chooses between a final and the volatile text it replaces. If both began together and the final
// has fewer words, the volatile wins: for "go" against "go home now", 1 is less than 3. An equal
// count keeps the final, and so does a final that matches a command phrase, however short.
std::string VoiceListener::betterFinal(const std::string& final, const std::string& volatileText, bool sameStart,
                                       const std::vector<std::string>& commandPhrases) {
    const auto said = TranscriptWords::words(final);
    // A command phrase the recogniser chose over its general model's words stays.
    if (std::any_of(commandPhrases.begin(), commandPhrases.end(),
                    [&](const std::string& phrase) { return TranscriptWords::words(phrase) == said; }))
        return final;
    const auto finalWords = said.size();
    const auto volatileWords = TranscriptWords::words(volatileText).size();
    if (sameStart && volatileWords >= 1 && finalWords < volatileWords) return volatileText;
    return final;
}

std::string VoiceListener::textLocked(const std::vector<std::int64_t>& sessions) const {
    std::vector<std::string> parts;
    for (const auto session : sessions) {
        const auto found = f_.texts.find(session);
        if (found == f_.texts.end()) continue;
        const auto& entry = found->second;
        // A replaced session is left out only once its successor has words. Until then its own
        // text stays, so the transcript doesn't lose words while the successor is still silent.
        if (entry.supersededBy) {
            const auto successor = f_.texts.find(*entry.supersededBy);
            if (successor != f_.texts.end() && hasWords(joinedText(successor->second))) continue;
        }
        parts.push_back(joinedText(entry));
    }
    return join(parts);
}

// Joins the sessions from utterFirst upwards and caches the result. Code that changes f_.texts or
// utterFirst must also reset cachedTranscript, as handleSegment and dropTextsLocked do, or the old
// text is returned. The caller holds lock_.
std::string VoiceListener::transcriptLocked() {
    if (f_.cachedTranscript) return *f_.cachedTranscript;
    std::vector<std::int64_t> sessions;
    for (auto it = f_.texts.lower_bound(f_.utterFirst); it != f_.texts.end(); ++it) sessions.push_back(it->first);
    f_.cachedTranscript = textLocked(sessions);
    return *f_.cachedTranscript;
}

// Merges one segment into its session's text under lock_ and, if the transcript changed, emits a
// partial after the lock is released.
void VoiceListener::handleSegment(const RecognizedSegment& segment) {
    const std::int64_t s = segment.session;
    const auto now = uptimeNow();
    std::optional<std::string> partial;
    {
        std::lock_guard guard(lock_);
        // With utterFirst at 5, a late segment of session 3 counts only if that session still has
        // texts or a pending end; otherwise its utterance was dropped.
        if (s < f_.utterFirst && !f_.texts.contains(s) && !f_.pendingEnds.contains(s)) return;
        SessionText entry = f_.texts.contains(s) ? f_.texts[s] : SessionText{};
        if (segment.isFinal) {
            auto text = segment.text;
            // A comparison with a time that is no number is false, so such a
            // volatile is not taken as overlapping and stays.
            if (entry.volatileText && entry.volatileText->start < segment.end - 0.01) {
                const auto& v = *entry.volatileText;
                // Times are in seconds. A volatile from 1.00 to 2.40 and a final from 1.02 to 2.20
                // share a start: 2.40 is within 2.50 and the starts differ by 0.02. A volatile
                // ending at 3.00 reaches past the final, so its higher word count proves nothing
                // and the final is kept.
                const bool sameStart = v.end <= segment.end + 0.3 && std::abs(v.start - segment.start) < 0.05;
                text = betterFinal(text, v.text, sameStart, f_.commandPhrases);
                entry.volatileText.reset();
            }
            if (hasWords(text)) entry.finals.push_back(text);
        } else if (hasWords(segment.text)) {
            entry.volatileText =
                SessionText::Volatile{.text = segment.text, .start = segment.start, .end = segment.end};
        } else {
            // A volatile without words withdraws the one before it; the finals stay.
            entry.volatileText.reset();
        }
        f_.texts[s] = std::move(entry);
        f_.cachedTranscript.reset();
        // Segments of earlier sessions update their own text but must not show up as a partial of
        // the current utterance.
        if (s >= f_.utterFirst) {
            const auto t = transcriptLocked();
            if (!t.empty()) {
                f_.lastTextWall = now;
                f_.everHadText = true;
                // Unchanged text still refreshes lastTextWall above but sends no partial. In
                // push-to-talk, partials need the key held.
                if (t != f_.lastPartial && (f_.actual == ListenMode::continuous || f_.pushing)) {
                    f_.lastPartial = t;
                    ++f_.textVersion;
                    if (!f_.firstPartialWall) f_.firstPartialWall = now;
                    partial = t;
                }
            }
        }
    }
    if (partial) emit(VoiceEvent{VoiceEvent::Partial{*partial}});
}

// Forgets the utterance's sessions up to upTo; the caller holds lock_. With utterFirst at 4, upTo
// 6 and a pending end for 5, the texts of 4 to 6 are erased, the job waits for 4 and 6 only, and
// utterFirst becomes 7. With upTo 2 no text is erased and utterFirst stays at 4.
void VoiceListener::dropTextsLocked(std::int64_t upTo) {
    const auto first = f_.utterFirst;
    for (auto it = f_.texts.lower_bound(first); it != f_.texts.end() && it->first <= upTo;) it = f_.texts.erase(it);
    f_.cachedTranscript.reset();
    if (upTo >= first && recognizer_) {
        std::vector<int> sessions;
        for (auto k = first; k <= upTo; ++k)
            if (!f_.pendingEnds.contains(k)) sessions.push_back(static_cast<int>(k));
        // Lets the recogniser finish and release the dropped sessions; the
        // job holds the recogniser, not the listener.
        if (!sessions.empty())
            jobs_.start([recognizer = recognizer_, sessions = std::move(sessions)] {
                for (const int k : sessions) static_cast<void>(recognizer->waitClosed(k, droppedCloseWait));
            });
    }
    f_.utterFirst = std::max(f_.utterFirst, upTo + 1);
    f_.cachedTranscript.reset();
    f_.lastPartial.clear();
    f_.firstPartialWall.reset();
}

}  // namespace ToviVoice
