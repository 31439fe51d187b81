/*
 * Reads UTF-8 one scalar at a time through decodeAt, which gives U+FFFD for an ill-formed sequence
 * and advances by at least one byte, so the loops built on it end on any input. ASCII and other
 * simple text take short paths; the rest goes to ICU for cluster breaks, case and normalization,
 * repaired first where it is ill-formed. Offsets handed out count bytes of the caller's text,
 * translated back through MappedText when a repaired copy was read. The state shared between calls
 * is the pool of break iterators, kept behind a mutex.
 */
#include "ToviPlatform/Text/Text.h"

#include "ToviPlatform/System/Assert.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ToviPlatform::Text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// --- UTF-8 decoding ------------------------------------------------------

struct Decoded {
    char32_t scalar;
    // Counts source bytes, not the bytes of the scalar when encoded: a stray byte has length 1
    // although U+FFFD takes three.
    std::size_t length;
    // Tells a U+FFFD that stands in the text from one put in place of bad bytes.
    bool valid;
};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one scalar at i (i < s.size()). An ill-formed sequence yields
// U+FFFD for its maximal subpart, as the Unicode best practice says.
Decoded decodeAt(std::string_view s, std::size_t i) {
    // Plain char may be signed, which would break the range comparisons below.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const unsigned char b0 = p[i];
    if (b0 < 0x80) return {b0, 1, true};
    // 80 to BF are continuation bytes without a lead; C0 and C1 could only begin overlong forms of
    // ASCII.
    if (b0 < 0xC2) return {kReplacement, 1, false};
    if (b0 < 0xE0) {
        // C3 A9 gives (3 << 6) | 29 in hex, which is E9, é.
        if (i + 1 < n && isContinuation(p[i + 1]))
            return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[i + 1] & 0x3F)), 2, true};
        // Only the lead is used up, so in C3 41 the 'A' is still read on its own.
        return {kReplacement, 1, false};
    }
    if (b0 < 0xF0) {
        if (i + 1 >= n) return {kReplacement, 1, false};
        const unsigned char b1 = p[i + 1];
        // After E0 a second byte below A0 would be an overlong form of a scalar under U+0800;
        // after ED one above 9F would encode a surrogate.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (b1 < lo || b1 > hi) return {kReplacement, 1, false};
        // The first two bytes were a good start, so they share one U+FFFD: E2 82 41 gives U+FFFD
        // and then 'A'.
        if (i + 2 >= n || !isContinuation(p[i + 2])) return {kReplacement, 2, false};
        return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (p[i + 2] & 0x3F)), 3, true};
    }
    if (b0 < 0xF5) {
        if (i + 1 >= n) return {kReplacement, 1, false};
        const unsigned char b1 = p[i + 1];
        // After F0 a second byte below 90 would be an overlong form of a scalar under U+10000;
        // after F4 one above 8F would pass U+10FFFF.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lo || b1 > hi) return {kReplacement, 1, false};
        if (i + 2 >= n || !isContinuation(p[i + 2])) return {kReplacement, 2, false};
        if (i + 3 >= n || !isContinuation(p[i + 3])) return {kReplacement, 3, false};
        // F0 9F 98 80 gives 1F000 | 600 | 0 in hex, which is U+1F600.
        return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                                      (p[i + 3] & 0x3F)),
                4, true};
    }
    // F5 to FF cannot begin any scalar up to U+10FFFF.
    return {kReplacement, 1, false};
}

void appendUTF8(std::string& out, char32_t c) {
    // Surrogates and values past the last scalar have no UTF-8 form, so the output stays
    // well-formed for any input. fromUTF16 relies on this for lone surrogates.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// --- Grapheme clusters ---------------------------------------------------

// Character break iterators are not thread-safe; keep a small pool of clones.
// Never destroyed: detached jobs may still count clusters while the process exits.
class BreakPool {
public:
    static BreakPool& shared() {
        // The language runs this initialization once even when threads race; if the constructor
        // throws, the next call tries again.
        static BreakPool* pool = new BreakPool;
        return *pool;
    }
    // The caller owns the iterator until it passes it to give, so no two threads work with the
    // same one.
    std::unique_ptr<icu::BreakIterator> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            auto it = std::move(free_.back());
            free_.pop_back();
            return it;
        }
        // Cloned under the lock, since the prototype is shared. The prototype itself never walks a
        // text.
        return std::unique_ptr<icu::BreakIterator>(prototype_->clone());
    }
    void give(std::unique_ptr<icu::BreakIterator> it) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Caps the idle iterators, not those in use; one returned to a full pool is destroyed.
        if (free_.size() < 32) free_.push_back(std::move(it));
    }

private:
    BreakPool() {
        UErrorCode status = U_ZERO_ERROR;
        prototype_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !prototype_) throw std::runtime_error("ICU character break iterator is unavailable");
    }
    std::mutex mutex_;
    std::unique_ptr<icu::BreakIterator> prototype_;
    std::vector<std::unique_ptr<icu::BreakIterator>> free_;
};

// True when every scalar is below U+0300: there every scalar is a cluster of
// its own except CR LF (no such scalar extends, prepends or joins).
bool isSimpleForClusters(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (p[i] < 0x80) continue;
        // Leads C2 to CB cover U+0080 to U+02FF: CB BF is (B << 6) | 3F in hex, which is 2FF. A
        // lead without its continuation byte returns false, so text that passes is also
        // well-formed.
        if (p[i] >= 0xC2 && p[i] <= 0xCB && i + 1 < s.size() && isContinuation(p[i + 1])) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Calls f(end) with the byte offset where each cluster ends, in order, until f
// returns false. Offsets are into s.
template <class F>
void eachClusterEnd(std::string_view s, F&& f) {
    if (s.empty()) return;
    if (isSimpleForClusters(s)) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        for (std::size_t i = 0; i < s.size();) {
            // The check above leaves only one-byte and two-byte scalars here, so the lead byte
            // alone gives the length.
            std::size_t len = p[i] < 0x80 ? 1 : 2;
            if (p[i] == '\r' && i + 1 < s.size() && p[i + 1] == '\n') len = 2;
            i += len;
            if (!f(i)) return;
        }
        return;
    }
    const bool valid = isValidUTF8(s);
    // Declared outside the branch because text views its bytes until the walk is over.
    MappedText mapped;
    std::string_view text = s;
    if (!valid) {
        mapped = sanitizeUTF8Mapped(s);
        text = mapped.text;
    }
    auto& pool = BreakPool::shared();
    auto it = pool.take();
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    // The UText reads the bytes in place and counts in bytes, so the breaks ICU reports are byte
    // offsets of text. A failure here stays in status and makes setText do nothing, so one check
    // covers both.
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(&ut, status);
    if (U_FAILURE(status)) {
        utext_close(&ut);
        pool.give(std::move(it));
        throw std::runtime_error("ICU could not read the text for cluster breaks");
    }
    // Goes to offset 0, which is not the end of any cluster and is not reported.
    it->first();
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        const auto end = static_cast<std::size_t>(b);
        // The last break equals the size of the text, which sourceOffsets covers with its extra
        // entry. Stopping early must break, not return, so that the iterator is still detached and
        // given back below.
        if (!f(valid ? end : mapped.sourceOffsets[end])) break;
    }
    // Detach the iterator from our text before it goes back to the pool.
    UText empty = UTEXT_INITIALIZER;
    status = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &status);
    it->setText(&empty, status);
    utext_close(&empty);
    utext_close(&ut);
    pool.give(std::move(it));
}

// --- ICU helpers -----------------------------------------------------------

// Sanitized copy only when needed; `keep` owns the bytes in that case.
std::string_view wellFormed(std::string_view s, std::string& keep) {
    // The view points into s or into keep, so both must outlive it.
    if (isValidUTF8(s)) return s;
    keep = sanitizeUTF8(s);
    return keep;
}

icu::StringPiece piece(std::string_view s) { return icu::StringPiece(s.data(), static_cast<int32_t>(s.size())); }

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU ") + what + " failed: " + u_errorName(status));
}

// Turkish and Azeri map I and i differently from the root locale.
bool isTurkic(const char* locale) {
    if (locale == nullptr) return false;
    for (const char* lang : {"tr", "az"}) {
        // When two characters match, locale[2] exists, at worst as the terminator. "tr", "tr_TR"
        // and "az-Latn" pass; "trv", another language, does not.
        if (std::strncmp(locale, lang, 2) == 0 && (locale[2] == '\0' || locale[2] == '_' || locale[2] == '-'))
            return true;
    }
    return false;
}

const char* localeOrRoot(const char* locale) { return locale ? locale : kPOSIXLocale; }

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

// 0 is NFC, 1 is NFD and anything else NFKC. ICU owns these instances, so the reference stays
// valid and must not be deleted.
const icu::Normalizer2& normalizer(int which) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = nullptr;
    switch (which) {
        case 0:
            n = icu::Normalizer2::getNFCInstance(status);
            break;
        case 1:
            n = icu::Normalizer2::getNFDInstance(status);
            break;
        default:
            n = icu::Normalizer2::getNFKCInstance(status);
            break;
    }
    check(status, "normalizer");
    return *n;
}

std::string normalize(std::string_view s, int which) {
    std::string keep;
    const std::string_view text = wellFormed(s, keep);
    // ASCII reads the same in all the forms offered here.
    if (isASCII(text)) return std::string(text);
    const icu::Normalizer2& n = normalizer(which);
    UErrorCode status = U_ZERO_ERROR;
    // A failed check is not an error: the full normalization then runs with a fresh status.
    if (n.isNormalizedUTF8(piece(text), status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    std::string out;
    // The sink appends to out; the number is only a hint for how much to reserve.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    n.normalizeUTF8(0, piece(text), sink, nullptr, status);
    check(status, "normalization");
    return out;
}

std::string caseFold(std::string_view text, const char* locale) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (isTurkic(locale)) {
        std::string lower;
        icu::StringByteSink<std::string> lowerSink(&lower, static_cast<int32_t>(text.size()));
        icu::CaseMap::utf8ToLower(locale, 0, piece(text), lowerSink, nullptr, status);
        check(status, "lower-casing");
        icu::CaseMap::utf8Fold(U_FOLD_CASE_EXCLUDE_SPECIAL_I, piece(lower), sink, nullptr, status);
    } else {
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text), sink, nullptr, status);
    }
    check(status, "case folding");
    return out;
}

std::string stripNonspacingMarks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        // Needs decomposed text: é as one scalar is a letter and would stay, while e with U+0301
        // loses the mark. Spacing marks are of another category and are kept.
        if (u_charType(static_cast<UChar32>(d.scalar)) != U_NON_SPACING_MARK) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

}  // namespace

bool isASCII(std::string_view s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = asciiLowercased(ch);
    return out;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    // Equal sizes also let the loop index b by the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLowercased(a[i]) != asciiLowercased(b[i])) return false;
    return true;
}

// --- UTF-8 and scalars -----------------------------------------------------

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Skips the decoder for ASCII. An empty string never enters the loop and is valid.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decodeAt(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::string sanitizeUTF8(std::string_view s) {
    // Beyond this point the result can grow: each bad sequence becomes the three bytes of U+FFFD,
    // even when it was one byte long.
    if (isValidUTF8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (d.valid)
            out.append(s.substr(i, d.length));
        else
            appendUTF8(out, kReplacement);
        i += d.length;
    }
    return out;
}

MappedText sanitizeUTF8Mapped(std::string_view s) {
    MappedText m;
    m.text.reserve(s.size() + 8);
    m.sourceOffsets.reserve(s.size() + 9);
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        const std::size_t before = m.text.size();
        if (d.valid)
            m.text.append(s.substr(i, d.length));
        else
            appendUTF8(m.text, kReplacement);
        // Each byte written for a scalar gets the offset where that scalar starts in s. 'a', FF
        // gives four bytes with offsets 0, 1, 1, 1, then 2 for the end.
        m.sourceOffsets.insert(m.sourceOffsets.end(), m.text.size() - before, i);
        i += d.length;
    }
    // With this entry there is one offset more than bytes, so the end of a range can be translated
    // too.
    m.sourceOffsets.push_back(s.size());
    return m;
}

std::vector<char32_t> scalars(std::string_view s) {
    std::vector<char32_t> out;
    // An upper bound, since each scalar takes at least one byte.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        out.push_back(d.scalar);
        i += d.length;
    }
    return out;
}

std::string fromScalars(const std::vector<char32_t>& list) {
    std::string out;
    out.reserve(list.size());
    for (char32_t c : list) appendUTF8(out, c);
    return out;
}

std::string fromScalar(char32_t scalar) {
    std::string out;
    appendUTF8(out, scalar);
    return out;
}

std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        // Must count as toUTF16 writes: two units above U+FFFF, one for the rest, U+FFFD included.
        units += d.scalar > 0xFFFF ? 2 : 1;
        i += d.length;
    }
    return units;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (d.scalar > 0xFFFF) {
            // For U+1F600 v is F600 in hex: v >> 10 is 3D and the low ten bits are 200, which
            // gives D83D DE00.
            const char32_t v = d.scalar - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.scalar));
        }
        i += d.length;
    }
    return out;
}

std::string fromUTF16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // A high surrogate counts only with a low one right after it. D83D DE00 gives 10000 + F400
        // + 200 in hex, which is 1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, u);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

// --- Grapheme clusters -------------------------------------------------------

std::vector<std::size_t> clusterBoundaries(std::string_view s) {
    // The leading 0 is there even for an empty text, so there is one entry more than clusters and
    // size() - 1 is their count.
    std::vector<std::size_t> out{0};
    eachClusterEnd(s, [&](std::size_t end) {
        out.push_back(end);
        return true;
    });
    return out;
}

std::size_t clusterCount(std::string_view s) {
    std::size_t count = 0;
    eachClusterEnd(s, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::vector<std::string> clusters(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    eachClusterEnd(s, [&](std::size_t end) {
        // Slices the source, not the repaired copy, so the ends must be source offsets; each piece
        // is then repaired by itself.
        out.push_back(sanitizeUTF8(s.substr(start, end - start)));
        start = end;
        return true;
    });
    return out;
}

std::size_t byteOffsetOfCluster(std::string_view s, std::size_t i) {
    if (i == 0) return 0;
    // Starting at the end means that an i past the last cluster gives the whole size: prefix then
    // returns all of the text and dropPrefix nothing.
    std::size_t seen = 0, offset = s.size();
    eachClusterEnd(s, [&](std::size_t end) {
        if (++seen == i) {
            offset = end;
            return false;
        }
        return true;
    });
    return offset;
}

std::string prefix(std::string_view s, std::size_t n) { return sanitizeUTF8(s.substr(0, byteOffsetOfCluster(s, n))); }

std::string dropPrefix(std::string_view s, std::size_t n) { return sanitizeUTF8(s.substr(byteOffsetOfCluster(s, n))); }

namespace {
// Byte offset where the last n clusters begin.
std::size_t startOfLastClusters(std::string_view s, std::size_t n) {
    if (n == 0) return s.size();
    const auto b = clusterBoundaries(s);
    const std::size_t count = b.size() - 1;
    // "abcd" has boundaries 0 to 4 and a count of 4, so n = 1 gives b[3] = 3: suffix returns "d"
    // and dropSuffix "abc".
    return n >= count ? 0 : b[count - n];
}
}  // namespace

std::string suffix(std::string_view s, std::size_t n) { return sanitizeUTF8(s.substr(startOfLastClusters(s, n))); }

std::string dropSuffix(std::string_view s, std::size_t n) {
    return sanitizeUTF8(s.substr(0, startOfLastClusters(s, n)));
}

// --- Offsets between encodings ---------------------------------------------

std::size_t utf8ToUTF16Offset(std::string_view s, std::size_t byteOffset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        // A scalar counts only when all of it lies before the offset, so an offset inside one
        // rounds down: byte 1 of a two-byte é gives 0.
        if (i + d.length > byteOffset) break;
        units += d.scalar > 0xFFFF ? 2 : 1;
        i += d.length;
    }
    return units;
}

std::size_t utf16ToUTF8Offset(std::string_view s, std::size_t utf16Offset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        const std::size_t width = d.scalar > 0xFFFF ? 2 : 1;
        // An offset between the two halves of a surrogate pair gives the start of that scalar: for
        // U+1F600 alone, unit 1 gives byte 0. One past the end gives s.size().
        if (units + width > utf16Offset) return i;
        units += width;
        i += d.length;
    }
    return s.size();
}

std::size_t utf8ToClusterIndex(std::string_view s, std::size_t byteOffset) {
    std::size_t index = 0;
    eachClusterEnd(s, [&](std::size_t end) {
        // A cluster that ends at the offset counts as passed. With e, U+0301 and x, ending at 3
        // and 4, offset 2 gives index 0 and offset 3 gives 1; an offset at or past the end gives
        // the cluster count.
        if (end > byteOffset) return false;
        ++index;
        return true;
    });
    return index;
}

// --- Case, folding, normalization --------------------------------------------

namespace {
std::string mapCase(std::string_view s, const char* locale, bool upper) {
    locale = localeOrRoot(locale);
    std::string keep;
    const std::string_view text = wellFormed(s, keep);
    if (isASCII(text) && !isTurkic(locale)) return upper ? asciiUpper(text) : asciiLowercased(text);
    std::string out;
    // The result may differ in length from the input: ß upper-cases to SS.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (upper)
        icu::CaseMap::utf8ToUpper(locale, 0, piece(text), sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower(locale, 0, piece(text), sink, nullptr, status);
    check(status, "case mapping");
    return out;
}
}  // namespace

std::string lowercased(std::string_view s, const char* locale) { return mapCase(s, locale, false); }
std::string uppercased(std::string_view s, const char* locale) { return mapCase(s, locale, true); }

std::string widthFolded(std::string_view s) {
    std::string keep;
    const std::string_view text = wellFormed(s, keep);
    if (isASCII(text)) return std::string(text);
    // The canonical forms know nothing of wide and narrow variants; their mappings are
    // compatibility ones, which the NFKC data holds.
    const icu::Normalizer2& nfkcNorm = normalizer(2);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        const auto type = u_getIntPropertyValue(static_cast<UChar32>(d.scalar), UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString raw;
        // Only these two kinds are replaced: fullwidth Ａ becomes A, while the ligature ﬁ, another
        // compatibility character, stays as it is.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
            nfkcNorm.getRawDecomposition(static_cast<UChar32>(d.scalar), raw)) {
            raw.toUTF8String(out);
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

std::string folded(std::string_view s, FoldOptions options, const char* locale) {
    locale = localeOrRoot(locale);
    std::string keep;
    const std::string_view text = wellFormed(s, keep);
    // ASCII has no marks and no width variants, so case is the one option that can change it.
    if (isASCII(text) && !isTurkic(locale)) return options.caseInsensitive ? asciiLowercased(text) : std::string(text);
    // The later steps read decomposed text and may leave some that is not, so the form is restored
    // after each. With width folding, halfwidth ｶ and its voicing mark become カ and U+3099, which
    // the final nfc joins to ガ.
    std::string t = nfd(text);
    if (options.widthInsensitive) t = nfd(widthFolded(t));
    if (options.caseInsensitive) t = nfd(caseFold(t, locale));
    // Runs last, so that it also removes marks the width and case steps brought in.
    if (options.diacriticInsensitive) t = stripNonspacingMarks(t);
    return nfc(t);
}

bool equalFolded(std::string_view a, std::string_view b, FoldOptions options, const char* locale) {
    locale = localeOrRoot(locale);
    // Gives the same answer as the folded comparison without building two strings.
    if (isASCII(a) && isASCII(b) && !isTurkic(locale))
        return options.caseInsensitive ? equalIgnoringASCIICase(a, b) : a == b;
    return folded(a, options, locale) == folded(b, options, locale);
}

bool containsFolded(std::string_view haystack, std::string_view needle, FoldOptions options, const char* locale) {
    locale = localeOrRoot(locale);
    if (needle.empty()) return false;
    // Fold cluster by cluster so that a match can only start and end where a
    // cluster of the haystack starts or ends.
    std::string text;
    std::vector<bool> atBoundary;  // indexed by byte offset of `text`
    text.reserve(haystack.size());
    // The empty text so far already has a boundary at 0, where the first cluster begins.
    atBoundary.push_back(true);
    std::size_t start = 0;
    const bool turkic = isTurkic(locale);
    eachClusterEnd(haystack, [&](std::size_t end) {
        const std::string_view cluster = haystack.substr(start, end - start);
        // One cluster is folded at a time, so ASCII clusters in mixed text avoid the ICU steps.
        if (!turkic && isASCII(cluster)) {
            for (char ch : cluster) text.push_back(options.caseInsensitive ? asciiLowercased(ch) : ch);
        } else {
            text += folded(cluster, options, locale);
        }
        // Bytes inside the folded cluster are marked false and its end true. When case is ignored,
        // "ß" folds to "ss" with boundaries only at 0 and 2: "SS" is found, but a single "s" is
        // not.
        atBoundary.resize(text.size() + 1, false);
        atBoundary[text.size()] = true;
        start = end;
        return true;
    });
    const std::string key = folded(needle, options, locale);
    // A needle of nothing but nonspacing marks can fold to nothing, and find would then report a
    // hit at every position.
    if (key.empty()) return false;
    // Moves on by one byte, not by the key's length, because a hit rejected for its boundaries may
    // overlap a good one. A hit ends at text.size() at the latest, which atBoundary covers.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (atBoundary[at] && atBoundary[at + key.size()]) return true;
    }
    return false;
}

std::string nfc(std::string_view s) { return normalize(s, 0); }
std::string nfd(std::string_view s) { return normalize(s, 1); }
std::string nfkc(std::string_view s) { return normalize(s, 2); }

// --- Character sets and trimming -------------------------------------------

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool inSet(char32_t c, CharSet set) {
    switch (set) {
        case CharSet::whitespaces:
            // Tab is a control character by category, so the space separator test alone would miss
            // it.
            return c == 0x09 || isSpaceSeparator(c);
        case CharSet::whitespacesAndNewlines:
            return c == 0x09 || isSpaceSeparator(c) || isNewline(c);
        case CharSet::newlines:
            return isNewline(c);
        case CharSet::decimalDigits:
            return isDecimalDigit(c);
        case CharSet::letters:
            // Marks belong here so that é passes in both its forms, as one scalar and as e with
            // U+0301.
            return isLetter(c) || isMark(c);
        case CharSet::alphanumerics:
            return isLetter(c) || isMark(c) || isNumber(c);
        case CharSet::punctuation:
            return isPunctuation(c);
        case CharSet::symbols:
            return isSymbol(c);
        case CharSet::controls:
            return isControl(c) || isFormat(c);
    }
    return false;
}

std::string replacingAll(std::string_view s, std::string_view part, std::string_view with) {
    // An empty part would be found at from again and again, and the loop would not end.
    if (part.empty()) return std::string(s);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = s.find(part); at != std::string_view::npos; at = s.find(part, from)) {
        out.append(s, from, at - from);
        out += with;
        // The search goes on in s after the replaced part, so inserted text is not searched: "a"
        // to "aa" turns "aba" into "aabaa".
        from = at + part.size();
    }
    out.append(s, from, std::string_view::npos);
    return out;
}

std::vector<std::string> components(std::string_view s, std::string_view separator) {
    // With an empty separator start would never move and the loop would not end.
    TOVI_ASSERT(!separator.empty());
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = s.find(separator); at != std::string_view::npos; at = s.find(separator, start)) {
        out.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    // There is one part more than separators, empty ones included: "a,,b" gives "a", "" and "b",
    // and an empty text gives one empty part. joined with the same separator restores s.
    out.emplace_back(s.substr(start));
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string trimmed(std::string_view s, CharSet set) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const Decoded d = decodeAt(s, begin);
        if (!inSet(d.scalar, set)) break;
        begin += d.length;
    }
    // Scalars are decoded forwards only, so the end is found by noting the last one to keep. " a b
    // " has begin 1 and end 4, which keeps the inner space; when every scalar is in the set, end
    // stays at begin and the result is empty.
    std::size_t end = begin;  // end of the last scalar not in the set
    for (std::size_t i = begin; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        i += d.length;
        if (!inSet(d.scalar, set)) end = i;
    }
    return sanitizeUTF8(s.substr(begin, end - begin));
}

// --- Scalar properties --------------------------------------------------------

namespace {
// Sets the single bit of the scalar's general category, so one AND tests it against a whole group
// such as all letters.
uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
}  // namespace

bool isLetter(char32_t c) { return (categoryMask(c) & U_GC_L_MASK) != 0; }
bool isNumber(char32_t c) { return (categoryMask(c) & U_GC_N_MASK) != 0; }
bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }
bool isSymbol(char32_t c) { return (categoryMask(c) & U_GC_S_MASK) != 0; }
bool isControl(char32_t c) { return (categoryMask(c) & U_GC_CC_MASK) != 0; }
bool isFormat(char32_t c) { return (categoryMask(c) & U_GC_CF_MASK) != 0; }
bool isSpaceSeparator(char32_t c) { return (categoryMask(c) & U_GC_ZS_MASK) != 0; }
bool isMark(char32_t c) { return (categoryMask(c) & U_GC_M_MASK) != 0; }
bool isDecimalDigit(char32_t c) { return (categoryMask(c) & U_GC_ND_MASK) != 0; }
// Wider than isSpaceSeparator: the White_Space property also takes in tab and the line breaks.
bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }
// Uses the property, not the category, so Ⅰ, the Roman numeral one, is uppercase although it is a
// number by category.
bool isUppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0; }
bool isLowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0; }

int decimalValue(char32_t c) {
    // Decimal digits of any script have a value, such as 3 for the Arabic-Indic U+0663; other
    // numbers such as ² give -1.
    if (!isDecimalDigit(c)) return -1;
    return u_charDigitValue(static_cast<UChar32>(c));
}

}  // namespace ToviPlatform::Text
