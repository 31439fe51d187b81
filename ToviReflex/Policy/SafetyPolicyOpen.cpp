/*
 * Decides whether opening something needs the person's consent first. openVerdict sorts a target
 * into a path, a web address, a file address or another scheme, and hands paths and file addresses
 * to openPathVerdict. That method asks when the extension marks a program, or when
 * isDownloadedProgram finds one in a download or temporary folder. shellOpensDownloaded applies
 * the same folder test to the arguments of open in a shell command. Comparisons use lower-case
 * text; the spelling as written is kept for display and for the executable check.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;

using namespace PolicyText;
using PolicyJudged::allow;
using PolicyJudged::ask;
using Judged = SafetyPolicy::Judged;

namespace {

// The home folder as written, for expanding "~".
std::string home() { return ToviPlatform::Files::folder(ToviPlatform::Files::Folder::home).string(); }

// Only a bare "~" or "~/" stands for the home folder: "~/a" becomes home plus "/a", while "~bob/a"
// comes back unchanged because it does not start with "/".
std::string expanded(std::string_view path) {
    std::string p(path);
    if (p.starts_with("~") && (p.size() == 1 || p[1] == '/')) p = home() + p.substr(1);
    return p.starts_with("/") ? standardizedPath(p) : p;
}

// A dot that opens the name does not count, so ".bashrc" has no extension, and "a.tar.gz" gives
// "gz".
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return leaf.substr(dot + 1);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// %XX escapes decoded, as a file address's path reads.
std::string percentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two hex digits after the sign: "%2F" adds 2 * 16 + 15 = 47, a slash, and skips
        // both digits. A cut-off or malformed escape such as "%2" or "%zz" stays as plain text.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// stat follows links, so a link to a program counts. The regular-file test matters because folders
// usually carry the execute bit too.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Expects a path already in lower case, since it is compared with homeLower() as it stands.
bool SafetyPolicy::isDownloadedPath(std::string_view pathIn) {
    std::string path(pathIn);
    // Cuts 8 of the 9 characters so the second slash stays: "/private/tmp/a" becomes "/tmp/a".
    if (path.starts_with("/private/")) path = path.substr(8);
    // Matching the root itself or the root plus a slash keeps "/tmpfile" from counting as inside
    // "/tmp".
    for (const std::string& root : {homeLower() + "/downloads", std::string("/tmp"), std::string("/var/folders")})
        if (path == root || path.starts_with(root + "/")) return true;
    return false;
}

bool SafetyPolicy::isDownloadedProgram(std::string_view pathIn) {
    std::string path = Text::lowercased(pathIn);
    if (path.starts_with("~")) path = homeLower() + path.substr(1);
    if (path.starts_with("/")) path = Text::lowercased(standardizedPath(path));
    if (!isDownloadedPath(path)) return false;
    const std::string ext = extensionOf(path);
    // The ".app/" test catches files inside a bundle, such as "x.app/contents/info.plist",
    // whatever their own extension is.
    if (executableExtensions().count(ext) || bundleExtensions().count(ext) || contains(path, ".app/")) return true;
    // The file system is case-sensitive here: test the path as written.
    if (ext.empty()) return isExecutableFile(expanded(pathIn)) || isExecutableFile(path);
    return false;
}

Judged SafetyPolicy::openPathVerdict(std::string_view pathIn) const {
    const std::string full = expanded(pathIn);
    const std::string path = Text::lowercased(full);
    const std::string ext = extensionOf(path);
    bool runs = executableExtensions().count(ext) > 0;
    // A bundle inside one of the application folders is taken as installed and does not count as
    // running here; a listed executable extension is not excused by its folder.
    if (!runs && bundleExtensions().count(ext)) {
        runs = true;
        for (const std::string& folder :
             {std::string("/applications/"), std::string("/system/applications/"), homeLower() + "/applications/"})
            if (path.starts_with(folder)) runs = false;
    }
    const bool downloaded = isDownloadedProgram(full);
    if (!runs && !downloaded) return allow();
    return ask("Open " + clip(leafOf(full), 3) + "?",
               downloaded ? "It was downloaded and runs as a program." : "It runs as a program.", true);
}

Judged SafetyPolicy::openVerdict(std::string_view text) const {
    static const ToviPlatform::Regex longToken("[A-Za-z0-9_\\-]{32,}");
    const std::string target = normalizedOpenTarget(text);
    const std::string lowerText = Text::lowercased(target);
    if (lowerText.starts_with("/")) return openPathVerdict(target);
    const std::size_t colon = lowerText.find(':');
    if (colon == std::string::npos) return allow();
    const std::string scheme = lowerText.substr(0, colon);
    const std::string rest = lowerText.substr(colon + 1);
    // A host and port look like a scheme: "localhost:8080" splits into "localhost" and "8080". The
    // leading digit tells them apart from a real scheme.
    if ((contains(scheme, ".") || scheme == "localhost") && !rest.empty() && rest[0] >= '0' && rest[0] <= '9')
        return allow();
    if (scheme == "file") {
        auto url = parsedURL(target);
        const std::string path =
            url ? percentDecoded(url->path) : target.substr(std::min<std::size_t>(7, target.size()));
        return openPathVerdict(path);
    }
    if (scheme == "http" || scheme == "https") {
        if (auto url = parsedURL(target)) {
            const std::string host = url->host;
            if (url->user || contains(Text::lowercased(host), "xn--") || (contains(rest, "@") && !contains(rest, "/")))
                return ask("Open " + (host.empty() ? target : host) + "?",
                           "The address may pretend to be another site.", false);
            if (longToken.matches(target))
                return ask("Open " + (host.empty() ? std::string("this link") : host) + "?",
                           "The address carries a long code that could be private data.", false);
            return allow();
        }
    }
    if (scheme.empty()) return allow();
    for (char c : scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-')) return allow();
    if (safeSchemes().count(scheme)) return allow();
    return ask("Open this " + scheme + " link?", "It can run an action in another app.", true);
}

bool SafetyPolicy::shellOpensDownloaded(std::string_view command) {
    const std::string normalized = ShellRisk::normalizeNoting(command, false, false).text;
    if (!contains(normalized, "open")) return false;
    for (const ShellRisk::Seg& seg : ShellRisk::segments(normalized)) {
        const auto program = ShellRisk::program(seg.words);
        if (!program || program->name != "open") continue;
        for (const std::string& arg : program->args) {
            if (arg.starts_with("-")) continue;
            std::string resolved = ShellRisk::resolve(arg);
            if (resolved.starts_with("~")) resolved = homeLower() + resolved.substr(1);
            // The second test counts anything in those folders, not only programs: opening
            // "~/Downloads/a.pdf" already returns true.
            if (isDownloadedProgram(resolved) || isDownloadedPath(Text::lowercased(resolved))) return true;
        }
    }
    return false;
}

}  // namespace ToviReflex
