/*
 * Sorts a text into a link, a path or an app name, and decides whether a link has to be turned
 * down. classify is a chain of tests in which the first match wins: paths, schemes, the .app
 * ending, spaces, then the shape of a host; what is left is an app name. refusal is a separate
 * step for the address about to be opened, so classify still returns a script link as a link. The
 * tables are built on first use and only read afterwards. Whether a file exists or is a program is
 * asked through the callers' callbacks.
 */
#include "ToviAct/Apps/OpenClassifier.h"

#include <algorithm>
#include <filesystem>

#include "ToviAct/Apps/HomeFolders.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct::OpenClassifier {

namespace T = ToviPlatform::Text;

namespace {

// The one host name accepted without a dot; classify also gives it http instead of https.
constexpr std::string_view loopback = "localhost";

using ToviPlatform::FileURLs::schemeLength;

// ASCII only and independent of the locale, so any byte of an accented letter fails.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// Both bounds are inclusive. The length test is what rejects an empty text when least is 1, since
// searching an empty text finds no wrong character.
bool isDigits(std::string_view s, std::size_t least, std::size_t most) {
    return s.size() >= least && s.size() <= most && s.find_first_not_of("0123456789") == std::string_view::npos;
}
// Hyphens may stand only inside: "a-b" passes, "-ab" does not. The empty test comes first because
// front() needs a character; it also rejects the gap in "a..com".
bool isLabel(std::string_view label) {
    if (label.empty() || !isAlnum(label.front()) || !isAlnum(label.back())) return false;
    return std::all_of(label.begin(), label.end(), [](char c) { return isAlnum(c) || c == '-'; });
}

// The whole text is a host (the loopback name, four dotted runs of digits,
// or labels and a top-level part of 2 to 24 letters, in any case), an
// optional port of up to five digits, and an optional path, query or
// fragment on one line.
bool isHostText(std::string_view text) {
    // The host ends at the first character outside this set. In "münchen.de" that leaves "m",
    // which has no top-level part, so the text is no host and ends up as an app name.
    const std::size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-");
    const std::string_view host = text.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    const auto pieces = T::components(host, ".");
    bool ok = T::asciiLowercased(host) == loopback;
    // Only the length of each run counts, one to three digits; the value is not compared with 255.
    if (!ok && pieces.size() == 4)
        ok = std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return isDigits(p, 1, 3); });
    // "example.com" splits into the label "example" and the top part "com". "1.2.3" fails because
    // "3" is too short and no letter. Setting bit 0x20 folds ASCII capitals onto small letters, so
    // one range test covers both cases.
    if (!ok && pieces.size() >= 2) {
        const std::string& top = pieces.back();
        ok = top.size() >= 2 && top.size() <= 24 &&
             std::all_of(top.begin(), top.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }) &&
             std::all_of(pieces.begin(), pieces.end() - 1, [](const std::string& p) { return isLabel(p); });
    }
    if (!ok) return false;
    // For ":8080/a" portEnd is 5, the port is the four characters "8080", and rest becomes "/a". A
    // colon with no digits after it gives an empty port and fails.
    if (rest.starts_with(":")) {
        const std::size_t portEnd = rest.find_first_not_of("0123456789", 1);
        const std::string_view port = rest.substr(1, portEnd == std::string_view::npos ? rest.npos : portEnd - 1);
        if (!isDigits(port, 1, 5)) return false;
        rest = portEnd == std::string_view::npos ? std::string_view() : rest.substr(portEnd);
    }
    if (rest.empty()) return true;
    if (rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return false;
    // Decoded characters are compared, not bytes, because the byte 0x85 also occurs inside
    // ordinary multi-byte UTF-8 letters.
    for (const char32_t c : T::scalars(rest))
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return false;
    return true;
}

// Returned without its dot and in lower case, ready for the tables: "Run.SH" gives "sh". A name
// that only starts with a dot, such as ".profile", has no extension.
std::string extensionOf(std::string_view path) {
    const std::string extension = std::filesystem::path(std::string(path)).extension().string();
    return T::asciiLowercased(extension.empty() ? extension : extension.substr(1));
}

// filename() is empty for a path ending in a slash, so trailing slashes go first: "/a/b/" gives
// "b".
std::string lastComponent(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return std::filesystem::path(p).filename().string();
}

}  // namespace

// Entries must be lower-case, as classify lowers the scheme before the lookup. A scheme not listed
// here or among the refused ones needs "//" after its colon; without it a text such as
// "localhost:8080" goes on to the host test instead.
const std::set<std::string>& knownSchemes() {
    static const std::set<std::string> set{"http",
                                           "https",
                                           "mailto",
                                           "tel",
                                           "sms",
                                           "facetime",
                                           "facetime-audio",
                                           "x-apple.systempreferences",
                                           "maps",
                                           "music",
                                           "itms-apps",
                                           "macappstore",
                                           "shortcuts",
                                           "slack",
                                           "zoommtg",
                                           "spotify",
                                           "obsidian",
                                           "notion",
                                           "vscode",
                                           "raycast",
                                           "file",
                                           "news",
                                           "message",
                                           "imessage",
                                           "webcal",
                                           "ssh",
                                           "vnc",
                                           "smb",
                                           "afp",
                                           "ftp",
                                           "x-apple-reminderkit",
                                           "ical",
                                           "calshow",
                                           "things",
                                           "linear",
                                           "figma",
                                           "discord"};
    return set;
}

// Used twice: classify treats these as links even without "//", so that they do not pass for app
// names, and refusal then turns them down.
const std::set<std::string>& refusedSchemes() {
    static const std::set<std::string> set{"javascript", "data", "vbscript", "livescript"};
    return set;
}

// Consulted only for a bare name that already has the shape of a host. Some of these, such as
// "md", "py" and "zip", are top-level domains as well, and here the file meaning wins.
const std::set<std::string>& documentExtensions() {
    static const std::set<std::string> set{
        "md",   "txt", "pdf",   "png",     "jpg", "jpeg", "gif",   "heic", "doc",  "docx", "xls", "xlsx", "ppt",
        "pptx", "key", "pages", "numbers", "csv", "json", "swift", "py",   "js",   "ts",   "sh",  "rs",   "zip",
        "mov",  "mp4", "mp3",   "wav",     "rtf", "html", "htm",   "xml",  "yaml", "yml",  "log", "dmg",  "pkg"};
    return set;
}

// The extension alone decides, whatever the file's permissions. "sh" and "pkg" are document
// extensions too: classify may find such a file, and refusal still stops it.
const std::set<std::string>& runnableExtensions() {
    static const std::set<std::string> set{"command", "tool", "terminal", "pkg", "mpkg", "workflow",
                                           "action",  "jar",  "scptd",    "sh",  "zsh",  "bash"};
    return set;
}

// openURL hands a web link to the front app only if its identifier is listed here, compared
// exactly and with case; otherwise the default handler gets it.
const std::set<std::string>& browserBundleIDs() {
    static const std::set<std::string> set{"com.apple.Safari",
                                           "com.apple.SafariTechnologyPreview",
                                           "com.google.Chrome",
                                           "com.google.Chrome.canary",
                                           "com.google.Chrome.beta",
                                           "company.thebrowser.Browser",
                                           "company.thebrowser.dia",
                                           "com.microsoft.edgemac",
                                           "com.brave.Browser",
                                           "org.mozilla.firefox",
                                           "org.mozilla.firefoxdeveloperedition",
                                           "com.vivaldi.Vivaldi",
                                           "com.operasoftware.Opera",
                                           "com.kagi.kagimacOS",
                                           "com.openai.atlas",
                                           "app.zen-browser.zen",
                                           "org.chromium.Chromium"};
    return set;
}

// Each base yields three keys, so "music", "music folder" and "music directory" all give "music".
// The keys are lower-case.
const std::map<std::string, std::string>& homeFolders() {
    static const std::map<std::string, std::string> map = [] {
        std::map<std::string, std::string> out;
        for (const char* base :
             {"home", "desktop", "documents", "downloads", "pictures", "movies", "music", "public", "library"}) {
            out.emplace(base, base);
            out.emplace(std::string(base) + " folder", base);
            out.emplace(std::string(base) + " directory", base);
        }
        return out;
    }();
    return map;
}

std::string scheme(std::string_view url) {
    const auto length = schemeLength(url);
    return length ? T::asciiLowercased(url.substr(0, *length)) : std::string();
}

OpenKind classify(std::string_view raw, const std::string& home, const Exists& exists) {
    std::string text = T::trimmed(raw);
    // Strips one matching pair of quotes. The size test keeps a lone quote character from counting
    // as both ends.
    if (text.size() >= 2 &&
        ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        text = text.substr(1, text.size() - 2);
    if (text.starts_with("/")) return OpenKind::file(text);
    // substr(1) drops only the tilde: "~/a" becomes home + "/a", which is why home must not end in
    // a slash. "~name" is not expanded.
    if (text == "~" || text.starts_with("~/")) return OpenKind::file(home + text.substr(1));
    if (const auto length = schemeLength(text)) {
        const std::string s = T::asciiLowercased(std::string_view(text).substr(0, *length));
        const std::string_view rest = std::string_view(text).substr(*length + 1);
        if (rest.starts_with("//") || knownSchemes().count(s) || refusedSchemes().count(s)) return OpenKind::url(text);
    }
    // Must come before the host test, which would take "Safari.app" for a host with the top part
    // "app".
    if (text.size() >= 4 && T::asciiLowercased(std::string_view(text).substr(text.size() - 4)) == ".app")
        return OpenKind::app(text.substr(0, text.size() - 4));
    // A space rules out a link without a scheme, so "example.com/a b" is treated as an app name.
    if (text.find(' ') != std::string::npos) return OpenKind::app(text);
    if (!isHostText(text)) return OpenKind::app(text);
    const std::size_t hostEnd = text.find_first_of("/?#:");
    const std::string host = text.substr(0, hostEnd);
    const std::string top =
        T::asciiLowercased(host.substr(host.find_last_of('.') == std::string::npos ? 0 : host.find_last_of('.') + 1));
    if (host == text && documentExtensions().count(top)) {
        std::vector<std::string> folders{home};
        for (const char* base : {"desktop", "documents", "downloads"})
            for (auto& form : HomeFolders::forms(base, home)) folders.push_back(std::move(form));
        for (const auto& folder : folders)
            if (const std::string path = folder + "/" + text; exists && exists(path)) return OpenKind::file(path);
        return OpenKind::app(text);
    }
    const std::string lowerHost = T::asciiLowercased(host);
    const bool plain = lowerHost == loopback || lowerHost.find_first_not_of("0123456789.") == std::string::npos;
    return OpenKind::url((plain ? "http://" : "https://") + text);
}

std::optional<std::string> refusal(std::string_view url, const Inspect& inspect) {
    const std::string s = scheme(url);
    if (refusedSchemes().count(s)) return s + ": links are never opened";
    if (s != "file") return std::nullopt;
    const auto path = ToviPlatform::FileURLs::path(url);
    if (!path) return std::nullopt;
    const std::string extension = extensionOf(*path);
    // Comes before the inspection, so it also refuses when nothing can be inspected at the path.
    if (runnableExtensions().count(extension))
        return lastComponent(*path) + ToviCore::AssistantName::named(" would run a program; @NAME@ does not open it");
    // Without an inspector the file counts as not inspected, and no refusal follows from here on.
    const auto inspection = inspect ? inspect(*path) : std::nullopt;
    // Folders leave here first because their execute bit means they may be searched; an
    // application bundle, being a folder, leaves here too.
    if (!inspection || inspection->isDirectory || !inspection->isExecutable) return std::nullopt;
    // An executable file is refused when it has no extension, as "/bin/ls" is, or when it is named
    // .app without being a folder. Another extension with the execute bit set, say "photo.jpg",
    // gives no refusal.
    if (extension.empty() || extension == "app")
        return lastComponent(*path) +
               ToviCore::AssistantName::named(" is a program; @NAME@ does not run it by opening it");
    return std::nullopt;
}

}  // namespace ToviAct::OpenClassifier
