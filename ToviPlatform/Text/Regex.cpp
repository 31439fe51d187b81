/*
 * Runs ICU regular expressions over the caller's UTF-8 and reports matches as byte ranges of that
 * text. The constructor compiles the pattern once; a call wraps its text in a Subject, which
 * repairs ill-formed bytes, opens a fresh matcher on it through Impl::start, and maps a hit back
 * to source offsets in Impl::current. Methods that walk the matches go through Impl::each, whose
 * callback returns false to stop. The Subject must outlive the Run that reads it, because the
 * matcher works on its bytes in place.
 */
#include "ToviPlatform/Text/Regex.h"

#include "ToviPlatform/Text/Text.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>

namespace ToviPlatform {

namespace {

uint32_t flagsOf(const RegexOptions& o) {
    uint32_t flags = 0;
    if (o.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (o.multiline) flags |= UREGEX_MULTILINE;
    if (o.dotMatchesNewlines) flags |= UREGEX_DOTALL;
    if (o.ignoreWhitespace) flags |= UREGEX_COMMENTS;
    if (o.literal) flags |= UREGEX_LITERAL;
    return flags;
}

// The text as the matcher reads it: well-formed UTF-8, with a way back to
// byte offsets of the caller's text when it had to be repaired.
class Subject {
public:
    explicit Subject(std::string_view text) {
        // Well-formed text is viewed in place, so the caller's bytes must stay alive as long as
        // the Subject.
        if (Text::isValidUTF8(text)) {
            view_ = text;
            return;
        }
        mapped_ = Text::sanitizeUTF8Mapped(text);
        view_ = mapped_.text;
    }
    // After a repair view_ points into mapped_.text, so a copied Subject would view the other
    // object's bytes.
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    std::string_view view() const { return view_; }
    // sanitizeUTF8Mapped ends its offsets with the source size, so they are non-empty after any
    // repair.
    bool repaired() const { return !mapped_.sourceOffsets.empty(); }
    // The bytes 'a', FF, 'b' become five bytes with source offsets 0, 1, 1, 1, 2, 3: offset 4 maps
    // to 2, and the end, offset 5, maps to 3.
    std::size_t toSource(std::size_t offset) const { return repaired() ? mapped_.sourceOffsets[offset] : offset; }
    // First offset of the repaired text whose source lies at or after `offset`.
    std::size_t fromSource(std::size_t offset) const {
        if (!repaired()) return offset;
        const auto& o = mapped_.sourceOffsets;
        // The offsets never decrease, so a binary search works; in the example above, source
        // offset 2 gives 4.
        return static_cast<std::size_t>(std::lower_bound(o.begin(), o.end(), offset) - o.begin());
    }

private:
    Text::MappedText mapped_;
    std::string_view view_;
};

// Expands an NSRegularExpression template: "$n" takes as many digits as the
// group count has, "\x" is x, anything else is literal.
void expandTemplate(std::string& out, std::string_view tmpl, std::string_view text, const RegexMatch& m) {
    // groups[0] is the whole match, so there is one capture group fewer than entries.
    // Impl::current fills that entry for every match.
    const std::size_t groups = m.groups.size() - 1;
    std::size_t maxDigits = 1;
    // Twelve groups allow two digits after the dollar, nine groups only one.
    for (std::size_t g = groups; g >= 10; g /= 10) ++maxDigits;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        const char ch = tmpl[i];
        // A backslash at the very end has nothing to escape and falls through to the literal
        // branch.
        if (ch == '\\' && i + 1 < tmpl.size()) {
            out.push_back(tmpl[++i]);
        } else if (ch == '$' && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
            std::size_t number = 0, digits = 0;
            while (digits < maxDigits && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
                const std::size_t next = number * 10 + static_cast<std::size_t>(tmpl[i + 1] - '0');
                // With 12 groups, "$13" stops after the 1: it inserts group 1 and leaves the 3 as
                // literal text.
                if (digits > 0 && next > groups) break;
                number = next;
                ++digits;
                ++i;
            }
            // A first digit beyond the group count is used up but adds nothing: "$5" with three
            // groups leaves no text.
            if (number <= groups) out += m.group(text, number);
        } else {
            out.push_back(ch);
        }
    }
}

}  // namespace

struct Regex::Impl {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> compiled;
    std::size_t groups = 0;

    // One matcher per call: matchers are not thread-safe, the pattern is.
    struct Run {
        std::unique_ptr<icu::RegexMatcher> matcher;
        UText text = UTEXT_INITIALIZER;
        // UTEXT_INITIALIZER makes closing valid even when nothing was opened.
        ~Run() { utext_close(&text); }
    };

    void start(Run& run, std::string_view subject) const {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&run.text, subject.data(), static_cast<int64_t>(subject.size()), &status);
        run.matcher.reset(compiled->matcher(status));
        // ICU calls do nothing once status holds a failure, so this check covers utext_openUTF8 as
        // well.
        if (U_FAILURE(status) || !run.matcher)
            throw RegexError(std::string("regex matcher failed: ") + u_errorName(status));
        run.matcher->reset(&run.text);
    }

    RegexMatch current(const Run& run, const Subject& subject) const {
        RegexMatch m;
        const int32_t n = run.matcher->groupCount();
        m.groups.reserve(static_cast<std::size_t>(n) + 1);
        for (int32_t g = 0; g <= n; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            // Both calls count in the UText's native units, which for UTF-8 are bytes of the
            // subject's view. A group that took no part reports -1.
            const int64_t b = run.matcher->start64(g, status);
            const int64_t e = run.matcher->end64(g, status);
            if (U_FAILURE(status) || b < 0) {
                m.groups.emplace_back(std::nullopt);
                continue;
            }
            const std::size_t lo = subject.toSource(static_cast<std::size_t>(b));
            const std::size_t hi = subject.toSource(static_cast<std::size_t>(e));
            m.groups.emplace_back(ByteRange{lo, hi - lo});
        }
        return m;
    }

    template <class F>
    void each(std::string_view text, F&& f) const {
        const Subject subject(text);
        Run run;
        start(run, subject.view());
        UErrorCode status = U_ZERO_ERROR;
        // find resumes after the previous match and steps on after an empty one, so the walk ends.
        // An ICU error ends it too, without an exception.
        while (run.matcher->find(status) && U_SUCCESS(status)) {
            if (!f(current(run, subject))) break;
        }
    }
};

std::string RegexMatch::group(std::string_view text, std::size_t i) const {
    if (i >= groups.size() || !groups[i]) return "";
    const ByteRange r = *groups[i];
    // Covers a text shorter than the one that was matched, where substr would throw.
    if (r.location > text.size()) return "";
    return Text::sanitizeUTF8(text.substr(r.location, r.length));
}

Regex::Regex(std::string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::string(pattern);
    // fromUTF8 would turn bad bytes into U+FFFD, and the pattern would then match something else.
    if (!Text::isValidUTF8(pattern)) throw RegexError("the pattern is not valid UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    impl_->compiled.reset(icu::RegexPattern::compile(source, flagsOf(options), where, status));
    if (U_FAILURE(status) || !impl_->compiled) {
        throw RegexError("invalid regular expression \"" + impl_->pattern + "\": " + u_errorName(status) +
                         " at offset " + std::to_string(where.offset));
    }
    // The capture count is read once from a throwaway matcher, so groupCount needs none later.
    std::unique_ptr<icu::RegexMatcher> probe(impl_->compiled->matcher(status));
    if (U_FAILURE(status) || !probe) throw RegexError(std::string("regex matcher failed: ") + u_errorName(status));
    impl_->groups = static_cast<std::size_t>(probe->groupCount());
}

// Defined here, where Impl is complete, as the deleter of unique_ptr needs. A moved-from Regex has
// no Impl and may only be destroyed or assigned to.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view text) const {
    bool found = false;
    impl_->each(text, [&](const RegexMatch&) {
        found = true;
        return false;
    });
    return found;
}

bool Regex::matchesWhole(std::string_view text) const {
    const Subject subject(text);
    Impl::Run run;
    impl_->start(run, subject.view());
    UErrorCode status = U_ZERO_ERROR;
    // This is not a find checked for length: "a|ab" finds "a" first in "ab", yet matches the whole
    // of it.
    return run.matcher->matches(status) && U_SUCCESS(status);
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::size_t fromByte) const {
    // An offset equal to the size is allowed, so a pattern such as "$" can still match at the end.
    if (fromByte > text.size()) return std::nullopt;
    const Subject subject(text);
    Impl::Run run;
    impl_->start(run, subject.view());
    // Start on a scalar boundary of the text the matcher reads.
    std::size_t from = subject.fromSource(fromByte);
    // In well-formed text fromSource returns the offset unchanged, so offset 1 inside a two-byte é
    // still has to move on to 2.
    const std::string_view v = subject.view();
    while (from < v.size() && (static_cast<unsigned char>(v[from]) & 0xC0) == 0x80) ++from;
    UErrorCode status = U_ZERO_ERROR;
    if (!run.matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) return std::nullopt;
    return impl_->current(run, subject);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> out;
    impl_->each(text, [&](RegexMatch m) {
        out.push_back(std::move(m));
        return true;
    });
    return out;
}

std::size_t Regex::count(std::string_view text) const {
    std::size_t n = 0;
    impl_->each(text, [&](const RegexMatch&) {
        ++n;
        return true;
    });
    return n;
}

std::string Regex::replace(std::string_view text, std::string_view replacementTemplate) const {
    std::string out;
    out.reserve(text.size());
    // Where the previous match ended. Matches come in order and do not overlap, so r.location is
    // never before it: \d with "<$0>" turns "a1b2" into "a<1>b<2>".
    std::size_t last = 0;
    impl_->each(text, [&](const RegexMatch& m) {
        const ByteRange r = m.range();
        out += Text::sanitizeUTF8(text.substr(last, r.location - last));
        expandTemplate(out, replacementTemplate, text, m);
        last = r.end();
        return true;
    });
    out += Text::sanitizeUTF8(text.substr(last));
    return out;
}

std::vector<std::string> Regex::split(std::string_view text) const {
    std::vector<std::string> out;
    std::size_t last = 0;
    impl_->each(text, [&](const RegexMatch& m) {
        const ByteRange r = m.range();
        if (r.length == 0) return true;  // an empty match does not split
        out.push_back(Text::sanitizeUTF8(text.substr(last, r.location - last)));
        last = r.end();
        return true;
    });
    // The tail is pushed even when empty, so there is at least one piece: splitting "a,,b" on ","
    // gives "a", "" and "b", and an empty text gives one empty piece.
    out.push_back(Text::sanitizeUTF8(text.substr(last)));
    return out;
}

const std::string& Regex::pattern() const { return impl_->pattern; }

std::size_t Regex::groupCount() const { return impl_->groups; }

std::string Regex::escapedPattern(std::string_view text) {
    static constexpr std::string_view meta = "\\*?+[](){}^$|./";
    std::string out;
    out.reserve(text.size() + 8);
    // Going byte by byte is enough: the bytes of multi-byte sequences are 0x80 or above and never
    // equal one of these ASCII characters. "a.b" becomes "a\.b".
    for (char ch : text) {
        if (meta.find(ch) != std::string_view::npos) out.push_back('\\');
        out.push_back(ch);
    }
    return out;
}

std::string Regex::escapedTemplate(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char ch : text) {
        // These are the two characters expandTemplate reads specially; "$5" becomes "\$5", which
        // it expands back to "$5".
        if (ch == '\\' || ch == '$') out.push_back('\\');
        out.push_back(ch);
    }
    return out;
}

}  // namespace ToviPlatform
