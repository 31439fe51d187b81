#pragma once
// Reads shell command text for the safety rules: normalized readings,
// segments, the program behind wrappers, path resolution and the predicates
// on paths, and the never-list of commands that are always refused.
// Everything is pure text analysis; nothing is run and no file is read.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::ShellRisk {

using WordSet = std::set<std::string, std::less<>>;

// Reading 2 writes a space inside quotes as U+00A0.
inline constexpr std::string_view kNBSP = "\xC2\xA0";

// One segment of a command: its words and the separator before it ("" for
// the first; ";", "|", "||", "&&", "&", "<", ">", "(", ")", "{", "}", "`", "$(").
struct Seg {
    std::vector<std::string> words;
    std::string sep;
    bool operator==(const Seg&) const = default;
};

// The program a segment runs.
struct Program {
    std::string name;               // last slash-separated component of the program word
    std::vector<std::string> args;  // the words after it
    std::string raw;                // the program word as written
    bool operator==(const Program&) const = default;
};

// A normalized reading and what the reader met inside quotes.
struct Reading {
    std::string text;
    bool quotedBreak = false;  // a line break inside quotes
    bool quotedSpace = false;  // a space or tab inside quotes
};

// The fixed word tables, all lower case.
struct Tables {
    WordSet keywords;  // skipped before a program
    WordSet wrappers;  // programs that run another program
    WordSet shells;    // whose arguments are a further command
    WordSet xargsValueOptions;
    WordSet topLevel;  // folders whose deletion is refused
    WordSet dangerousWords;
    std::vector<std::string> secretDirs;
    std::vector<std::string> secretFiles;
    std::vector<std::vector<std::string>> storeComponents;
    WordSet browserStoreFiles;
    std::vector<std::string> secretPatterns;
    WordSet keyFileNames;
    WordSet harmlessDotfiles;
    WordSet interpreters;
    WordSet fetchers;
    WordSet encoders;
    WordSet keyUsers;
    std::vector<std::string> systemPrefixes;
    // This host's own system folders (Linux), beside the macOS ones above.
    WordSet hostTopLevel;
    WordSet hostWrappers;  // programs that run another program
    std::vector<std::string> hostSystemPrefixes;
    WordSet harmlessDevices;                                    // device files that are safe to write to
    std::vector<std::string> hostSecretDirs;                    // the desktop keyrings under the XDG data folder
    std::vector<std::vector<std::string>> hostStoreComponents;  // their components
    WordSet hostFormatters;                                     // formatters not named mkfs…
};
const Tables& tables();

// The person's home folder, lower-cased, and whether it is an ordinary path.
const std::string& homeDir();
[[nodiscard]] bool homeIsPlain();

// --- Readings ---------------------------------------------------------------

Reading normalizeNoting(std::string_view command, bool keepQuotedBreaks, bool quotedSpaces);
[[nodiscard]] std::vector<Seg> segments(std::string_view text);
std::optional<Program> program(const std::vector<std::string>& words);
[[nodiscard]] std::vector<std::vector<std::string>> flatten(const std::vector<std::string>& words, int depth = 0);

// --- Paths ------------------------------------------------------------------

[[nodiscard]] std::string resolve(std::string_view word, const std::optional<std::string>& cwd = std::nullopt);
std::string resolveChild(std::string_view word, const std::optional<std::string>& cwd = std::nullopt);
[[nodiscard]] std::string leaf(std::string_view path);
bool isDangerousPath(std::string_view path);
[[nodiscard]] bool isSecretPath(std::string_view path);
bool hasStoreComponent(std::string_view path);
[[nodiscard]] bool isPrivateStore(std::string_view path);
bool isKeyFileName(std::string_view name);
[[nodiscard]] bool hasGlob(std::string_view text);
// Whether a resolved path lies in a system folder, for deleting or writing.
[[nodiscard]] bool inSystemFolder(std::string_view path, bool forWriting);
// A device file that is safe to write to (/dev/null, /dev/stdout …).
[[nodiscard]] bool isHarmlessDevice(std::string_view path);
// A user name that stands for the person: the login name, the home folder's
// name or the user number; a name given through a variable, or none
// (a substitution), may be theirs too.
[[nodiscard]] bool isOwnUser(std::string_view user);

// --- Judgements -------------------------------------------------------------

[[nodiscard]] bool hasForkBomb(std::string_view text);
// An interpreter word and, later on the same line, a call that fetches.
[[nodiscard]] bool scriptFetches(std::string_view text);
// A browser's saved logins or cookies named under a Library folder.
[[nodiscard]] bool namesBrowserStore(std::string_view text);
bool deletes(std::string_view command);

// The never-list: a fixed refusal sentence, or nothing. Depth above 3 answers
// nothing.
[[nodiscard]] std::optional<std::string> denyReason(std::string_view command, std::string_view selfName, int depth = 0);
// The checks of one normalized reading; raw is the command as written.
[[nodiscard]] std::optional<std::string> denyReason(std::string_view normalized, std::string_view raw,
                                                    std::string_view selfName, int depth);

// Shell-style wildcard match (*, ?, [...]); a leading dot and, with
// pathName, slashes only match explicitly.
[[nodiscard]] bool wildcardMatch(std::string_view pattern, std::string_view text, bool pathName);

// "text edit" -> "Text Edit": the first letter of each word upper case.
[[nodiscard]] std::string capitalized(std::string_view name);

// The names the assistant goes by, lower case: the name it was given,
// "lanternfly" as the person reads it and "tovi", its process name.
struct SelfNames {
    std::vector<std::string> names;
    std::string sentenceName;  // the given name, capitalized

    explicit SelfNames(std::string_view selfName);
    [[nodiscard]] bool equals(std::string_view word) const;
    std::string quitSentence() const;                 // say “quit NAME” to quit me
    [[nodiscard]] std::string closeSentence() const;  // say 'quit NAME' to close me
};

}  // namespace ToviReflex::ShellRisk
