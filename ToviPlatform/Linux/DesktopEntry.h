#pragma once
// Desktop entries and the other files written in their key-file form
// (mimeapps.list), read from bytes another program wrote: groups of
// "Key=Value" and "Key[locale]=Value" lines, comments and blank lines,
// values with the \s \n \t \r \\ escapes, lists split at ";" (\; keeps
// one). A file that is not that form (a stray line, a key or a group told
// twice, ill-formed UTF-8, a group before any line of the entry) is
// broken: none of it is read. Linear in its bytes, never past their end.
//
// An entry's Exec line is read by the rules desktop entries keep for
// it: arguments apart at spaces, each a word or a quoted one
// ("…" with \" \` \$ \\ inside), a reserved character (; $ ` | & < > ( ) and
// the rest) only inside quotes, field codes (%f %F %u %U %i %c %k, %%)
// standing alone. A line that breaks them is refused, so it is never run.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ToviPlatform::Linux {

// The most bytes an entry or a list may hold; a longer file is broken.
inline constexpr std::size_t keyFileLimit = 1u << 20;

// A file's groups in order, each its keys in order; a key keeps its
// locale ("Name[de]": key "Name", locale "de").
struct KeyFile {
    struct Line {
        std::string key;
        std::string locale;
        std::string value;  // as written, before the escapes are read
        bool operator==(const Line&) const = default;
    };
    struct Group {
        std::string name;
        std::vector<Line> lines;
        bool operator==(const Group&) const = default;
    };
    std::vector<Group> groups;

    [[nodiscard]] const Group* group(std::string_view name) const;
};

// The file's groups; none when it is broken, with the reason in `why`.
[[nodiscard]] std::optional<KeyFile> readKeyFile(std::string_view bytes, std::string* why = nullptr);

// A string value with its escapes read.
[[nodiscard]] std::string unescapedValue(std::string_view value);
// A list value's items, each unescaped; an empty last item left out.
[[nodiscard]] std::vector<std::string> listValue(std::string_view value);

// The locale names a key may carry for `locale` ("de_DE.UTF-8@euro"), most
// fitting first: de_DE@euro, de_DE, de@euro, de.
[[nodiscard]] std::vector<std::string> localeVariants(std::string_view locale);
// The person's languages as the environment tells them (LANGUAGE's list,
// else LC_ALL, LC_MESSAGES, LANG), each as localeVariants gives it, in
// order; none for the C and POSIX locales.
[[nodiscard]] std::vector<std::string> personLanguages();

// One Exec argument: a word as it is passed, or a field code ("%f").
struct ExecArgument {
    std::string text;
    bool fieldCode = false;
    bool operator==(const ExecArgument&) const = default;
};
// The arguments of an Exec value (its string escapes already read); none
// when it breaks the rules above, with the reason in `why`.
[[nodiscard]] std::optional<std::vector<ExecArgument>> execArguments(std::string_view exec, std::string* why = nullptr);

// What one application entry tells.
struct DesktopEntry {
    std::string id;    // "org.xfce.mousepad"
    std::string path;  // the file
    std::string type;  // "Application"
    // In the person's language where the entry has it.
    std::string name;
    std::string genericName;
    std::vector<std::string> keywords;
    std::vector<std::string> categories;
    std::vector<std::string> mimeTypes;
    std::string exec;  // its escapes read
    std::vector<ExecArgument> arguments;
    std::string tryExec;
    std::string startupWMClass;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    bool noDisplay = false;
    bool hidden = false;
    bool terminal = false;
    bool dbusActivatable = false;
    bool operator==(const DesktopEntry&) const = default;

    // The program Exec starts ("mousepad", "/usr/bin/chromium"); empty without one.
    [[nodiscard]] std::string program() const;
    // Shown on a desktop that calls itself by `currentDesktops` (XDG_CURRENT_DESKTOP's names).
    [[nodiscard]] bool shownOn(const std::vector<std::string>& currentDesktops) const;
};

// The entry `bytes` hold, its localized keys in the first of `languages`
// it has; none when the file is broken, has no [Desktop Entry] group
// first, no Name, or an application's Exec line is refused (or missing
// without D-Bus activation), with the reason in `why`. A Hidden entry is
// read without those checks: it only masks the id.
[[nodiscard]] std::optional<DesktopEntry> readDesktopEntry(std::string_view bytes, std::string id, std::string path,
                                                           const std::vector<std::string>& languages,
                                                           std::string* why = nullptr);

// The id of the entry at `relative` below an applications folder
// ("kde/konsole.desktop" is "kde-konsole"); none for a file that is no entry.
[[nodiscard]] std::optional<std::string> desktopEntryId(std::string_view relative);

}  // namespace ToviPlatform::Linux
