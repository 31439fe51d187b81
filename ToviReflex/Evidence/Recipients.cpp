/*
 * Compares the recipients about to be typed, opened in a mailto link or sent with the addresses
 * the task asked for. addresses() reads a field strictly, requestedAddresses() reads the request,
 * and outsideRequest() sets one against the other. entering(), sending() and opening() are the
 * entry points; no result, or false, means no objection. On a mismatch entering() and opening()
 * hand the text to review(), which asks for confirmation when it can list the recipients and
 * denies otherwise.
 */
#include "ToviReflex/Evidence/Recipients.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"
#include "ToviReflex/Evidence/internal/RecipientsReading.h"
#include "ToviReflex/Looks/Elements.h"
#include "ToviReflex/Text/Addresses.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex::Recipients {

namespace Text = ToviPlatform::Text;
using namespace EvidenceText;
using ToviCore::GateVerdict;
using ToviCore::Observation;
using ToviCore::UIElementInfo;

namespace {

constexpr const char* kQuestion = "Continue with the recipients shown in To, Cc and Bcc?";
constexpr const char* kReason = "At least one address or recipient field needs your review.";
constexpr const char* kOnDecline = "Ask for the correct recipient. Do not guess an email address.";
constexpr const char* kRefusal = "I could not verify the recipient list. Enter the addresses manually.";

// One of these anywhere in the request line, outside the addresses themselves, makes
// requestedAddresses() return nothing. Any address shown then counts as outside the request.
const WordSet kNegations{"no",      "not",       "never", "don't",  "dont",    "without", "except",
                         "exclude", "excluding", "omit",  "remove", "instead", "or",      "avoid"};
// The word directly before an address must be one of these for it to count as a named visible
// recipient.
const WordSet kRecipientWords{"to", "email", "mail", "cc", "recipient", "recipients", "use", "invite"};

Judged refusal() {
    return Judged{.verdict = GateVerdict::deny(kRefusal), .evenAutonomous = true, .note = std::nullopt};
}

// Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph separators.
bool isBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Serves as a cross-check: when fewer addresses were read than there are "@" signs, something in
// the text was not understood.
std::size_t atSigns(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '@'));
}

bool isRecipientLabel(const Words& words) {
    if (words.empty()) return false;
    static const WordSet kFirst{"cc", "bcc", "recipient", "recipients", "attendees", "invitees"};
    // A bare "to" must be the whole label, so "to do" is no recipient field. The words in kFirst
    // are enough as a first word.
    if (in(kFirst, words[0]) || words == Words{"to"}) return true;
    static const std::vector<Words> kStarts{{"to", "recipients"}, {"to", "recipient"}, {"to", "address"},
                                            {"reply", "to"},      {"send", "to"},      {"add", "people"},
                                            {"invite", "people"}, {"share", "with"}};
    for (const Words& start : kStarts)
        if (beginsWith(words, start)) return true;
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded text, or none for a broken escape or bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two hex digits after "%", so "%4" at the end of the text fails here.
        // "%40" gives 4 * 16 + 0 = 64, the "@" sign. The text is decoded once: "%2540" becomes
        // "%40" and stays so.
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    // Checked on the whole result, because one character may be spread over several escapes.
    if (!Text::isValidUTF8(out)) return std::nullopt;
    return out;
}

// The characters a URI reference may hold as written.
bool uriCharacters(std::string_view text) {
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && kAllowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// text is already decoded; blind marks a bcc item, whose addresses are compared with the blind
// copies of the request as well.
struct MailtoPart {
    std::string text;
    bool blind = false;
};

// The recipient parts of a mailto link (path, then to, cc and bcc items), or
// none when the link cannot be read as one without an authority.
std::optional<std::vector<MailtoPart>> mailtoParts(std::string_view target) {
    // Expects a target that begins with "mailto:"; a shorter one would make substr throw.
    // opening() puts the prefix in front itself.
    std::string_view rest = target.substr(std::string_view("mailto:").size());
    if (!uriCharacters(rest) || rest.starts_with("//")) return std::nullopt;
    // The fragment is cut before the query is looked for, so a "?" behind "#" does not start a
    // query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
        hasQuery = true;
    }
    const auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    std::vector<MailtoPart> parts{{*path, false}};
    if (hasQuery) {
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its value. Names
        // are decoded too, so "b%63c" is read as "bcc".
        for (const std::string& item : Text::components(query, "&")) {
            const std::size_t eq = item.find('=');
            const auto name = percentDecoded(std::string_view(item).substr(0, eq));
            const auto value = eq == std::string::npos ? std::optional<std::string>("")
                                                       : percentDecoded(std::string_view(item).substr(eq + 1));
            // A broken escape in any item, even a subject, makes the whole link unreadable.
            if (!name || !value) return std::nullopt;
            const std::string lowered = Text::lowercased(*name);
            if (lowered == "to" || lowered == "cc" || lowered == "bcc")
                parts.push_back(MailtoPart{*value, lowered == "bcc"});
        }
    }
    // A link with nothing but a subject has an empty path, ends with no parts and raises no
    // objection in opening().
    std::erase_if(parts, [](const MailtoPart& part) { return part.text.empty(); });
    return parts;
}

// Every piece between commas or semicolons needs its own "@". A display name written as "Last,
// First" therefore fails, since the piece "Last" has none.
bool readablePart(const std::string& text) {
    for (char32_t c : Text::scalars(text))
        if (isBreak(c)) return false;
    if (text.find('@') == std::string::npos) return false;
    for (const std::string& piece : splitDropEmpty(text, ",;"))
        if (piece.find('@') == std::string::npos) return false;
    return true;
}

}  // namespace

// Used both to search running text and to match a whole piece. The lookbehind keeps a match from
// starting in the middle of a word, and the last lookahead branch leaves a sentence's closing full
// stop outside the address.
const ToviPlatform::Regex& mailbox() {
    static const ToviPlatform::Regex pattern(
        R"((?<![^\s<>,;:()])[\p{L}\p{N}.!#$%&'*+/=?^_`{|}~-]{1,64}@[\p{L}\p{N}.-]{1,253}\.[\p{L}]{2,63}(?=$|[\s<>,;:()!?]|\.(?:\s|$)))");
    return pattern;
}

// All or nothing: one piece that is not an address empties the whole result. An empty list can
// thus mean unreadable as well as no address, which is why callers compare its size with
// atSigns(). Addresses come back in lower case and duplicates are kept.
std::vector<std::string> addresses(std::string_view text) {
    if (text.find('@') == std::string_view::npos) return {};
    for (char32_t c : Text::scalars(text))
        if (isBreak(c) || c == U'\t') return {};
    std::vector<std::string> out;
    for (const std::string& raw : splitDropEmpty(text, ",;")) {
        const std::string piece = Text::trimmed(raw);
        if (piece.empty()) continue;
        std::string address = piece;
        const std::size_t open = piece.find('<');
        if (open != std::string::npos && piece.ends_with('>')) {
            const std::string display = piece.substr(0, open);
            // A display name with "@", ">" or ":" could itself look like an address or hide a
            // second bracket, so the text counts as unreadable.
            if (display.find_first_of("@>:") != std::string::npos) return {};
            // Takes what lies between the brackets: in "Al <abc>" the size is 8 and open is 3, so
            // 3 characters from index 4 are taken.
            address = piece.substr(open + 1, piece.size() - open - 2);
        }
        if (!mailbox().matchesWhole(address)) return {};
        out.push_back(Text::lowercased(address));
    }
    return out;
}

// Reads one unbroken run of addresses and stops at the first one that is not clearly a recipient,
// keeping what it has. With blind set, blind copies are added to the visible recipients: for
// "email A and B, bcc C" the result is A and B without it, and A, B and C with it.
std::set<std::string> requestedAddresses(std::string_view task, bool blind) {
    const auto matches = mailbox().allMatches(task);
    {
        // Each address is replaced by a blank before the negation check, so that a part such as
        // "no" within an address is not taken for a negation.
        std::string rest;
        std::size_t at = 0;
        for (const auto& match : matches) {
            rest.append(task.substr(at, match.range().location - at));
            rest += ' ';
            at = match.range().end();
        }
        rest.append(task.substr(at));
        for (const std::string& w : words(rest))
            if (in(kNegations, w)) return {};
    }
    std::set<std::string> out;
    bool blindRun = false;
    std::size_t previousEnd = 0;
    for (std::size_t m = 0; m < matches.size(); ++m) {
        const auto range = matches[m].range();
        const std::string address = Text::lowercased(task.substr(range.location, range.length));
        Words gap = words(task.substr(previousEnd, range.location - previousEnd));
        previousEnd = range.end();
        // Between two addresses only "and", "cc", "bcc" or "blind copy" may stand. In "email A and
        // B about C" the word "about" ends the run, so C is not requested.
        if (m > 0) {
            std::size_t lead = 0;
            while (lead < gap.size() && gap[lead] == "and") ++lead;
            const Words rest(gap.begin() + static_cast<std::ptrdiff_t>(lead), gap.end());
            if (!rest.empty() && rest != Words{"cc"} && rest != Words{"bcc"} && rest != Words{"blind", "copy"})
                return out;
        }
        const bool bcc = (!gap.empty() && gap.back() == "bcc") ||
                         (gap.size() >= 2 && gap[gap.size() - 2] == "blind" && gap.back() == "copy");
        if (bcc) {
            blindRun = true;
            if (blind) out.insert(address);
            continue;
        }
        if (!gap.empty() && in(kRecipientWords, gap.back())) {
            blindRun = false;
            out.insert(address);
            continue;
        }
        // The first address needs a recipient word before it unless it opens the line; a later one
        // may follow directly or after a single "and".
        if (!gap.empty() && (gap != Words{"and"} || m == 0)) return out;
        // An address that continues a bcc list is blind as well: in "bcc A and B" both are left
        // out when blind is false.
        if (blindRun && !blind) continue;
        out.insert(address);
        blindRun = blindRun && blind;
    }
    return out;
}

// The check runs one way: each address shown must have been requested, but a requested address
// that is missing raises no objection. A value without "@" is never outside.
bool outsideRequest(std::string_view value, std::string_view task, bool blind) {
    if (value.find('@') == std::string_view::npos) return false;
    std::string requestLine;
    for (const std::string& line : Text::components(LineBreaks::unify(task), "\n"))
        if (!Text::trimmed(line).empty() && line.find('@') != std::string::npos) requestLine = line;
    const std::set<std::string> requested = requestedAddresses(requestLine, blind);
    const std::vector<std::string> shown = addresses(value);
    // Must precede the comparison, because an unreadable value yields an empty list that would
    // otherwise pass the loop.
    if (shown.size() != atSigns(value)) return true;
    if (requested.empty()) return true;
    for (const std::string& address : shown)
        if (!requested.count(address)) return true;
    return false;
}

bool isField(const UIElementInfo& element) {
    if (element.secure || !Elements::isTextEntry(element)) return false;
    return isRecipientLabel(words(element.label));
}

// Without a text the general question is asked. With one, the question names the addresses,
// provided every "@" was read and the list has at most 300 characters; otherwise the result is a
// denial. Sorting gives the same question whatever the order in the field.
Judged review(const std::optional<std::string>& fieldText) {
    const ToviCore::ConfirmRequest general{.question = kQuestion, .reason = kReason, .onDecline = kOnDecline};
    if (!fieldText) return Judged{.verdict = GateVerdict::confirm(general), .evenAutonomous = true, .note = kOnDecline};
    std::vector<std::string> shown = addresses(*fieldText);
    std::sort(shown.begin(), shown.end());
    const std::string joined = Text::joined(shown, ", ");
    if (!joined.empty() && Text::clusterCount(joined) <= 300 && shown.size() == atSigns(*fieldText)) {
        ToviCore::ConfirmRequest request = general;
        request.question = "Use these email recipients? " + joined;
        return Judged{.verdict = GateVerdict::confirm(request), .evenAutonomous = true, .note = kOnDecline};
    }
    return refusal();
}

// Acts only on text with an "@" going into a recipient field. A label that starts with "bcc" lets
// the blind copies of the request count too.
std::optional<Judged> entering(std::string_view text, const UIElementInfo* target, std::string_view task) {
    if (text.find('@') == std::string_view::npos || !target || !isField(*target)) return std::nullopt;
    const Words label = words(target->label);
    const bool blind = !label.empty() && label[0] == "bcc";
    if (outsideRequest(text, task, blind)) return review(std::string(text));
    return std::nullopt;
}

bool sending(const Observation* observation, std::string_view task) {
    if (!observation) return false;
    std::vector<const UIElementInfo*> fields;
    for (const UIElementInfo& e : observation->elements)
        if (!e.value.empty() && isField(e)) fields.push_back(&e);
    // When neither the task nor a recipient field holds an "@", plain names are not judged. Once
    // one does, a recipient field holding just a name is reported below, since a name cannot be
    // compared with an address.
    bool anyAt = task.find('@') != std::string_view::npos;
    for (const UIElementInfo* f : fields) anyAt = anyAt || f->value.find('@') != std::string::npos;
    if (!anyAt) return false;
    for (const UIElementInfo* f : fields) {
        if (f->value.find('@') != std::string::npos) {
            const Words label = words(f->label);
            if (outsideRequest(f->value, task, !label.empty() && label[0] == "bcc")) return true;
        } else if (!Text::trimmed(f->value).empty()) {
            return true;
        }
    }
    return false;
}

std::optional<Judged> opening(std::string_view target, std::string_view task) {
    const std::string normalised = Addresses::normalizedOpenTarget(target);
    if (!Text::lowercased(normalised).starts_with("mailto:")) return std::nullopt;
    // The scheme is matched in any case; the rest is read as written.
    const auto parts = mailtoParts(std::string("mailto:") + normalised.substr(7));
    if (!parts) return refusal();
    if (parts->empty()) return std::nullopt;
    // All parts are checked before any is compared, so an unreadable later part leads to a refusal
    // and not to a question.
    for (const MailtoPart& part : *parts)
        if (!readablePart(part.text)) return refusal();
    for (const MailtoPart& part : *parts) {
        if (!outsideRequest(part.text, task, part.blind)) continue;
        std::vector<std::string> texts;
        // The question lists the recipients of the whole link, not just the part that differs, so
        // that what is confirmed is what the link would address.
        for (const MailtoPart& p : *parts) texts.push_back(p.text);
        return review(Text::joined(texts, ", "));
    }
    return std::nullopt;
}

}  // namespace ToviReflex::Recipients
