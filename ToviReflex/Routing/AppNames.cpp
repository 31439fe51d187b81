/*
 * Resolves a loosely worded app name to a name from the installed or running apps, and turns typed
 * or spoken site words into a URL. AppIndexCache reads an AppDirectory and builds searchable
 * lists, rebuilding them when the revision or content hash changes; the AppNames lookups then work
 * on one such list. List entries and queries both go through normalize, so a change there affects
 * both sides of a lookup. Sites works apart from the lists, with its own tables. Lookups that find
 * nothing, or stay ambiguous, return an empty optional.
 */
#include "ToviReflex/Routing/AppNames.h"

#include <algorithm>

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Routing/Words.h"

namespace ToviReflex {
namespace Text = ToviPlatform::Text;

namespace {

// Running hash: a byte is mixed in before the multiplication, so the order of the bytes counts.
// The unsigned arithmetic simply wraps on overflow.
struct Hash64 {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    // The length goes in first so that neighbouring names cannot run together: "ab", "c" feeds
    // 2:ab1:c, while "a", "bc" feeds 1:a2:bc.
    void text(std::string_view s) {
        bytes(std::to_string(s.size()));
        bytes(":");
        bytes(s);
    }
};

// The section words keep a name that moves from installed to running from hashing alike, and they
// tell an unknown helper set from an empty one. The order of the two name lists counts too.
std::int64_t contentHash(const std::vector<std::string>& installed, const std::vector<std::string>& running,
                         const std::optional<std::set<std::string>>& helpers) {
    Hash64 h;
    h.text("installed");
    for (const auto& n : installed) h.text(n);
    h.text("running");
    for (const auto& n : running) h.text(n);
    h.text(helpers ? "helpers" : "no helpers");
    if (helpers)
        for (const auto& n : *helpers) h.text(n);
    return static_cast<std::int64_t>(h.h);
}

std::string squash(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// Equal, or one byte replaced, inserted or removed.
bool withinOneEdit(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    // All of the shorter string matched, so at most one extra byte is left at the end of the
    // longer one.
    if (i == a.size()) return true;
    if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1);
    // Skips one byte of the longer string. For "safri" and "safari" the first difference is at
    // index 3, and "ri" equals "ri" after the skip.
    return a.substr(i) == b.substr(i + 1);
}

// Takes off the article before the ending, so "the notes app" becomes "notes".
std::string prepared(std::string_view query) {
    std::string q = AppNames::normalize(query);
    if (q.starts_with("the ")) q.erase(0, 4);
    if (q.size() > 4 + 4 && q.ends_with(" app")) q.resize(q.size() - 4);
    return q;
}

// The order of the targets is their preference. They are looked up as they stand, so they must
// already be in normalized form.
std::optional<std::string> byTargets(const std::vector<std::string>& targets, const AppIndex::List& list) {
    for (const auto& t : targets)
        if (auto it = list.byNorm.find(t); it != list.byNorm.end()) return list.names[it->second];
    return std::nullopt;
}

}  // namespace

StaticAppDirectory::StaticAppDirectory(std::vector<std::string> installed, std::vector<std::string> running,
                                       std::optional<std::set<std::string>> helpers)
    : installed_(std::move(installed)), running_(std::move(running)), helpers_(std::move(helpers)) {
    // Must hash the members, not the parameters, which have been moved from by now. Directories
    // with equal contents get equal revisions.
    revision_ = contentHash(installed_, running_, helpers_);
}

// names, norms, squashes and helper run in parallel: index i means the same app in all four, and
// the two maps store that index. helpersKnown stays false when no helper set was given, which
// later stops match from guessing.
AppIndex::List::List(std::vector<std::string> namesIn, const std::optional<std::set<std::string>>& helpers)
    : names(std::move(namesIn)), helpersKnown(helpers.has_value()) {
    norms.reserve(names.size());
    squashes.reserve(names.size());
    helper.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        norms.push_back(AppNames::normalize(names[i]));
        squashes.push_back(squash(norms.back()));
        helper.push_back(helpers && helpers->contains(names[i]));
        // emplace keeps the first entry for a repeated key, so an earlier name wins over a later
        // duplicate.
        byNorm.emplace(norms.back(), i);
        bySquash.emplace(squashes.back(), i);
    }
}

// Accepts several hits if they share one normalized name, as happens when an app is both installed
// and running. Two different names give nothing, and a helper's name counts in that test as well.
// Among the equal hits, the first that is no helper is returned.
std::optional<std::string> AppIndex::List::sole(const std::vector<std::size_t>& indices) const {
    std::optional<std::string_view> norm;
    for (auto i : indices) {
        if (norm && *norm != norms[i]) return std::nullopt;
        norm = norms[i];
    }
    if (!norm) return std::nullopt;
    for (auto i : indices)
        if (!helper[i]) return names[i];
    return std::nullopt;
}

// A known revision lets an unchanged directory be answered without reading its lists. Without one,
// the lists are read and hashed on each call, and only the rebuilding is saved.
std::shared_ptr<const AppIndex> AppIndexCache::index(const AppDirectory& apps) {
    std::optional<std::int64_t> revision = apps.revision();
    if (revision) {
        std::lock_guard<std::mutex> guard(lock_);
        if (index_ && key_ == revision) return index_;
    }
    // Read without holding the lock, so a slow directory does not block other callers.
    auto installed = apps.installed();
    auto running = apps.running();
    auto helpers = apps.helpers();
    std::int64_t key = revision ? *revision : contentHash(installed, running, helpers);
    std::lock_guard<std::mutex> guard(lock_);
    // Checked again because another thread may have built the same index while this one was
    // reading.
    if (index_ && key_ == key) return index_;
    auto built = std::make_shared<AppIndex>();
    // The joined list must be copied before the two originals are moved away below. Installed
    // names come first and so win among duplicates.
    std::vector<std::string> both = installed;
    both.insert(both.end(), running.begin(), running.end());
    built->installed = AppIndex::List(std::move(installed), helpers);
    built->running = AppIndex::List(std::move(running), helpers);
    built->all = AppIndex::List(std::move(both), helpers);
    key_ = key;
    // Replaces the pointer, not the old index, so callers still holding the earlier one can go on
    // using it.
    index_ = std::move(built);
    return index_;
}

// Lowercases, drops a trailing ".app" and turns each run of other characters into one space, so
// "Visual-Studio  Code.app" becomes "visual studio code". A gap is written only before the next
// kept character, which leaves no space at either end.
std::string AppNames::normalize(std::string_view name) {
    std::string lowered = ToviPlatform::Text::lowercased(name);
    if (lowered.ends_with(".app")) lowered.resize(lowered.size() - 4);
    std::string out;
    out.reserve(lowered.size());
    bool gap = false;
    if (Text::isASCII(lowered)) {
        for (char c : lowered) {
            bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '&' ||
                        (c >= 'A' && c <= 'Z');
            if (keep) {
                if (gap && !out.empty()) out += ' ';
                gap = false;
                out += c;
            } else {
                gap = true;
            }
        }
        return out;
    }
    // Goes by whole code points, so that a letter of several bytes is kept or dropped as one. The
    // rules for gaps and kept signs must stay the same as in the ASCII branch.
    for (char32_t c : Text::scalars(lowered)) {
        bool keep = Text::inSet(c, Text::CharSet::alphanumerics) || c == U'.' || c == U'+' || c == U'&';
        if (keep) {
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out += Text::fromScalar(c);
        } else {
            gap = true;
        }
    }
    return out;
}

std::optional<std::string> AppNames::exactName(std::string_view query, const AppIndex::List& list) {
    std::string q = prepared(query);
    if (q.empty()) return std::nullopt;
    if (auto it = list.byNorm.find(q); it != list.byNorm.end()) return list.names[it->second];
    // Ignoring spaces lets "face time" find FaceTime, which normalizes to "facetime".
    if (auto it = list.bySquash.find(squash(q)); it != list.bySquash.end()) return list.names[it->second];
    return std::nullopt;
}

std::optional<std::string> AppNames::exactOrAlias(std::string_view query, const AppIndex::List& list, bool forOpen) {
    if (auto hit = exactName(query, list)) return hit;
    std::string q = prepared(query);
    if (q.empty()) return std::nullopt;
    // A known alias settles the matter: if none of its targets is in the list the result is empty,
    // and the open aliases are not tried.
    if (auto it = aliases().find(q); it != aliases().end()) return byTargets(it->second, list);
    if (forOpen)
        if (auto it = openAliases().find(q); it != openAliases().end()) return byTargets(it->second, list);
    return std::nullopt;
}

// Goes from strict to loose: exact name, name without spaces, alias, whole words at either end,
// then one edit. An alias without a listed target does not end the search here, unlike in
// exactOrAlias.
std::optional<std::string> AppNames::match(std::string_view query, const AppIndex::List& list) {
    std::string q = normalize(query);
    if (q.size() > 4 && q.ends_with(" app")) q.resize(q.size() - 4);
    if (q.size() > 12 && q.ends_with(" application")) q.resize(q.size() - 12);
    if (q.empty()) return std::nullopt;
    if (std::count(q.begin(), q.end(), ' ') + 1 > 5) return std::nullopt;
    std::string sq = squash(q);
    if (auto it = list.byNorm.find(q); it != list.byNorm.end()) return list.names[it->second];
    if (auto it = list.bySquash.find(sq); it != list.bySquash.end()) return list.names[it->second];
    if (auto it = aliases().find(q); it != aliases().end()) {
        if (auto hit = byTargets(it->second, list)) return hit;
    } else if (auto it2 = openAliases().find(q); it2 != openAliases().end()) {
        if (auto hit = byTargets(it2->second, list)) return hit;
    }
    // The looser steps need the helper set, since sole uses it to leave helpers out. Very short
    // and generic words would fit too many names.
    if (!list.helpersKnown || sq.size() <= 2 || generic().contains(q)) return std::nullopt;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < list.norms.size(); ++i) {
        const std::string& n = list.norms[i];
        // Requiring a longer name keeps both index lookups below in range. The space test admits
        // whole words only: "chrome" fits the end of "google chrome".
        if (n.size() <= q.size()) continue;
        bool head = n.starts_with(q) && n[q.size()] == ' ';
        bool tail = n.ends_with(q) && n[n.size() - q.size() - 1] == ' ';
        if (head || tail) found.push_back(i);
    }
    // Once word matches exist, an ambiguous set ends the search rather than falling through to
    // spelling guesses.
    if (!found.empty()) return list.sole(found);
    if (sq.size() <= 5) return std::nullopt;
    for (std::size_t i = 0; i < list.squashes.size(); ++i) {
        const std::string& s = list.squashes[i];
        // A difference of just a final "s" is not taken as a typo, so "message" does not reach
        // "messages" by this step.
        if (s == sq + "s" || s + "s" == sq) continue;
        if (withinOneEdit(s, sq)) found.push_back(i);
    }
    return list.sole(found);
}

std::optional<std::string> Sites::urlLike(const std::vector<std::string>& words, bool strictFiles) {
    if (words.empty() || words.size() > 7) return std::nullopt;
    std::string text;
    if (words.size() == 1) {
        text = words[0];
    } else {
        bool hasDot = false;
        for (const auto& w : words)
            if (ToviPlatform::Text::lowercased(w) == "dot") hasDot = true;
        if (!hasDot) return std::nullopt;
        for (const auto& w : words) {
            std::string l = ToviPlatform::Text::lowercased(w);
            text += l == "dot" ? std::string(".") : l == "slash" ? std::string("/") : w;
        }
    }
    std::string lowered = ToviPlatform::Text::lowercased(text);
    // Searched in the whole lowercased text, so letter case does not matter and an "@" in the path
    // is refused as well.
    for (std::string_view bad : {"javascript:", "data:", "vbscript:", "xn--", "@"})
        if (lowered.find(bad) != std::string::npos) return std::nullopt;
    if (lowered.starts_with("https://") || lowered.starts_with("http://")) {
        auto parts = ToviPlatform::Http::splitURL(text);
        std::string_view rest = std::string_view(text).substr(text.find("://") + 3);
        // The part before the first slash, question mark or hash is inspected as written, so a
        // port or user name there refuses the URL. An accepted URL is returned unchanged, without
        // the check of its ending made further down.
        std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        if (parts.host.empty() || authority.find(':') != std::string_view::npos ||
            authority.find('@') != std::string_view::npos)
            return std::nullopt;
        for (char c : parts.host)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
                return std::nullopt;
        return text;
    }
    if (text.starts_with("//")) text.erase(0, 2);
    auto slash = text.find('/');
    // Lowercases the host alone, because the path after the first slash may be case sensitive.
    std::string head = ToviPlatform::Text::lowercased(text.substr(0, slash));
    std::string rest = slash == std::string::npos ? std::string() : text.substr(slash);
    text = head + rest;
    std::string host = head;
    if (host.empty() && slash != std::string::npos) {
        std::string second = text.substr(slash + 1);
        host = second;
    }
    std::vector<std::string> labels = Text::components(host, ".");
    if (labels.size() < 2) return std::nullopt;
    const std::string& last = labels.back();
    if (!tlds().contains(last) || fileExtensions().contains(last)) return std::nullopt;
    // A two-part name with such an ending could just as well be a file name, so strict callers get
    // nothing. Names with three or more labels pass this check.
    if (strictFiles && labels.size() == 2 && fileLikeTLDs().contains(last)) return std::nullopt;
    for (const auto& label : labels) {
        // Catches doubled, leading and trailing dots, which leave an empty label.
        if (label.empty()) return std::nullopt;
        for (char c : label)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    }
    return "https://" + text;
}

std::optional<std::string> Sites::displayName(std::string_view hostIn) {
    // Built from the site table on the first call and kept. Sites sharing a host collapse to the
    // first one met.
    static const std::unordered_map<std::string, std::string> byHost = [] {
        std::unordered_map<std::string, std::string> out;
        for (const auto& [key, site] : table()) {
            std::string host = ToviPlatform::Text::lowercased(ToviPlatform::Http::splitURL(site.url).host);
            if (host.starts_with("www.")) host.erase(0, 4);
            out.emplace(host, site.display);
        }
        return out;
    }();
    std::string host = ToviPlatform::Text::lowercased(hostIn);
    if (host.starts_with("www.")) host.erase(0, 4);
    if (auto it = byHost.find(host); it != byHost.end()) return it->second;
    return std::nullopt;
}

}  // namespace ToviReflex
