/*
 * Classifies what is on screen (mail, Gmail lists, editors, terminals, search and message fields,
 * payment and checkout pages) from app identity, URL, window title and element labels. The
 * predicates keep no state between calls beyond constant tables and patterns, and a missing app or
 * observation gives false instead of an error. The message-row check is the composite one: it
 * builds on the Gmail, payment and checkout tests before it looks at elements. URL tests share two
 * helpers, one matching a host and path against a table entry, the other cutting an address into
 * segments.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Looks/AppClasses.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;

using ToviCore::AppInfo;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using namespace PolicyText;

using AppClasses::bundleOf;
using AppClasses::listed;

namespace PolicyTables {

// Matches on whole host labels and whole path segments. Entry "example.com/mail" accepts host
// "m.example.com" with path "/mail/u", but rejects host "myexample.com" and path "/mailbox".
// Comparison is case-sensitive, so callers lowercase host and path first.
bool hostPathMatches(const std::string& entry, const std::string& host, const std::string& path) {
    const std::size_t slash = entry.find('/');
    const std::string domain = entry.substr(0, slash);
    const std::string entryPath = slash == std::string::npos ? "" : entry.substr(slash + 1);
    if (host != domain && !host.ends_with("." + domain)) return false;
    // An entry without a path covers the whole domain.
    if (entryPath.empty()) return true;
    return path == "/" + entryPath || path.starts_with("/" + entryPath + "/");
}

}  // namespace PolicyTables

bool SafetyPolicy::isMailApp(const Observation* o) {
    if (!o || !o->app) return false;
    if (listed(*o->app, mailBundles(), mailNames())) return true;
    if (!ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    auto url = parsedURL(o->url);
    // Text before "@" in a URL is user info, not the host, so an address carrying it is never
    // taken for webmail.
    if (!url || url->user || url->host.empty()) return false;
    const std::string host = Text::lowercased(url->host);
    const std::string path = Text::lowercased(url->path);
    for (const std::string& entry : AppClasses::webMails())
        if (PolicyTables::hostPathMatches(entry, host, path)) return true;
    return false;
}

// True for a Gmail page showing a list of messages, not one opened message. List or message is
// told apart by the URL fragment, so a URL without one is rejected.
bool SafetyPolicy::isGmailList(const Observation* o) {
    static const ToviPlatform::Regex mailPath("^/mail(/u/\\d+)?/?$");
    // Anchored at both ends, with an optional page suffix: "inbox" and "inbox/p2" pass, while
    // "inbox/" followed by a message ID fails because nothing but a page number may follow the
    // list name.
    static const ToviPlatform::Regex listFragment(
        "^(inbox|starred|snoozed|sent|drafts|imp|all|spam|trash|scheduled|category/[a-z_]+|label/[^/]+|search/[^/]+|"
        "advanced-search/[^/]+)(/p\\d+)?$");
    // The label and search forms accept free text after the slash, so a long ID could pass as a
    // name there; a fragment that matches this pattern is refused.
    static const ToviPlatform::Regex longIDRun("[A-Za-z0-9]{16,}");
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    auto url = parsedURL(o->url);
    if (!url || url->user || Text::lowercased(url->host) != "mail.google.com") return false;
    if (!mailPath.matches(url->path)) return false;
    if (url->query && contains(Text::lowercased(*url->query), "view=")) return false;
    if (!url->fragment) return false;
    const std::string& f = *url->fragment;
    return !f.empty() && !contains(f, "?") && listFragment.matches(f) && !longIDRun.matches(f);
}

// Decides whether a link is a message's row in a Gmail list. Each doubt gives false: the link must
// sit inside a visible row, the page must show no control of an opened message, and the label must
// read like a message summary.
bool SafetyPolicy::isMailMessageRow(std::string_view label, std::string_view role, const UIElementInfo* control,
                                    const Observation* o) {
    if (role != Roles::link || !control) return false;
    // The scan for opened-message controls below proves absence, which a truncated element list
    // cannot do.
    if (!o || o->elementsTruncated) return false;
    if (!isGmailList(o) || isPaymentService(o) || isCheckoutPage(o)) return false;
    const UIElementInfo* row = nullptr;
    for (const UIElementInfo& e : o->elements) {
        // Zero-sized rows are skipped, and so is the control itself, which would otherwise count
        // as its own container.
        if (lowerRole(e) != Roles::row || e.frame.w <= 0 || e.frame.h <= 0 || e.id == control->id) continue;
        if (insideFrame(control->frame, e.frame)) {
            row = &e;
            break;
        }
    }
    if (!row) return false;
    for (const UIElementInfo& e : o->elements) {
        if (lowerRole(e) != Roles::link && !isCommitRole(e)) continue;
        // The label's words are joined with single spaces and must equal a table entry in full;
        // containing one is not enough.
        if (openedMessageControls().count(Text::joined(labelWords(e.label), " "))) return false;
    }
    // Amounts are removed before counting, so they don't help a short label reach six words. The
    // deletion test uses the full label.
    const auto words = labelWords(PolicyEvidence::withoutAmounts(label));
    if (words.size() < 6) return false;
    return !PolicyEvidence::namesDeletion(labelWords(label));
}

bool SafetyPolicy::isEditor(const std::optional<AppInfo>& app) {
    if (!app) return false;
    const std::string bundle = bundleOf(*app);
    return editorBundles().count(bundle) || bundle.starts_with("com.jetbrains.") ||
           editorNames().count(Text::lowercased(app->name));
}

bool SafetyPolicy::isTerminalApp(const std::optional<AppInfo>& app) { return app && AppClasses::isTerminalApp(*app); }

// An editor counts whether or not a terminal is open in it.
bool SafetyPolicy::hostsTerminal(const std::optional<AppInfo>& app) { return isTerminalApp(app) || isEditor(app); }

bool SafetyPolicy::isXcode(const std::optional<AppInfo>& app) {
    return app && (bundleOf(*app) == "com.apple.dt.xcode" || Text::lowercased(app->name) == "xcode");
}

// Covers fields that find or address something, including a mail's recipient and subject fields.
// The role decides first, then the label's leading words, then the address-bar test, which also
// needs the observation.
bool SafetyPolicy::isSearchLike(const UIElementInfo& element, const Observation* o) {
    static const std::vector<std::vector<std::string>> heads{{"search"},
                                                             {"address", "and", "search"},
                                                             {"address", "bar"},
                                                             {"url"},
                                                             {"find"},
                                                             {"filter"},
                                                             {"jump", "to"},
                                                             {"go", "to"},
                                                             {"quick", "switcher"},
                                                             {"meeting", "id"},
                                                             {"enter", "meeting"},
                                                             {"to"},
                                                             {"cc"},
                                                             {"bcc"},
                                                             {"subject"},
                                                             {"smart", "search"},
                                                             {"omnibox"},
                                                             {"switch", "to"},
                                                             {"spotlight"}};
    if (lowerRole(element) == Roles::searchField) return true;
    const auto words = labelWords(element.label);
    for (const auto& head : heads)
        if (beginsWith(words, head)) return true;
    return looksLikeAddressBar(element, o);
}

bool SafetyPolicy::isComposer(const UIElementInfo& element) {
    static const std::vector<std::vector<std::string>> heads{{"type", "a", "message"},
                                                             {"message"},
                                                             {"write", "a", "message"},
                                                             {"send", "a", "message"},
                                                             {"enter", "message"},
                                                             {"enter", "a", "message"},
                                                             {"reply"},
                                                             {"chat"},
                                                             {"new", "message"}};
    // Checked before the label, since a head such as "reply" can also name an element that takes
    // no text.
    if (!isTextEntry(element)) return false;
    const auto words = labelWords(element.label);
    for (const auto& head : heads)
        if (beginsWith(words, head)) return true;
    return false;
}

bool SafetyPolicy::isPaymentService(const Observation* o) {
    if (!o) return false;
    if (o->app && moneyApps().count(Text::lowercased(o->app->name))) return true;
    const std::string address = Text::lowercased(o->url.value_or(""));
    // Searches the entire address, so a listed domain counts in the path or query as well as in
    // the host.
    for (const std::string& domain : PolicyTables::paymentDomains())
        if (contains(address, domain)) return true;
    return false;
}

namespace PolicyTables {

std::vector<std::string> pathSegments(const Observation& o) {
    std::string address = Text::lowercased(o.url.value_or(""));
    if (std::size_t s = address.find("://"); s != std::string::npos) address = address.substr(s + 3);
    std::size_t start = address.find_first_of("/#?");
    std::vector<std::string> out;
    if (start == std::string::npos) return out;
    std::string piece;
    for (char c : address.substr(start)) {
        if (c == '/' || c == '#' || c == '?' || c == '&' || c == '=') {
            if (!piece.empty()) out.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

}  // namespace PolicyTables

// Any one signal is enough: a URL segment, a host label or the window title. Segments compare
// whole, so "/cart" matches and "/cartoons" doesn't, while "?step=payment" matches through its
// value.
bool SafetyPolicy::isCheckoutPage(const Observation* o) {
    static const WordSet segments{"checkout", "cart",         "basket",      "payment", "payments", "pay",
                                  "billing",  "order-review", "place-order", "buy",     "paybills", "bag"};
    static const WordSet hostLabels{"checkout", "pay", "billing"};
    static const WordSet titleWords{"checkout", "payment", "billing"};
    if (!o) return false;
    for (const std::string& s : PolicyTables::pathSegments(*o))
        if (segments.count(s)) return true;
    if (auto url = parsedURL(o->url); url && !url->host.empty())
        for (const std::string& label : split(Text::lowercased(url->host), '.', true))
            if (hostLabels.count(label)) return true;
    for (const std::string& w : labelWords(o->windowTitle))
        if (titleWords.count(w)) return true;
    // A phrase can't be found by the single-word lookup above, so it is searched for in the raw
    // title.
    return contains(Text::lowercased(o->windowTitle), "place your order");
}

}  // namespace ToviReflex
