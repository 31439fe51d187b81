/*
 * Judges whether a document's file, given as a file URL, may be read or written, and loads its
 * text. Each check on a URL turns it into an absolute path through pathOf; refusal and
 * writeRefusal then test that path and, where links resolve, the path behind them. An empty
 * optional from either means no objection. load checks neither the window title nor secret names,
 * so refusal has to be asked before it. Most sentences are fragments such as "is not a saved
 * file", meant to follow the file's name. decide works on text alone, comparing what a window
 * shows with what the file holds.
 */
#include "ToviAct/Text/DocumentFiles.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "ToviAct/Text/FixedLocale.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
namespace T = ToviPlatform::Text;
using ToviCore::AssistantName::named;

namespace FileDigest {

std::string of(std::string_view bytes) { return P::Crypto::sha256Hex(bytes); }

}  // namespace FileDigest

namespace {

// Gives the last extension without its dot: "Report.PDF" becomes "pdf", "a.tar.gz" becomes "gz",
// and a name without one gives an empty string. The extension sets are written in this form, so
// new entries need lower case and no dot.
std::string lowerExtension(const Files::Path& path) {
    auto ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return T::lowercased(ext);
}

// This system has no content types: the kinds that are never plain text,
// by extension (images, sound, films, archives, PDF).
bool isMediaOrArchive(const std::string& extension) {
    static const std::set<std::string> kinds{
        "png",  "jpg", "jpeg", "gif",  "heic", "heif", "tif", "tiff", "bmp", "webp", "ico", "svgz", "mp3",
        "m4a",  "wav", "aac",  "flac", "aif",  "aiff", "ogg", "opus", "mp4", "m4v",  "mov", "avi",  "mkv",
        "webm", "mpg", "mpeg", "zip",  "gz",   "tgz",  "bz2", "xz",   "7z",  "rar",  "tar", "dmg",  "pdf"};
    return kinds.contains(extension);
}

// Either a folder on the way or the name itself is enough: ".ssh/config" is caught by its folder,
// "server.pem" by its name.
bool hasSecretPart(const Files::Path& path) {
    for (const auto& part : path)
        if (DocumentText::secretFolders().contains(part.string())) return true;
    return DocumentText::isSecretName(path.filename().string());
}

std::vector<std::string> lowerParts(const Files::Path& path) {
    std::vector<std::string> out;
    for (const auto& part : path) out.push_back(T::lowercased(part.string()));
    return out;
}

// The slash test keeps "/usr" from matching "/usrdata" while "/usr/lib" still does. Both arguments
// must already be lower-cased and without a trailing slash.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// The folders whose files run or configure the machine, lower-cased, in
// order: H is the home folder. The store and backup folders are given in
// this system's forms beside the macOS ones.
std::vector<std::string> protectedFolders(const std::string& home) {
    // Paths from the system come in mixed case and are brought to the form of the literals; home
    // arrives lower-cased from writeRefusal. An entry with a capital letter would never match.
    const auto lower = [](const Files::Path& p) { return T::lowercased(DocumentText::standardized(p).string()); };
    const auto support = Files::folder(Files::Folder::applicationSupport);
    return {home + "/library/launchagents",
            "/library/launchagents",
            "/library/launchdaemons",
            home + "/.config",
            "/etc",
            "/private/etc",
            "/usr",
            "/bin",
            "/sbin",
            "/system",
            home + "/library/application support/tovi",
            lower(support / "Tovi"),
            lower(support / ToviCore::AssistantName::display / "Backups"),
            home + "/library/scripts",
            home + "/library/services",
            home + "/library/keybindings",
            home + "/library/preferences",
            home + "/.claude",
            home + "/.local/bin",
            "/opt/homebrew/bin"};
}

bool refusesWriting(const Files::Path& candidate, const std::string& home) {
    const auto path = T::lowercased(candidate.string());
    const auto name = T::lowercased(candidate.filename().string());
    const auto parts = lowerParts(candidate);
    // Tests each component of the path, so a ".git" folder counts at any depth.
    const auto has = [&](auto test) {
        for (const auto& part : parts)
            if (test(part)) return true;
        return false;
    };
    // Dot files directly in the home folder are refused whatever their name; the same name deeper
    // down, as in "notes/.draft", is left to the other rules.
    if (!name.empty() && name.front() == '.' &&
        T::lowercased(DocumentText::standardized(candidate.parent_path()).string()) == home)
        return true;
    if (DocumentText::shellProfiles().contains(name)) return true;
    if (name == "crontab" || name == ".envrc") return true;
    if (has([](const std::string& p) { return p == "crontabs"; })) return true;
    for (const auto& folder : protectedFolders(home))
        if (startsWithFolder(path, folder)) return true;
    // The length test asks for a name before the ending, so a component that is just ".app" is not
    // taken for a bundle.
    if (has([](const std::string& p) { return p.size() > 4 && p.ends_with(".app"); })) return true;
    return has([](const std::string& p) {
        return p == ".git" || p == ".husky" || p == "application scripts" || p == "keybindings";
    });
}

}  // namespace

namespace DocumentReads {

DocumentRead decide(const std::optional<std::string>& windowText, std::string_view fileText) {
    const auto file = DocumentText::lineFeeds(fileText);
    // An empty window over a file with text tells nothing, so it counts as no window text. When
    // both are empty the code goes on, finds them equal and answers windowShowsAll.
    if (!windowText || (windowText->empty() && !file.empty())) return DocumentRead::noWindowText;
    const auto window = DocumentText::lineFeeds(*windowText);
    if (window == file) return DocumentRead::windowShowsAll;
    // Lengths are in clusters, the characters a reader sees, not bytes. With "a\nb\nc" in the
    // file, a window of "b\nc" is shorter and found inside it: windowShowsPart. A shorter text not
    // found there is windowDiffers, and one at least as long counts as showing all, even if it
    // reads differently.
    const bool shorter = T::clusterCount(window) < T::clusterCount(file);
    if (shorter && file.find(window) != std::string::npos) return DocumentRead::windowShowsPart;
    return shorter ? DocumentRead::windowDiffers : DocumentRead::windowShowsAll;
}

}  // namespace DocumentReads

namespace DocumentText {

// load asks this set before the media one, so a PDF, which is in both, gets the sentence that
// names its extension.
const std::set<std::string>& containerExtensions() {
    static const std::set<std::string> set{"rtf", "rtfd",    "doc", "docx", "pages", "webarchive", "odt",
                                           "key", "numbers", "xls", "xlsx", "ppt",   "pptx",       "pdf"};
    return set;
}

const std::set<std::string>& secretFolders() {
    static const std::set<std::string> set{".ssh", ".aws", ".gnupg", "Keychains", ".kube", ".docker"};
    return set;
}

const std::set<std::string>& shellProfiles() {
    static const std::set<std::string> set{".zshrc",        ".zprofile", ".zshenv", ".bashrc",
                                           ".bash_profile", ".profile",  ".zlogin", "config.fish"};
    return set;
}

// Makes every line end a single \n: "a\r\nb\rc" becomes "a\nb\nc". The \n after a \r is skipped so
// that a pair does not turn into two lines. The result is never longer than the input, so the
// reserve is enough.
std::string lineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works on the text of the path and does not look at the disk: "/a/b/../c/" becomes "/a/c", and
// "/" stays as it is. Links are not resolved, which is why the refusals also test the resolved
// path.
Files::Path standardized(const Files::Path& path) {
    auto out = path.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Returns the URL as it was given, not the decoded path; the decoding here only proves that there
// is one.
std::optional<std::string> fileURLText(std::string_view text) {
    if (!text.starts_with("file:")) return std::nullopt;
    if (!P::FileURLs::path(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> fileURL(const P::AttributeValue& value) {
    if (const auto* url = std::get_if<P::Url>(&value.value)) return fileURLText(url->absolute);
    if (const auto* text = std::get_if<std::string>(&value.value)) return fileURLText(*text);
    return std::nullopt;
}

// Relative and empty paths are turned away, so callers never depend on the current folder.
std::optional<Files::Path> pathOf(std::string_view url) {
    auto path = P::FileURLs::path(url);
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    return Files::Path(*path);
}

// The error code form makes a missing or unreachable file answer false instead of throwing. It
// follows links, so a link to a file is true here, while load turns down a path whose kind is
// link.
bool isRegularFile(std::string_view url) {
    const auto path = pathOf(url);
    if (!path) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(*path, error);
}

// Prefixes also catch variants such as "id_rsa_old" and "id_rsa.pub". The name is lower-cased
// first, so the lists have to stay in lower case.
bool isSecretName(std::string_view name) {
    const auto lower = T::lowercased(name);
    for (std::string_view prefix : {"id_rsa", "id_ed25519", "id_ecdsa", "id_dsa"})
        if (lower.starts_with(prefix)) return true;
    for (std::string_view suffix : {".pem", ".key", ".p12", ".pfx", ".p8"})
        if (lower.ends_with(suffix)) return true;
    static const std::set<std::string, std::less<>> exact{
        ".netrc",        ".npmrc",   ".pypirc",         ".git-credentials", ".zsh_history",
        ".bash_history", ".history", ".python_history", ".psql_history",    ".mysql_history"};
    return exact.contains(lower);
}

std::optional<std::string> refusal(std::string_view url, std::string_view windowTitle) {
    const auto path = pathOf(url);
    const auto name = path ? path->filename().string() : std::string();
    // A URL without a usable path leaves name empty and ends here, so the path can be dereferenced
    // below. A title such as "notes.txt, edited" names the file "notes.txt".
    if (name.empty() || !T::containsFolded(windowTitle, name, {}, fixedLocale))
        return named("is not named in the window's title, so @NAME@ does not read it");
    const std::string secret = named("may hold keys or passwords, so @NAME@ does not read or write it");
    if (hasSecretPart(*path)) return secret;
    // Catches a link with a harmless name that leads into a secret folder. If the links cannot be
    // resolved, the given path alone decides.
    if (auto resolved = Files::resolveLinks(*path); resolved && hasSecretPart(*resolved)) return secret;
    return std::nullopt;
}

std::string message(int errorNumber) {
    if (errorNumber == EACCES) return named("cannot be read: its permissions do not let @NAME@ open it");
    if (errorNumber == EPERM)
        return named(
            "cannot be opened: macOS has not let @NAME@ into that folder (System Settings \u203A Privacy & "
            "Security \u203A Files and Folders, or Full Disk Access)");
    if (errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == EISDIR) return "is not a saved file";
    return "cannot be read";
}

std::string message(const Files::FileError& error) { return message(error.code); }

LoadResult load(std::string_view url, const ToviCore::CancelToken* cancel) {
    const auto stopped = [&] { return cancel && cancel->isCancelled(); };
    if (stopped()) return ActFailure(std::string(stoppedMessage));
    const auto path = pathOf(url);
    if (!path) return ActFailure("is not a saved file");
    // The kind is settled before anything is opened, so links, folders and other special files are
    // turned down without being read.
    Files::Kind kind;
    try {
        kind = Files::kindOf(*path);
    } catch (const Files::FileError& error) {
        return ActFailure(message(error));
    }
    if (kind == Files::Kind::link) return ActFailure(named("is a link to another file, so @NAME@ does not follow it"));
    if (kind != Files::Kind::regular) return ActFailure("is not a saved file");
    const auto extension = lowerExtension(*path);
    if (containerExtensions().contains(extension)) return ActFailure("is not a plain text file (" + extension + ")");
    if (isMediaOrArchive(extension)) return ActFailure("is not a plain text file");
    // Exactly 200000 bytes still passes. The sentence cuts to whole thousands, so 250999 bytes
    // reads as 250 KB. A size that cannot be found does not stop the load.
    if (const auto size = Files::size(*path); size && *size > 200000)
        return ActFailure("is too large to read (" + std::to_string(*size / 1000) + " KB)");
    std::string bytes;
    try {
        const auto file = Files::openExisting(*path, Files::Access::read);
        bytes = Files::readAll(file);
    } catch (const Files::FileError& error) {
        return ActFailure(message(error));
    }
    // Asked again because reading may take a while; a stop during it throws the bytes away.
    if (stopped()) return ActFailure(std::string(stoppedMessage));
    // A zero byte is valid UTF-8, so it needs its own test to keep binary data out.
    if (bytes.find('\0') != std::string::npos || !T::isValidUTF8(bytes)) return ActFailure("is not a plain text file");
    // The text loses a leading byte order mark, but the digest is taken over the bytes as read,
    // mark included, so it matches the file on disk and not the text returned.
    std::string text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    return Loaded{.text = std::move(text), .digest = FileDigest::of(bytes)};
}

// A URL without an absolute path gives no refusal here, so an empty answer does not prove that
// there is a file to write.
std::optional<std::string> writeRefusal(std::string_view url, const Files::Path& home) {
    const auto path = pathOf(url);
    if (!path) return std::nullopt;
    const auto h = T::lowercased(standardized(home).string());
    const std::string sentence =
        named("@NAME@ does not write to this kind of file (it runs or configures the Mac, not a document)");
    if (refusesWriting(standardized(*path), h)) return sentence;
    // A link among the documents that leads to a shell profile is refused for what it points to.
    if (auto resolved = Files::resolveLinks(*path); resolved && refusesWriting(*resolved, h)) return sentence;
    return std::nullopt;
}

// A URL without a path, or a flag that cannot be read, counts as not locked.
bool isLocked(std::string_view url) {
    const auto path = pathOf(url);
    return path && Files::isImmutable(*path).value_or(false);
}

}  // namespace DocumentText
}  // namespace ToviAct
