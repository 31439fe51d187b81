/*
 * Turns an Observation of the screen into text for the model, either as a whole listing or as the
 * differences from an earlier look. render() drives it: it tries diff() when it has an earlier
 * look, falls back to full() or compact(), then joins the result with moment() and wraps it as a
 * ScreenBlock. Listings and differences share line() and seenLine(), which pass role, label and
 * value through clip(). The seen flag splits the elements into two groups that are printed,
 * compared and counted apart. Nothing is kept between calls except the seed behind fingerprint(),
 * so the caller holds the earlier look.
 */
#include "ToviAgent/ScreenText/ObservationRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ObservationRenderer {

namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;
using ActionCodec::clampInt;
using ToviCore::Observation;
using ToviCore::UIElementInfo;

namespace {

using ToviPlatform::Text::isASCII;

constexpr std::string_view kReturn = "\u23CE";
constexpr std::string_view kEllipsis = "\u2026";

// Looks at every scalar because CR LF forms a single cluster, which clip() must turn into one
// return mark rather than two.
bool hasLineBreak(std::string_view cluster) {
    for (char32_t c : Text::scalars(cluster))
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

// The bytes that may start a line break, a double quote, a marker or a
// multi-byte line break / look-alike.
bool needsWork(std::string_view text) {
    for (unsigned char c : text)
        if ((c >= 0x0A && c <= 0x0D) || c == 0x22 || c == 0x3C || c == 0xC2 || c == 0xE2) return true;
    return false;
}

// Whether the sanitizer could change the text; plain ASCII without "<" and
// without "does" in any case comes back unchanged.
bool mayNeedSanitize(std::string_view text) {
    if (!isASCII(text)) return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<') return true;
        // OR with 0x20 folds ASCII capitals to lower case, so "DOES" matches too. The length test
        // comes before the look-ahead and keeps text[i + 3] inside the text.
        if ((c | 0x20) == 'd' && i + 4 <= text.size() && (text[i + 1] | 0x20) == 'o' && (text[i + 2] | 0x20) == 'e' &&
            (text[i + 3] | 0x20) == 's')
            return true;
    }
    return false;
}

std::string sanitized(std::string text) {
    if (!mayNeedSanitize(text)) return text;
    return ToviCore::ScreenBlock::sanitize(text);
}

// Fractions are rounded on the way to an integer: a width of 30.5 prints as 31.
void appendInt(std::string& out, double value) { out += std::to_string(clampInt(value)); }

void appendCentre(std::string& out, const UIElementInfo& el) {
    out += " @";
    appendInt(out, el.frame.midX());
    out += ',';
    appendInt(out, el.frame.midY());
}

bool anySeen(const Observation& obs) {
    return std::any_of(obs.elements.begin(), obs.elements.end(), [](const UIElementInfo& e) { return e.seen; });
}

// Starts from the first element's depth rather than from 0, so depths 2 and 9 give 2. An empty
// list gives 0.
std::int64_t minDepth(const std::vector<const UIElementInfo*>& elements) {
    std::int64_t least = 0;
    bool first = true;
    for (const auto* e : elements) {
        if (first || e->depth < least) least = e->depth;
        first = false;
    }
    return least;
}

// Depth relative to the shallowest element, held to 0..4: with a least depth of 2, depth 3 gives
// level 1 and depth 9 gives 4 instead of 7.
std::int64_t level(std::int64_t depth, std::int64_t least) { return std::clamp<std::int64_t>(depth - least, 0, 4); }

void appendLine(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

std::string cutShortLine(std::size_t count) {
    return "(list cut short: " + std::to_string(count) + " elements shown; use read or scroll for more)\n";
}

// Shared body of full() and compact(). The compact form drops sizes, the focused flag and the
// legend, and may end with a warning that little was readable.
std::string listing(const Observation& obs, bool compactForm) {
    std::string out;
    out.reserve(obs.elements.size() * (compactForm ? 44 : 56) + 64);
    appendAppLine(out, obs);
    out += "Screen: " + std::to_string(obs.map.imageWidth) + "x" + std::to_string(obs.map.imageHeight) + ".\n";
    std::string notice = noticeLine(obs);
    // Must return before the allSeen test, because all_of is true for an empty list and would
    // print a bare "none" without the hint. A notice takes the place of that hint.
    if (obs.elements.empty()) {
        if (!notice.empty()) {
            out += notice;
            out += "Elements: none.\n";
        } else {
            out += compactForm ? "Elements: none readable here; use look and x,y.\n"
                               : "Elements: none readable here; use the screenshot and x,y.\n";
        }
        return out;
    }
    auto listed = listedElements(obs);
    bool allSeen = std::all_of(obs.elements.begin(), obs.elements.end(), [](const UIElementInfo& e) { return e.seen; });
    if (allSeen) {
        // With nothing but seen elements the notice goes first, ahead of the empty list; in the
        // ordinary listing below it goes last.
        out += notice;
        out += "Elements: none.\n";
        out += seenSection(obs);
    } else {
        out += compactForm ? "Elements:\n"
                           : "Elements ([id] role \"label\" =\"value\" @x,y wxh \u00B7 flags; x,y is the centre):\n";
        // Indentation is measured from the listed elements alone, so a seen element with a smaller
        // depth does not push the whole list to the right.
        std::int64_t least = minDepth(listed);
        for (const auto* e : listed) {
            out.append(static_cast<std::size_t>(2 * level(e->depth, least)), ' ');
            out += line(*e, false, !compactForm);
            out += '\n';
        }
        out += seenSection(obs);
        // The number covers the seen elements as well as the listed ones.
        if (obs.elementsTruncated) out += cutShortLine(obs.elements.size());
        out += notice;
    }
    // Five content elements or fewer count as sparse. A window holding nothing but seen elements
    // has a content count of 0 and gets this line too.
    if (compactForm && contentCount(obs) <= sparseContent - 1)
        out += ToviCore::AssistantName::named(
            "@NAME@'s look: little is readable in this window; what is not listed is unknown, not absent.\n");
    return out;
}

// Per-process seed so that fingerprints are only compared within one run.
std::uint64_t processSeed() {
    // The static is initialised once, on first use, so every fingerprint in the process shares the
    // seed. Two 32-bit draws fill the 64 bits.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

// The text diff() compares to decide whether an element changed: its level plus its printed line.
// With sized false the line has neither size nor focus, so a change in those alone counts as no
// change. Using the level means that shifting the whole tree deeper by one changes nothing.
std::string signature(const UIElementInfo& el, std::int64_t least, bool sized) {
    std::string sig = std::to_string(level(el.depth, least));
    sig += line(el, false, sized);
    // line() cuts a value at 80 clusters, so two long values that differ further on would look
    // equal. The full value is added to tell them apart, but not for a secure element.
    if (!el.secure && Text::clusterCount(el.value) > 80) {
        sig += '\x01';
        sig += el.value;
    }
    return sig;
}

std::int64_t minDepthAll(const Observation& obs) {
    std::int64_t least = 0;
    bool first = true;
    for (const auto& e : obs.elements) {
        if (first || e.depth < least) least = e.depth;
        first = false;
    }
    return least;
}

}  // namespace

// Takes one of three routes: short text with nothing to replace, ASCII without line breaks, and a
// walk over clusters for the rest. The limit counts clusters as the user sees them, not bytes, and
// a cut adds an ellipsis beyond the limit.
std::string clip(std::string_view text, std::size_t n) {
    // A text has at least as many bytes as clusters, so a byte size within n proves that no cut is
    // needed.
    if (text.size() <= n && !needsWork(text)) return sanitized(std::string(text));
    std::string out;
    out.reserve(text.size() + 8);
    // In ASCII without line breaks every byte is its own cluster, so resize() cannot split a
    // character. CR LF would break that rule, hence the extra test.
    if (isASCII(text) && std::none_of(text.begin(), text.end(), [](char c) { return c >= 0x0A && c <= 0x0D; })) {
        for (char c : text) out += c == '"' ? '\'' : c;
        if (out.size() > n) {
            out.resize(n);
            out += kEllipsis;
        }
        // Sanitising follows the cut, so a replacement is never cut in half; it may make the
        // result longer than n.
        return sanitized(std::move(out));
    }
    std::size_t count = 0;
    bool cut = false;
    auto bounds = Text::clusterBoundaries(text);
    // Neighbouring boundaries enclose one cluster. Writing i + 1 on the left avoids the unsigned
    // underflow that size() - 1 would give for an empty list.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        // Reached only while another cluster is waiting, so text of exactly n clusters gets no
        // ellipsis.
        if (count == n) {
            cut = true;
            break;
        }
        std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (hasLineBreak(cluster))
            out += kReturn;
        else
            for (char c : cluster) out += c == '"' ? '\'' : c;  // a quote may carry combining marks
        ++count;
    }
    if (cut) out += kEllipsis;
    return sanitized(std::move(out));
}

// Builds one element row. tail shows the end of a long value instead of its start, and sized adds
// width, height and the focused flag.
std::string line(const UIElementInfo& el, bool tail, bool sized) {
    std::string out;
    out.reserve(64);
    out += '[';
    out += std::to_string(el.id);
    out += "] ";
    out += clip(el.role, 30);
    if (!el.label.empty()) {
        out += " \"";
        out += clip(el.label, 80);
        out += '"';
    }
    // For a tab these values express on or off, so "1" prints as selected and "0" prints nothing.
    // Another value, such as "Inbox", falls through and is printed like that of any other element.
    static const std::array<std::string_view, 6> tabValues{"selected", "", "1", "0", "on", "off"};
    if (el.role == Roles::tab && std::find(tabValues.begin(), tabValues.end(), el.value) != tabValues.end()) {
        if (el.value == "selected" || el.value == "1" || el.value == "on") out += " selected";
    } else if (el.secure) {
        // Comes before the value branch and prints four bullets whatever the value is, so neither
        // its text nor its length shows, and an empty one looks the same.
        out += " =\u2022\u2022\u2022\u2022";
    } else if (!el.value.empty()) {
        // Clusters are counted only when the tail is wanted, which spares the other callers a walk
        // over the value.
        std::size_t count = tail ? Text::clusterCount(el.value) : 0;
        if (tail && count > 80) {
            // A 200-character value shows its last 60 characters and "(200 chars)". The ellipsis
            // is written here because 60 is below clip()'s limit of 80, so clip() adds none.
            out += " =\"\u2026";
            out += clip(Text::suffix(el.value, 60), 80);
            out += "\" (" + std::to_string(count) + " chars)";
        } else {
            out += " =\"";
            out += clip(el.value, 80);
            out += '"';
        }
    }
    appendCentre(out, el);
    if (sized) {
        out += ' ';
        appendInt(out, el.frame.w);
        out += 'x';
        appendInt(out, el.frame.h);
    }
    if (!el.enabled) out += " disabled";
    if (el.focused && sized) out += " focused";
    if (el.secure) out += " secure";
    return out;
}

// The text role is left out because the quoted label says enough. The value is unquoted and cut at
// 20, unlike in line().
std::string seenLine(const UIElementInfo& el) {
    std::string out = "[" + std::to_string(el.id) + "] ";
    if (el.role == Roles::text) {
        out += "\"" + clip(el.label, 80) + "\"";
    } else {
        out += clip(el.role, 30);
        if (!el.label.empty()) out += " \"" + clip(el.label, 80) + "\"";
    }
    if (!el.value.empty()) out += " " + clip(el.value, 20);
    appendCentre(out, el);
    return out;
}

// Has neither id nor position, so the result cannot be used to point back at the element.
std::string optionLine(const UIElementInfo& el) {
    std::string out = el.role;
    if (!el.label.empty()) out += " \"" + clip(el.label, 80) + "\"";
    if (el.secure)
        out += " =\u2022\u2022\u2022\u2022";
    else if (!el.value.empty())
        out += " =\"" + clip(el.value, 80) + "\"";
    if (!el.enabled) out += " disabled";
    if (el.secure) out += " secure";
    return out;
}

void appendAppLine(std::string& out, const Observation& obs) {
    out += "App: ";
    out += obs.app ? clip(obs.app->name, 60) : std::string("unknown");
    if (!obs.windowTitle.empty()) out += " \u2014 \"" + clip(obs.windowTitle, 100) + "\"";
    if (obs.url && !obs.url->empty()) out += "   url: " + clip(*obs.url, 120);
    out += '\n';
}

// The pointers lead into obs.elements and are valid only while that vector lives and is not
// changed.
std::vector<const UIElementInfo*> listedElements(const Observation& obs) {
    bool seen = anySeen(obs);
    std::vector<const UIElementInfo*> out;
    out.reserve(obs.elements.size());
    for (const auto& e : obs.elements)
        if (!seen || !e.seen) out.push_back(&e);
    return out;
}

// Counts what listing() weighs against sparseContent. Window buttons do not count, since nearly
// empty windows have them as well; an element without a label does.
std::int64_t contentCount(const Observation& obs) {
    std::int64_t count = 0;
    for (const auto& e : obs.elements) {
        if (e.seen) continue;
        bool button = false;
        // The longest button name has 18 characters, so longer labels are skipped without
        // lowercasing them.
        if (e.label.size() <= 40) {
            const std::string lower = isASCII(e.label) ? Text::asciiLowercased(e.label) : Text::lowercased(e.label);
            button = std::find(windowButtons.begin(), windowButtons.end(), lower) != windowButtons.end();
        }
        if (!button) ++count;
    }
    return count;
}

// An absent notice and one of nothing but whitespace both give an empty string, so callers can
// append the result unconditionally.
std::string noticeLine(const Observation& obs) {
    if (!obs.notice) return {};
    std::string notice = Text::trimmed(*obs.notice);
    if (notice.empty()) return {};
    // Only the fixed prefix goes through named(); a placeholder that happens to stand in the
    // notice itself is left as it is.
    return ToviCore::AssistantName::named("@NAME@'s look: ") + clip(notice, 240) + "\n";
}

// The note about further seen elements depends on at least one being present, as the early return
// comes first.
std::string seenSection(const Observation& obs) {
    if (!anySeen(obs)) return {};
    std::string out = std::string(seenHeading) + "\n";
    for (const auto& e : obs.elements)
        if (e.seen) appendLine(out, seenLine(e));
    if (obs.seenTruncated) out += "(more seen than listed)\n";
    return out;
}

std::string full(const Observation& obs) { return listing(obs, false); }

std::string compact(const Observation& obs) { return listing(obs, true); }

// Compares by element id after checking that both looks show the same window. Plain elements are
// matched by signature, seen ones field by field with some tolerance for position. A missing
// result tells render() to print the whole screen.
std::optional<std::string> diff(const Observation& current, const Observation& previous, bool sized) {
    if (current.app.has_value() != previous.app.has_value()) return std::nullopt;
    if (current.app && (current.app->pid != previous.app->pid || current.app->bundleID != previous.app->bundleID))
        return std::nullopt;
    if (current.windowTitle != previous.windowTitle || current.url != previous.url || !(current.map == previous.map))
        return std::nullopt;
    if (current.elements.empty() || previous.elements.empty()) return std::nullopt;

    // When set, seen elements of the earlier look are left out of the count and of the removals,
    // so their absence now is not reported as a change.
    auto late = current.timings.find("seenLate");
    bool seenLate = late != current.timings.end() && late->second == 1;

    std::unordered_map<std::int64_t, std::string> signatures;
    std::unordered_map<std::int64_t, const UIElementInfo*> previousSeen;
    signatures.reserve(previous.elements.size());
    std::int64_t previousLeast = minDepthAll(previous);
    std::size_t previousCount = 0;
    for (const auto& e : previous.elements) {
        if (e.seen) {
            if (seenLate) continue;
            previousSeen[e.id] = &e;
        } else {
            signatures[e.id] = signature(e, previousLeast, sized);
        }
        ++previousCount;
    }

    std::int64_t currentLeast = minDepthAll(current);
    std::unordered_set<std::int64_t> ids;
    ids.reserve(current.elements.size());
    std::size_t unchanged = 0;
    std::vector<const UIElementInfo*> changed, added, seenChanges;
    for (const auto& e : current.elements) {
        ids.insert(e.id);
        // Seen elements are compared with earlier seen ones only. One that is new, or was a plain
        // element before, lands among the seen changes.
        if (e.seen) {
            auto it = previousSeen.find(e.id);
            const UIElementInfo* p = it == previousSeen.end() ? nullptr : it->second;
            if (p && p->role == e.role && p->label == e.label && p->value == e.value &&
                std::abs(p->frame.midX() - e.frame.midX()) <= seenJitter &&
                std::abs(p->frame.midY() - e.frame.midY()) <= seenJitter)
                ++unchanged;
            else
                seenChanges.push_back(&e);
            continue;
        }
        auto it = signatures.find(e.id);
        if (it == signatures.end())
            added.push_back(&e);
        else if (it->second == signature(e, currentLeast, sized))
            ++unchanged;
        else
            changed.push_back(&e);
    }

    // Taking the larger count makes both many additions and many removals lower the share. It is
    // at least 1, as current has elements. Of nine elements, 7 unchanged give 0.78 and pass, while
    // 6 give 0.67 and do not.
    std::size_t total = std::max(current.elements.size(), previousCount);
    if (static_cast<double>(unchanged) / static_cast<double>(total) < diffThreshold) return std::nullopt;

    std::vector<std::int64_t> removed;
    std::unordered_set<std::int64_t> noted;
    for (const auto& e : previous.elements) {
        if (e.seen && seenLate) continue;
        // An id is reported as removed once, even if the earlier look held it twice, and in the
        // order of that look.
        if (!ids.count(e.id) && noted.insert(e.id).second) removed.push_back(e.id);
    }

    std::string out;
    out.reserve(64 + (changed.size() + added.size() + seenChanges.size()) * 64);
    appendAppLine(out, current);
    if (changed.empty() && added.empty() && removed.empty() && seenChanges.empty()) {
        out +=
            "Same window. No element changed (" + std::to_string(current.elements.size()) + " elements as before).\n";
        out += noticeLine(current);
        return out;
    }
    out += "Same window. " + std::to_string(unchanged) + " of " + std::to_string(current.elements.size()) +
           " elements as before.\n";
    if (!changed.empty()) {
        out += "Changed:\n";
        // Changed rows ask for the tail, because text added at the end of a long value would not
        // show in its first 80 characters. Added rows show the start.
        for (const auto* e : changed) appendLine(out, line(*e, true, sized));
    }
    if (!added.empty()) {
        out += "Added:\n";
        for (const auto* e : added) appendLine(out, line(*e, false, sized));
    }
    if (!seenChanges.empty()) {
        out += std::string(seenHeading) + "\n";
        for (const auto* e : seenChanges) appendLine(out, seenLine(*e));
    }
    if (!removed.empty()) {
        out += "Removed ids: ";
        for (std::size_t i = 0; i < removed.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(removed[i]);
        }
        out += '\n';
    }
    if (current.elementsTruncated) out += cutShortLine(current.elements.size());
    out += noticeLine(current);
    return out;
}

// Collects what lies outside the element list. Focus, pointer and other apps share the first line,
// which is dropped when none of them is known.
std::string moment(const Observation& obs, bool windows, bool dock) {
    std::string first;
    if (obs.focusedElementID) first += "Focused: [" + std::to_string(*obs.focusedElementID) + "]. ";
    if (obs.cursor) {
        first += "Pointer at ";
        appendInt(first, obs.cursor->x);
        first += ',';
        appendInt(first, obs.cursor->y);
        first += ". ";
    }
    // Other apps stand in for a missing window list, and no more than eight are named.
    if (obs.windows.empty() && !obs.otherApps.empty()) {
        first += "Other apps: ";
        for (std::size_t i = 0; i < obs.otherApps.size() && i < 8; ++i) {
            if (i) first += ", ";
            first += clip(obs.otherApps[i], 40);
        }
        first += ".";
    }
    // The focus and pointer parts end in a space to separate them from what follows; trimming
    // removes it when nothing does.
    std::string out = Text::trimmed(first, Text::CharSet::whitespaces);
    if (!out.empty()) out += '\n';
    if (windows) out += windowsLine(obs.windows);
    if (dock) out += dockLine(obs.dock);
    return out;
}

// Plain windows keep their given order and stop at maxWindows. Floating ones follow after the
// ellipsis and are not capped.
std::string windowsLine(const std::vector<ToviCore::ScreenWindow>& windows) {
    if (windows.empty()) return {};
    std::vector<std::string> entries;
    auto entry = [](const ToviCore::ScreenWindow& w) {
        std::string e = "w" + std::to_string(w.number) + " " + clip(w.app, 40);
        if (!w.title.empty()) e += " \"" + clip(w.title, 60) + "\"";
        if (w.front) e += " (front)";
        if (w.floating) e += " (floating)";
        return e;
    };
    std::size_t shown = 0, plain = 0;
    for (const auto& w : windows) {
        if (w.floating) continue;
        ++plain;
        if (shown < maxWindows) {
            entries.push_back(entry(w));
            ++shown;
        }
    }
    if (plain > maxWindows) entries.push_back("\u2026");
    for (const auto& w : windows)
        if (w.floating) entries.push_back(entry(w));
    std::string out = "Windows: ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += " \u00B7 ";
        out += entries[i];
    }
    return out + "\n";
}

std::string dockLine(const std::vector<std::string>& dock) {
    if (dock.empty()) return {};
    std::string out = "Dock: ";
    for (std::size_t i = 0; i < dock.size() && i < maxDock; ++i) {
        if (i) out += ", ";
        out += clip(dock[i], 40);
    }
    if (dock.size() > maxDock) out += ", \u2026";
    return out + "\n";
}

// A short key for telling whether the set of windows changed. It follows the same cap and grouping
// as windowsLine() but leaves out titles, so a new title alone gives the same key.
std::string windowsKey(const std::vector<ToviCore::ScreenWindow>& windows) {
    auto key = [](const ToviCore::ScreenWindow& w) {
        // Without a window id, process and app name stand in, as in "500:Safari".
        return w.windowID != 0 ? std::to_string(w.windowID) : std::to_string(w.pid) + ":" + w.app;
    };
    std::vector<std::string> parts, floating;
    std::size_t shown = 0;
    for (const auto& w : windows) {
        if (w.floating) {
            floating.push_back("f" + key(w));
        } else if (shown < maxWindows) {
            parts.push_back(key(w) + (w.front ? "*" : ""));
            ++shown;
        }
    }
    // Sorting makes the order of floating windows irrelevant, while a new order of the plain ones
    // does change the key.
    std::sort(floating.begin(), floating.end());
    parts.insert(parts.end(), floating.begin(), floating.end());
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ",";
        out += parts[i];
    }
    return out;
}

// Hashes the plain elements and the window's identity. Pointer, windows, Dock, seen elements,
// depth and the secure flag stay out, so a change in those alone keeps the value.
std::uint64_t fingerprint(const Observation& obs, bool picture) {
    Hasher h(processSeed());
    // Presence is hashed before each optional value, so that an absent one and an empty one
    // differ.
    h.add(obs.app.has_value());
    if (obs.app) h.add(static_cast<std::int64_t>(obs.app->pid));
    h.add(obs.windowTitle);
    h.add(obs.url.has_value());
    if (obs.url) h.add(*obs.url);
    std::int64_t plain = 0;
    for (const auto& e : obs.elements)
        if (!e.seen) ++plain;
    h.add(plain);
    h.add(obs.notice.has_value());
    if (obs.notice) h.add(*obs.notice);
    // The untagged picture is preferred and hashed just like the screenshot, so the same bytes
    // give the same result from either source.
    if (picture) {
        if (obs.untaggedJPEG)
            h.add(*obs.untaggedJPEG);
        else if (obs.screenshot)
            h.add(obs.screenshot->jpeg);
    }
    for (const auto& e : obs.elements) {
        if (e.seen) continue;
        h.add(e.id);
        h.add(e.role);
        h.add(e.label);
        h.add(e.value);
        h.add(e.frame.x);
        h.add(e.frame.y);
        h.add(e.frame.w);
        h.add(e.frame.h);
        h.add(e.enabled);
        h.add(e.focused);
    }
    return h.state;
}

// The windows and dock flags apply to a change listing alone; a whole screen carries both lines
// regardless. The compact form puts the moment lines inside the block, the other form puts them
// before it.
std::string render(const Observation& obs, const Observation* previous, bool compactForm, bool windows, bool dock) {
    if (previous) {
        if (auto d = diff(obs, *previous, !compactForm)) {
            if (compactForm) return ToviCore::ScreenBlock::changes(*d + moment(obs, windows, dock));
            return moment(obs, windows, dock) + ToviCore::ScreenBlock::changes(*d);
        }
    }
    // The compact prompt tells the model that windows and Dock come inside the block.
    if (compactForm) return ToviCore::ScreenBlock::full(compact(obs) + moment(obs, true, true));
    return moment(obs, true, true) + ToviCore::ScreenBlock::full(full(obs));
}

// The marker must fill a whole line, at the start or further down, since the moment lines may
// precede the block.
bool isChanges(std::string_view text) {
    std::string marker(ToviCore::ScreenBlock::openChanges);
    if (text.substr(0, marker.size() + 1) == marker + "\n") return true;
    return text.find("\n" + marker + "\n") != std::string_view::npos;
}

}  // namespace ToviAgent::ObservationRenderer
