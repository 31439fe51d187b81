/*
 * Classifies browser pages by their address: local or private hosts, pages that run code, web chat
 * and mail, and pastes nobody asked for. isWebCodePage normalizes the host before
 * isLocalOrPrivateHost tests it as a name, an IPv4 address, a name with an address inside, and
 * IPv6. Those tests expect lower case without brackets or a trailing dot. IPv4 addresses travel as
 * 32-bit numbers with the first octet highest.
 */
#include <arpa/inet.h>

#include <array>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviReflex/Looks/AppClasses.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;

using ToviCore::Observation;
using ToviCore::UIElementInfo;
using namespace PolicyText;

namespace {

bool inRange(std::uint32_t a, std::uint32_t base, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (a & mask) == (base & mask);
}

std::uint32_t fromBytes(const unsigned char* b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// Four labels of 1 to 3 ASCII digits, each at most 255.
std::optional<std::uint32_t> quad(const std::vector<std::string>& labels, std::size_t start) {
    std::uint32_t out = 0;
    // The caller must make sure four labels exist from start on, as there is no bounds check here.
    for (std::size_t i = start; i < start + 4; ++i) {
        const std::string& l = labels[i];
        if (l.empty() || l.size() > 3) return std::nullopt;
        int value = 0;
        for (char c : l) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return std::nullopt;
        out = (out << 8) | std::uint32_t(value);
    }
    return out;
}

bool anyQuadLocal(const std::vector<std::string>& labels, std::size_t endBefore) {
    // Slides a window of four over the labels; endBefore is exclusive, and fewer than four labels
    // give no window.
    for (std::size_t i = 0; i + 4 <= endBefore; ++i)
        if (auto a = quad(labels, i); a && SafetyPolicy::isLocalOrPrivateIPv4(*a)) return true;
    return false;
}

// Exactly eight hex digits fit 32 bits, so the later std::stoul call can neither throw nor lose
// bits in the cast.
bool isHex8(const std::string& s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

const std::string& loopbackName() {
    static const std::string name = "localhost";
    return name;
}

}  // namespace

std::optional<std::string> SafetyPolicy::normalizedHost(const std::optional<std::string>& host) {
    if (!host) return std::nullopt;
    std::string h = Text::trimmed(Text::lowercased(*host), Text::CharSet::whitespaces);
    // Strips the brackets of an IPv6 host: "[::1]" becomes "::1".
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    // Drops an IPv6 zone, so "fe80::1%en0" becomes "fe80::1". The colon test leaves a percent sign
    // in an ordinary name alone.
    if (contains(h, ":") && contains(h, "%")) h = h.substr(0, h.find('%'));
    while (!h.empty() && h.back() == '.') h.pop_back();
    // A host made only of dots ends up empty here and counts as no host.
    if (h.empty()) return std::nullopt;
    return h;
}

std::optional<std::uint32_t> SafetyPolicy::ipv4Address(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    // Hex digits pass in lower case only, so the text must be lowercased beforehand.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x' || c == '.')) return std::nullopt;
    in_addr addr{};
    const std::string s(text);
    if (inet_aton(s.c_str(), &addr) == 0) return std::nullopt;
    // s_addr is in network byte order, so reading it byte by byte gives the same number on any
    // machine.
    return fromBytes(reinterpret_cast<const unsigned char*>(&addr.s_addr));
}

bool SafetyPolicy::isLocalOrPrivateIPv4(std::uint32_t a) {
    return inRange(a, 0x00000000, 8) || inRange(a, 0x0A000000, 8) || inRange(a, 0x64400000, 10) ||
           inRange(a, 0x7F000000, 8) || inRange(a, 0xA9FE0000, 16) || inRange(a, 0xAC100000, 12) ||
           inRange(a, 0xC0A80000, 16);
}

bool SafetyPolicy::isLocalOrPrivateIPv6(std::string_view text) {
    std::array<unsigned char, 16> b{};
    const std::string s(text);
    if (inet_pton(AF_INET6, s.c_str(), b.data()) != 1) return false;
    if (b[0] == 0xFE && b[1] >= 0x80 && b[1] <= 0xBF) return true;
    if (b[0] == 0xFC || b[0] == 0xFD) return true;
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0) return false;
    if (b[10] == 0xFF && b[11] == 0xFF) return isLocalOrPrivateIPv4(fromBytes(&b[12]));
    if (b[10] == 0 && b[11] == 0) {
        // Accepts :: and ::1. Other addresses with twelve leading zero bytes are judged as IPv4.
        if (b[12] == 0 && b[13] == 0 && b[14] == 0 && (b[15] == 0 || b[15] == 1)) return true;
        return isLocalOrPrivateIPv4(fromBytes(&b[12]));
    }
    return false;
}

bool SafetyPolicy::isSingleLabelName(std::string_view host) {
    return !host.empty() && !contains(host, ".") && !contains(host, ":") && !ipv4Address(host);
}

bool SafetyPolicy::embedsLocalAddress(std::string_view hostView) {
    const std::string host(hostView);
    const auto labels = split(host, '.', true);
    if (labels.size() >= 5 && anyQuadLocal(labels, labels.size() - 1)) return true;
    const std::string* found = nullptr;
    for (const std::string& d : PolicyTables::wildcardDNSHosts())
        if (host == d || host.ends_with("." + d)) {
            found = &d;
            break;
        }
    if (!found) return false;
    // Domains on the loopback list count by themselves, with no address in the name.
    for (const std::string& d : PolicyTables::loopbackDomains())
        if (d == *found) return true;
    const std::size_t n = split(*found, '.', true).size();
    // Nothing stands in front of the base domain, so there is no label to search. This also keeps
    // the subtraction below from wrapping.
    if (labels.size() <= n) return false;
    for (std::size_t li = 0; li < labels.size() - n; ++li) {
        const auto pieces = split(labels[li], '-', true);
        const std::size_t k = pieces.size();
        // Tries each tail of the label as IPv6 with colons for hyphens, so a prefix does no harm:
        // "app-fd00-0-0-0-0-0-0-1" is private from its second piece on.
        for (std::size_t i = 0; i < k; ++i) {
            std::string joined;
            for (std::size_t j = i; j < k; ++j) joined += (j > i ? ":" : "") + pieces[j];
            if (contains(joined, ":") && isLocalOrPrivateIPv6(joined)) return true;
        }
        if (k >= 4 && anyQuadLocal(pieces, k)) return true;
        for (const std::string& p : pieces)
            if (isHex8(p) && isLocalOrPrivateIPv4(static_cast<std::uint32_t>(std::stoul(p, nullptr, 16)))) return true;
    }
    return false;
}

bool SafetyPolicy::isLocalOrPrivateHost(std::string_view hostView) {
    const std::string host(hostView);
    if (host == loopbackName() || host.ends_with("." + loopbackName()) || host.ends_with(".local")) return true;
    for (const std::string& s : PolicyTables::privateSuffixes())
        if (host == s || host.ends_with("." + s)) return true;
    if (host.starts_with("127.")) return true;
    // A public IPv4 address skips the single-label test but still goes on to the checks below.
    if (auto a = ipv4Address(host)) {
        if (isLocalOrPrivateIPv4(*a)) return true;
    } else if (isSingleLabelName(host)) {
        return true;
    }
    if (embedsLocalAddress(host)) return true;
    if (contains(host, ":")) return isLocalOrPrivateIPv6(host);
    return false;
}

bool SafetyPolicy::isWebCodePage(const Observation* o) {
    static const WordSet internalSchemes{"about",
                                         "chrome",
                                         "chrome-extension",
                                         "chrome-search",
                                         "chrome-untrusted",
                                         "chrome-error",
                                         "chrome-native",
                                         "devtools",
                                         "edge",
                                         "extension",
                                         "brave",
                                         "opera",
                                         "vivaldi",
                                         "arc",
                                         "moz-extension",
                                         "safari-extension",
                                         "safari-web-extension",
                                         "webkit-extension"};
    static const WordSet webSchemes{"http", "https", "ws", "wss"};
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    auto url = parsedURL(o->url);
    if (!url) return false;
    auto host = normalizedHost(url->host);
    if (!host) return false;
    if (internalSchemes.count(url->scheme)) return false;
    if (isLocalOrPrivateHost(*host))
        return webSchemes.count(url->scheme) || *host == loopbackName() || !isSingleLabelName(*host);
    const std::string path = Text::lowercased(url->path);
    for (const std::string& entry : PolicyTables::webCodeHosts())
        if (PolicyTables::hostPathMatches(entry, *host, path)) return true;
    return false;
}

bool SafetyPolicy::isWebChatOrMail(const Observation* o) {
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    auto url = parsedURL(o->url);
    if (!url || url->host.empty()) return false;
    const std::string host = Text::lowercased(url->host);
    const std::string path = Text::lowercased(url->path);
    // Both lists are matched on host and path together, so an entry can cover just part of a site.
    for (const auto* list : {&AppClasses::webChats(), &AppClasses::webMails()})
        for (const std::string& entry : *list)
            if (PolicyTables::hostPathMatches(entry, host, path)) return true;
    return false;
}

bool SafetyPolicy::looksLikeAddressBar(const UIElementInfo& element, const Observation* o) {
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    const std::string role = lowerRole(element);
    // A field with a worded label is taken to belong to the page, whatever its value looks like.
    if ((role != Roles::textField && role != Roles::comboBox) || hasLabelWords(element.label)) return false;
    const std::string v = Text::lowercased(element.value);
    if (contains(v, "://") || v.starts_with("www.")) return true;
    if (contains(v, " ") || contains(v, "@")) return false;
    // Needs a dot and more than three characters: "a.b" is too short, "a.io" is enough. The letter
    // test below then rejects plain numbers such as "3.14".
    if (!contains(v, ".") || ToviPlatform::Text::clusterCount(v) <= 3) return false;
    for (char32_t c : ToviPlatform::Text::scalars(v))
        if (ToviPlatform::Text::isLetter(c)) return true;
    return false;
}

std::optional<SafetyPolicy::Judged> SafetyPolicy::unaskedWebPasteAsk(const Observation* o, const UIElementInfo* target,
                                                                     const TaskIntent& intent) {
    static const WordSet asksToPaste{"paste", "pasting", "pasted", "clipboard", "copy", "copied", "copying"};
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return std::nullopt;
    const auto url = parsedURL(o->url);
    // Returning nothing means there is no objection here. Only http and https pages are
    // questioned.
    if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    if (target && looksLikeAddressBar(*target, o)) return std::nullopt;
    // One word about pasting or copying anywhere in the request counts as having asked for it.
    for (const std::string& word : labelWords(intent.text))
        if (asksToPaste.count(word)) return std::nullopt;
    return PolicyJudged::ask("Paste your clipboard into " + place(o) + "?",
                             "The request did not ask for a paste, and the page can read what is pasted.", false);
}

}  // namespace ToviReflex
