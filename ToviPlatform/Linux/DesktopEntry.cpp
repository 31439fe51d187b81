/*
 * Turns the bytes of a desktop entry file into a DesktopEntry, or into a reason why not.
 * readDesktopEntry has readKeyFile split the text into groups of raw lines, then looks up each
 * key, by language where it can be translated, and only then resolves escapes and lists. The Exec
 * value goes on to execArguments, which splits it into arguments and checks its quoting and field
 * codes. The parsing keeps no state between calls, and a caller that wants no reason may pass null
 * for it. Apart from that, the code works out the person's languages from the environment and an
 * entry's id from its relative path.
 */
#include "ToviPlatform/Linux/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

bool localeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '@' || c == '.';
}

// Strips spaces and tabs only, and returns a view into the same text, valid as long as that text
// is.
std::string_view trimmedSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Returns false in every case, so that a failing check can store its reason and leave in one
// statement.
bool broken(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// One line of a key file into `file`; false when it breaks the form.
bool readLine(std::string_view line, KeyFile& file, std::string* why) {
    // Files with CRLF line ends are accepted: the split at the newline leaves the carriage return
    // here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trimmedSpaces(line);
    if (content.empty() || content.front() == '#') return true;
    if (content.front() == '[') {
        // At least three characters, so "[]" is refused for want of a name while "[a]" passes.
        if (content.back() != ']' || content.size() < 3) return broken(why, "a group's name is not closed");
        const std::string_view name = content.substr(1, content.size() - 2);
        for (const char c : name)
            if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20)
                return broken(why, "a group's name holds a bracket or a control character");
        for (const auto& group : file.groups)
            if (group.name == name) return broken(why, "the group " + std::string(name) + " is told twice");
        file.groups.push_back({std::string(name), {}});
        return true;
    }
    // Whichever comes first decides: in "Name[de]=Haus" it is the bracket, so a locale follows; in
    // "Name=a[b]" it is the equals sign, and the bracket belongs to the value.
    const auto mark = content.find_first_of("=[");
    if (mark == std::string_view::npos || mark == 0)
        return broken(why, "a line is neither a key, a group nor a comment");
    // This check also guarantees that groups.back() below has a group to add to.
    if (file.groups.empty()) return broken(why, "a key stands before any group");
    // A key is any text before "=" or its locale (a type, in the default applications lists).
    const std::string_view key = trimmedSpaces(content.substr(0, mark));
    for (const char c : key)
        if (c == ']' || static_cast<unsigned char>(c) < 0x20)
            return broken(why, "a key holds a bracket or a control character");
    std::size_t at = mark;
    KeyFile::Line entry{.key = std::string(key), .locale = {}, .value = {}};
    // For "Name[de]=Haus" the mark is 4 and the closing bracket 7, so the locale is "de" and
    // reading goes on at 8, where the equals sign must stand, after spaces at most.
    if (at < content.size() && content[at] == '[') {
        const auto close = content.find(']', at);
        if (close == std::string_view::npos || close == at + 1) return broken(why, "a key's locale is not closed");
        const std::string_view locale = content.substr(at + 1, close - at - 1);
        if (!std::all_of(locale.begin(), locale.end(), localeCharacter))
            return broken(why, "a key's locale holds another character");
        entry.locale = std::string(locale);
        at = close + 1;
    }
    while (at < content.size() && (content[at] == ' ' || content[at] == '\t')) ++at;
    if (at >= content.size() || content[at] != '=')
        return broken(why, "a line is neither a key, a group nor a comment");
    // Kept raw, with its escapes, because lists must be split before they are unescaped. A value
    // that is to begin or end with a space has to write it as \s, which this trimming leaves
    // alone.
    entry.value = std::string(trimmedSpaces(content.substr(at + 1)));
    auto& lines = file.groups.back().lines;
    // The same key may come again with another locale, but key and locale together must be unique
    // within the group, so a lookup has one answer.
    for (const auto& other : lines)
        if (other.key == entry.key && other.locale == entry.locale)
            return broken(why, "the key " + entry.key + " is told twice");
    lines.push_back(std::move(entry));
    return true;
}

// The value of `key` in `group` for the first of `languages` it has, else its own.
const KeyFile::Line* localized(const KeyFile::Group& group, std::string_view key,
                               const std::vector<std::string>& languages) {
    // The languages are the outer loop, so the person's order wins over the file's: with "fr"
    // before "de", Name[fr] is taken even where Name[de] stands first. The plain key is the
    // fallback, and null means the group has neither. The pointer lives as long as the group's
    // lines stay unchanged.
    for (const auto& language : languages)
        for (const auto& line : group.lines)
            if (line.key == key && line.locale == language) return &line;
    for (const auto& line : group.lines)
        if (line.key == key && line.locale.empty()) return &line;
    return nullptr;
}

std::string stringOf(const KeyFile::Group& group, std::string_view key,
                     const std::vector<std::string>& languages = {}) {
    const auto* line = localized(group, key, languages);
    // A missing key and an empty value both come out as an empty string, so callers cannot tell
    // them apart.
    return line ? unescapedValue(line->value) : std::string();
}

std::vector<std::string> listOf(const KeyFile::Group& group, std::string_view key,
                                const std::vector<std::string>& languages = {}) {
    const auto* line = localized(group, key, languages);
    return line ? listValue(line->value) : std::vector<std::string>();
}

bool flagOf(const KeyFile::Group& group, std::string_view key) {
    const auto* line = localized(group, key, {});
    if (!line) return false;
    const std::string_view value = trimmedSpaces(line->value);
    // Case counts: "True" or "yes" reads as false, the same as a missing key.
    return value == "true" || value == "1";
}

// The characters that mean something to a shell, allowed only inside quotes.
bool reserved(char c) {
    // execArguments stops at separators before it asks here, so the space, tab and newline cases
    // do not arise from its calls. Any other character listed makes an unquoted word, and with it
    // the whole line, fail.
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '"':
        case '\'':
        case '\\':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '$':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
        case '`':
            return true;
        default:
            return false;
    }
}

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// These three sets overlap. A code outside the first is an error, at most one of the second may
// stand in a whole Exec line, and those of the third must be a word of their own, since they can
// expand to other than one argument.
constexpr std::string_view fieldCodes = "fFuUickdDnNvm";
constexpr std::string_view fileCodes = "fFuU";
constexpr std::string_view aloneCodes = "FUi";

bool refused(std::string* why, std::string reason) {
    if (why) *why = "the Exec line " + std::move(reason);
    return false;
}

}  // namespace

const KeyFile::Group* KeyFile::group(std::string_view name) const {
    for (const auto& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

std::optional<KeyFile> readKeyFile(std::string_view bytes, std::string* why) {
    // The size is checked first, so an oversized file costs no scan of its bytes.
    if (bytes.size() > keyFileLimit) {
        if (why) *why = "the file is larger than " + std::to_string(keyFileLimit) + " bytes";
        return std::nullopt;
    }
    // NUL is looked for apart because it is valid UTF-8, yet would cut the text short wherever it
    // is used as a C string.
    if (bytes.find('\0') != std::string_view::npos || !Text::isValidUTF8(bytes)) {
        if (why) *why = "the file is not UTF-8 text";
        return std::nullopt;
    }
    KeyFile file;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        // One malformed line refuses the whole file. At the last line, without a newline, end is
        // npos and substr takes all that is left.
        if (!readLine(bytes.substr(0, end), file, why)) return std::nullopt;
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return file;
}

std::string unescapedValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        // The escaped character is consumed along with its backslash, so the output is not looked
        // at again: two backslashes and an s give a backslash and an s, not a space.
        switch (value[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:  // kept as written
                out.push_back('\\');
                out.push_back(value[i]);
                break;
        }
    }
    return out;
}

std::vector<std::string> listValue(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An escaped semicolon belongs to the item, so "a\;b;c" gives "a;b" and "c". It is
        // resolved here because unescapedValue does not know it; the other escapes are left for
        // that call.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item.push_back(';');
            ++i;
        } else if (value[i] == ';') {
            items.push_back(unescapedValue(item));
            item.clear();
        } else {
            item.push_back(value[i]);
        }
    }
    // The last item needs no closing semicolon, and with one no empty item is added: "a;b" and
    // "a;b;" both give two. An empty item between two semicolons is kept.
    if (!item.empty()) items.push_back(unescapedValue(item));
    return items;
}

std::vector<std::string> localeVariants(std::string_view locale) {
    std::string_view modifier;
    // The modifier is cut off first, as it stands last: "sr_RS.UTF-8@latin" gives "latin" and
    // leaves "sr_RS.UTF-8", from which the encoding is dropped next.
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view language = locale, country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    std::vector<std::string> out;
    if (language.empty()) return out;
    const std::string base(language);
    const std::string withCountry = country.empty() ? std::string() : base + "_" + std::string(country);
    // From the most exact to the plainest: "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin,
    // sr. localized takes the first match, so this order decides which translation is shown.
    if (!country.empty() && !modifier.empty()) out.push_back(withCountry + "@" + std::string(modifier));
    if (!country.empty()) out.push_back(withCountry);
    if (!modifier.empty()) out.push_back(base + "@" + std::string(modifier));
    out.push_back(base);
    return out;
}

std::vector<std::string> personLanguages() {
    const auto variable = [](const char* name) -> std::string_view {
        const char* value = std::getenv(name);
        return value ? std::string_view(value) : std::string_view();
    };
    // The first of the three that is set and not empty counts. The views point into the
    // environment itself, so it must not be changed while this function runs.
    std::string_view locale = variable("LC_ALL");
    if (locale.empty()) locale = variable("LC_MESSAGES");
    if (locale.empty()) locale = variable("LANG");
    // The C locale has no language, whatever LANGUAGE says.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return {};
    std::vector<std::string> out;
    const auto add = [&](std::string_view one) {
        for (auto& v : localeVariants(one))
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
    };
    std::string_view list = variable("LANGUAGE");
    // LANGUAGE comes before the locale, and repeats are dropped: "de:en" with de_DE.UTF-8 gives
    // de, en, de_DE. An empty item adds nothing, as localeVariants returns no variant for it.
    while (!list.empty()) {
        const auto colon = list.find(':');
        add(list.substr(0, colon));
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    add(locale);
    return out;
}

// Expects a value already unescaped by stringOf, because the two layers of escapes are separate.
// Inside quotes the file writes two backslashes and a dollar sign; stringOf leaves one backslash,
// and this function then yields the plain dollar sign.
std::optional<std::vector<ExecArgument>> execArguments(std::string_view exec, std::string* why) {
    std::vector<ExecArgument> out;
    int fileCodesSeen = 0;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (separator(exec[i])) {
            ++i;
            continue;
        }
        ExecArgument argument;
        if (exec[i] == '"') {
            // A quoted argument: its own escapes, no field codes.
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    // Inside quotes only the quote, backtick, dollar sign and backslash may be
                    // escaped, and a backslash at the end of the line fails too.
                    if (i + 1 >= exec.size() ||
                        std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos) {
                        refused(why, "has a backslash before another character inside quotes");
                        return std::nullopt;
                    }
                    argument.text.push_back(exec[i + 1]);
                    i += 2;
                    continue;
                }
                if (c == '`' || c == '$') {
                    refused(why, "has an unescaped " + std::string(1, c) + " inside quotes");
                    return std::nullopt;
                }
                if (c == '%') {
                    // A doubled percent sign is the one use of it allowed in quotes, and gives a
                    // single one.
                    if (i + 1 < exec.size() && exec[i + 1] == '%') {
                        argument.text.push_back('%');
                        i += 2;
                        continue;
                    }
                    refused(why, "has a field code inside quotes");
                    return std::nullopt;
                }
                argument.text.push_back(c);
                ++i;
            }
            if (!closed) {
                refused(why, "has a quote that is not closed");
                return std::nullopt;
            }
            // Something like "a"b is refused rather than joined. The other way round, a"b fails in
            // the branch below, since a quote is reserved.
            if (i < exec.size() && !separator(exec[i])) {
                refused(why, "has a quoted argument joined to more");
                return std::nullopt;
            }
        } else {
            const std::size_t start = i;
            // This first pass only checks the word and finds its end; the text is built afterwards
            // from the whole word.
            while (i < exec.size() && !separator(exec[i])) {
                const char c = exec[i];
                if (reserved(c)) {
                    refused(why, "has " + std::string(1, c) + " outside quotes");
                    return std::nullopt;
                }
                if (c == '%') {
                    if (i + 1 >= exec.size() || separator(exec[i + 1])) {
                        refused(why, "ends a word with a lone %");
                        return std::nullopt;
                    }
                    const char code = exec[i + 1];
                    if (code != '%' && fieldCodes.find(code) == std::string_view::npos) {
                        refused(why, "has the unknown field code %" + std::string(1, code));
                        return std::nullopt;
                    }
                    // Counted over the whole line and judged after the loop, so "%f %u" and "%f%u"
                    // are both refused.
                    if (fileCodes.find(code) != std::string_view::npos) ++fileCodesSeen;
                    // Both characters are skipped together, so the second sign of "%%" is not
                    // taken for the start of another code.
                    i += 2;
                    continue;
                }
                ++i;
            }
            const std::string_view word = exec.substr(start, i - start);
            // True only for a word that is just one code, such as "%U". "%%" is plain text, and in
            // "--file=%f" the code stays within the text.
            argument.fieldCode = word.size() == 2 && word[0] == '%' && word[1] != '%';
            if (!argument.fieldCode)
                for (std::size_t k = 0; k < word.size(); ++k) {
                    if (word[k] == '%' && k + 1 < word.size() &&
                        aloneCodes.find(word[k + 1]) != std::string_view::npos) {
                        refused(why, "joins %" + std::string(1, word[k + 1]) + " to other characters");
                        return std::nullopt;
                    }
                    if (word[k] == '%' && k + 1 < word.size()) {
                        // "100%%" becomes "100%", while a code joined to other text is copied as
                        // it is, so "--file=%f" keeps its "%f".
                        if (word[k + 1] == '%')
                            argument.text.push_back('%');
                        else
                            argument.text.append(word.substr(k, 2));
                        ++k;
                    } else {
                        argument.text.push_back(word[k]);
                    }
                }
            else
                argument.text = std::string(word);
        }
        out.push_back(std::move(argument));
    }
    // The first argument is the program, so it can be neither a field code nor an empty pair of
    // quotes. Past this point program() has a text to return.
    if (out.empty() || out.front().fieldCode || out.front().text.empty()) {
        refused(why, "names no program");
        return std::nullopt;
    }
    if (fileCodesSeen > 1) {
        refused(why, "has more than one of %f, %F, %u and %U");
        return std::nullopt;
    }
    return out;
}

std::string DesktopEntry::program() const { return arguments.empty() ? std::string() : arguments.front().text; }

bool DesktopEntry::shownOn(const std::vector<std::string>& currentDesktops) const {
    const auto any = [&](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& d) {
            return std::find(currentDesktops.begin(), currentDesktops.end(), d) != currentDesktops.end();
        });
    };
    // An empty OnlyShowIn means any desktop. When the current desktop has no name, an entry with
    // OnlyShowIn is not shown, and one with only NotShowIn is.
    if (!onlyShowIn.empty() && !any(onlyShowIn)) return false;
    return !any(notShowIn);
}

std::optional<DesktopEntry> readDesktopEntry(std::string_view bytes, std::string id, std::string path,
                                             const std::vector<std::string>& languages, std::string* why) {
    const auto file = readKeyFile(bytes, why);
    if (!file) return std::nullopt;
    // The group must be the first one, not merely present; later groups are parsed, and can break
    // the file, but are not read here.
    if (file->groups.empty() || file->groups.front().name != "Desktop Entry") {
        if (why) *why = "the file does not begin with a [Desktop Entry] group";
        return std::nullopt;
    }
    const KeyFile::Group& g = file->groups.front();
    DesktopEntry e;
    e.id = std::move(id);
    e.path = std::move(path);
    e.hidden = flagOf(g, "Hidden");
    // A hidden entry is returned before the other checks, so a file with nothing but Hidden=true
    // is valid. The caller needs it to take the id out.
    if (e.hidden) return e;
    e.type = stringOf(g, "Type");
    e.name = stringOf(g, "Name", languages);
    if (e.name.empty()) {
        if (why) *why = "the entry has no Name";
        return std::nullopt;
    }
    e.genericName = stringOf(g, "GenericName", languages);
    e.keywords = listOf(g, "Keywords", languages);
    e.categories = listOf(g, "Categories");
    e.mimeTypes = listOf(g, "MimeType");
    e.tryExec = stringOf(g, "TryExec");
    e.startupWMClass = stringOf(g, "StartupWMClass");
    e.onlyShowIn = listOf(g, "OnlyShowIn");
    e.notShowIn = listOf(g, "NotShowIn");
    e.noDisplay = flagOf(g, "NoDisplay");
    e.terminal = flagOf(g, "Terminal");
    e.dbusActivatable = flagOf(g, "DBusActivatable");
    e.exec = stringOf(g, "Exec");
    // Other types pass without an Exec check, so they are returned as entries and it is up to the
    // caller to drop them.
    if (e.type == "Application") {
        // An application started over D-Bus may lack Exec; its arguments then stay empty and
        // program() returns an empty string.
        if (e.exec.empty() && !e.dbusActivatable) {
            if (why) *why = "the application has no Exec line";
            return std::nullopt;
        }
        if (!e.exec.empty()) {
            auto arguments = execArguments(e.exec, why);
            if (!arguments) return std::nullopt;
            e.arguments = std::move(*arguments);
        }
    }
    return e;
}

std::optional<std::string> desktopEntryId(std::string_view relative) {
    constexpr std::string_view suffix = ".desktop";
    // A file named only ".desktop" has no id.
    if (!relative.ends_with(suffix) || relative.size() == suffix.size()) return std::nullopt;
    std::string id;
    std::string_view rest = relative.substr(0, relative.size() - suffix.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part.front() == '.') return std::nullopt;
        // Folders are joined with a hyphen: "kde/foo.desktop" gives "kde-foo", the same id as a
        // file "kde-foo.desktop" beside that folder, so only one of the two can stand.
        if (!id.empty()) id.push_back('-');
        id.append(part);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    return id;
}

}  // namespace ToviPlatform::Linux
