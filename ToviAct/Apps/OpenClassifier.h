#pragma once
// What a text to open is: a link (a web address with or without its
// scheme, another app's link), a file or folder, or an app's name, with
// the text made into the form the open verb acts on. Also the refusals
// applied before anything is opened: script links, files that would run a
// program, programs opened as files.
//
//   OpenClassifier::classify("example.com/a", home, exists);  // url "https://example.com/a"
//   OpenClassifier::classify("~/notes.txt", home, exists);    // file home + "/notes.txt"
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/ProcessLiveness.h"

namespace ToviAct {

struct OpenKind {
    enum class Kind { url, file, app };
    Kind kind = Kind::app;
    std::string text;  // the full address, the absolute path, or the app name

    static OpenKind url(std::string text) { return {Kind::url, std::move(text)}; }
    static OpenKind file(std::string text) { return {Kind::file, std::move(text)}; }
    static OpenKind app(std::string text) { return {Kind::app, std::move(text)}; }
    bool operator==(const OpenKind&) const = default;
};

// The index's answer to an app name to open.
struct OpenResolution {
    enum class Kind { app, folder, notFound, ambiguous };
    Kind kind = Kind::notFound;
    std::optional<AppEntry> entry;     // app
    std::string folder;                // folder: an absolute path
    std::vector<std::string> closest;  // notFound: the nearest names to suggest; ambiguous: the apps that fit

    static OpenResolution app(AppEntry entry) { return {.kind = Kind::app, .entry = std::move(entry)}; }
    static OpenResolution inFolder(std::string path) { return {.kind = Kind::folder, .folder = std::move(path)}; }
    static OpenResolution notFound(std::vector<std::string> closest) {
        return {.kind = Kind::notFound, .closest = std::move(closest)};
    }
    static OpenResolution ambiguous(std::vector<std::string> fits) {
        return {.kind = Kind::ambiguous, .closest = std::move(fits)};
    }
    bool operator==(const OpenResolution&) const = default;
};

namespace OpenClassifier {

// Opened as links even without "//" after the colon.
[[nodiscard]] const std::set<std::string>& knownSchemes();
// Never opened.
[[nodiscard]] const std::set<std::string>& refusedSchemes();
// Make a bare name a file name rather than a host name.
[[nodiscard]] const std::set<std::string>& documentExtensions();
// Files that would run something when opened.
[[nodiscard]] const std::set<std::string>& runnableExtensions();
[[nodiscard]] const std::set<std::string>& browserBundleIDs();
// A spoken folder name ("downloads", "desktop folder", "home directory") to
// its base name for HomeFolders ("downloads", "desktop", "home").
[[nodiscard]] const std::map<std::string, std::string>& homeFolders();

using Exists = std::function<bool(const std::string& path)>;
// `home` without a trailing slash. Never fails: what is not a path, a link
// or a host is an app name.
[[nodiscard]] OpenKind classify(std::string_view text, const std::string& home, const Exists& exists);

struct Inspection {
    bool isDirectory = false;
    bool isExecutable = false;
};
// None when nothing can be inspected at the path.
using Inspect = std::function<std::optional<Inspection>(const std::string& path)>;
// The sentence refusing the URL about to be opened, none when it may be opened.
[[nodiscard]] std::optional<std::string> refusal(std::string_view url, const Inspect& inspect);

// The URL's scheme, lower-cased ("" when it has none).
[[nodiscard]] std::string scheme(std::string_view url);

}  // namespace OpenClassifier
}  // namespace ToviAct
