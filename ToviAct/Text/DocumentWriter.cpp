#include "ToviAct/Text/DocumentWriter.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/FixedLocale.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Text/Regex.h"

namespace ToviAct::DocumentWriter {

namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
namespace T = ToviPlatform::Text;
using ToviCore::AssistantName::named;

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view backupSentence =
    "the earlier text could not be kept as a backup, so the file was not written";
constexpr std::string_view changedNothingWritten =
    "the file changed since it was read: read it again (nothing was written)";
constexpr std::string_view notWritten = "the file could not be written; ";
constexpr std::string_view notReadBack = "the file did not read back as written; ";

// The whole file read by its path (a link in the last part is not followed).
std::string readPath(const Path& path) {
    const auto file = Files::openExisting(path, Files::Access::read);
    return Files::readAll(file);
}

std::optional<std::string> tryReadPath(const Path& path) {
    try {
        return readPath(path);
    } catch (const Files::FileError&) {
        return std::nullopt;
    }
}

// Writes the bytes from offset 0, cuts the file to them and flushes it.
bool putBytes(const Files::Descriptor& file, std::string_view bytes) {
    if (!writeAll(file, bytes)) return false;
    try {
        Files::truncate(file, bytes.size());
        Files::sync(file);
        return true;
    } catch (const Files::FileError&) {
        return false;
    }
}

std::string fileURLOf(const Path& path) { return P::FileURLs::fileURL(path.string()); }

std::string note(const std::string& backupURL, const Path& backups) {
    const auto path = DocumentText::pathOf(backupURL).value_or(Path());
    return "the earlier text is kept as " + path.filename().string() + " in " + tilde(backups);
}

std::string randomSix() { return P::Crypto::uuid().substr(0, 6); }

const P::Regex& datePattern() {
    static const P::Regex regex(R"( (\d{4})-(\d{2})-(\d{2}) at (\d{2})\.(\d{2})\.(\d{2})\.(\d{3}))");
    return regex;
}

const P::Regex& keyPattern() {
    static const P::Regex regex(R"( \d{4}-\d{2}-\d{2} at )");
    return regex;
}

std::string unwritable(const Files::FileError& error) {
    auto m = DocumentText::message(error);
    for (auto at = m.find("cannot be read"); at != std::string::npos; at = m.find("cannot be read", at))
        m.replace(at, 14, "cannot be written");
    return "the file could not be written (" + m + "); it is unchanged";
}

}  // namespace

std::optional<std::string> readAll(const Files::Descriptor& file) {
    try {
        return Files::readAll(file);
    } catch (const Files::FileError&) {
        return std::nullopt;
    }
}

// A write that moves no byte is an error of its own (EIO), so the loop
// always ends.
bool writeAll(const Files::Descriptor& file, std::string_view bytes) {
    if (bytes.empty()) return true;
    try {
        Files::writeAt(file, 0, bytes);
        return true;
    } catch (const Files::FileError&) {
        return false;
    }
}

bool removesMost(std::string_view oldText, std::string_view newText) {
    const auto oldCount = T::clusterCount(oldText);
    std::size_t lines = 0;
    for (const auto& line : T::components(DocumentText::lineFeeds(oldText), "\n")) lines += !line.empty();
    if (oldCount <= 399 && lines < 4) return false;
    return static_cast<double>(T::clusterCount(newText)) < 0.3 * static_cast<double>(oldCount);
}

bool usesCRLF(std::string_view text) {
    std::size_t pairs = 0;
    std::size_t feeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++feeds;
        if (i > 0 && text[i - 1] == '\r') ++pairs;
    }
    return feeds - pairs < pairs;
}

std::string tilde(const Path& path) {
    const auto home = Files::folder(Files::Folder::home).string();
    const auto p = path.string();
    if (p.size() > home.size() + 1 && p.compare(0, home.size(), home) == 0 && p[home.size()] == '/')
        return "~" + p.substr(home.size());
    return p;
}

std::string backupName(std::string_view url, P::Date now) {
    const auto path = DocumentText::standardized(DocumentText::pathOf(url).value_or(Path()));
    auto extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::string name = path.stem().string();
    name += " [" + FileDigest::of(path.string()).substr(0, 6) + "] ";
    name += P::Dates::format(now, "yyyy-MM-dd 'at' HH.mm.ss.SSS", P::TimeZone::current(), fixedLocale);
    name += " " + T::asciiLowercased(randomSix()) + ".tovi-backup";
    if (!extension.empty()) name += "." + extension;
    return name;
}

std::optional<std::string> documentOf(std::string_view name) {
    if (name.find(".tovi-backup") == std::string_view::npos) return std::nullopt;
    const auto match = keyPattern().firstMatch(name);
    if (!match) return std::nullopt;
    const auto dot = name.rfind('.');
    const auto extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    return std::string(name.substr(0, match->range().location)) + "|" + std::string(extension);
}

std::optional<P::Date> dateInName(std::string_view name) {
    const auto match = datePattern().firstMatch(name);
    if (!match) return std::nullopt;
    const auto number = [&](std::size_t group) { return std::stoi(match->group(name, group)); };
    const P::Dates::DateParts parts{.year = number(1),
                                    .month = number(2),
                                    .day = number(3),
                                    .hour = number(4),
                                    .minute = number(5),
                                    .second = number(6),
                                    .fraction = number(7) / 1000.0};
    return P::Dates::fromParts(parts, P::TimeZone::current());
}

void prune(const Path& folder, P::Date now) {
    std::vector<Files::Entry> listed;
    try {
        listed = Files::list(folder);
    } catch (const Files::FileError&) {
        return;
    }
    struct Backup {
        Path path;
        std::string name;
        std::string doc;
        P::Date made;
    };
    std::vector<Backup> backups;
    for (auto& entry : listed) {
        if (entry.regularFile != true) continue;
        auto doc = documentOf(entry.name);
        if (!doc) continue;
        // The birth time where the file system keeps one, else the name's date.
        const auto made = entry.born ? entry.born : dateInName(entry.name);
        backups.push_back({entry.path, entry.name, std::move(*doc), made.value_or(P::Date{-1e18})});
    }
    const auto newestFirst = [](const Backup& a, const Backup& b) {
        return a.made != b.made ? a.made > b.made : a.name > b.name;
    };
    std::stable_sort(backups.begin(), backups.end(), newestFirst);

    std::vector<bool> keep(backups.size(), false);
    std::vector<bool> remove(backups.size(), false);
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < backups.size(); ++i) groups[backups[i].doc].push_back(i);
    for (const auto& [doc, members] : groups) {
        const auto oldest = members.back();
        if (now.secondsSince(backups[oldest].made) < oldestKeptSeconds) keep[oldest] = true;
        for (std::size_t at = keptPerDocument; at < members.size(); ++at)
            if (!keep[members[at]]) remove[members[at]] = true;
    }
    std::size_t left = 0;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        if (remove[i]) continue;
        if (left++ >= keptInAll && !keep[i]) remove[i] = true;
    }
    for (std::size_t i = 0; i < backups.size(); ++i)
        if (remove[i]) (void)Files::remove(backups[i].path);
}

std::variant<std::string, ActFailure> saveBackup(std::string_view oldBytes, std::string_view url, const Path& backups,
                                                 P::Date now) {
    try {
        Files::createFolder(backups, 0700);
    } catch (const Files::FileError&) {
        return ActFailure(std::string(backupSentence));
    }
    const auto path = backups / backupName(url, now);
    Files::Descriptor file;
    try {
        file = Files::createExclusive(path, 0600);
    } catch (const Files::FileError&) {
        return ActFailure(std::string(backupSentence));
    }
    bool kept = writeAll(file, oldBytes);
    if (kept) {
        try {
            Files::sync(file);
            file.close();
        } catch (const Files::FileError&) {
            kept = false;
        }
    }
    if (!kept) {
        file = Files::Descriptor();
        (void)Files::remove(path);
        return ActFailure(std::string(backupSentence));
    }
    prune(backups, now);
    return fileURLOf(path);
}

Result replaceWhole(std::string_view url, std::string_view newBytes, std::string_view oldBytes,
                    std::string_view readDigest, std::int64_t characters, const Path& backups, P::Date now) {
    const auto path = *DocumentText::pathOf(url);
    auto saved = saveBackup(oldBytes, url, backups, now);
    if (auto* failure = std::get_if<ActFailure>(&saved)) return *failure;
    const auto backupURL = std::get<std::string>(saved);
    const auto kept = note(backupURL, backups);

    const auto temporary = path.parent_path() / ("." + path.filename().string() + ".tovi-" + randomSix() + "~");
    struct Cleanup {
        Path path;
        ~Cleanup() { (void)Files::remove(path); }
    } cleanup{temporary};
    try {
        auto file = Files::createExclusive(temporary, 0600);
        if (!newBytes.empty()) Files::writeAt(file, 0, newBytes);
        file.close();
    } catch (const Files::FileError& error) {
        return ActFailure(unwritable(error));
    }
    if (tryReadPath(temporary) != std::string(newBytes)) return ActFailure(unwritable(Files::FileError("", EIO)));
    const auto now_ = tryReadPath(path);
    if (!now_ || FileDigest::of(*now_) != readDigest) return ActFailure(std::string(changedNothingWritten));
    try {
        (void)Files::copyPermissions(path, temporary);
        Files::rename(temporary, path);
    } catch (const Files::FileError& error) {
        return ActFailure(unwritable(error));
    }
    if (tryReadPath(path) == std::string(newBytes))
        return Written{.characters = characters, .backup = backupURL, .inPlace = false};
    try {
        Files::writeAtomic(path, oldBytes, Files::permissions(path).value_or(0644));
        return ActFailure(std::string(notReadBack) + "the earlier text was put back (" + kept + ")");
    } catch (const Files::FileError&) {
        return ActFailure(std::string(notReadBack) + kept);
    }
}

Result write(std::string_view text, std::string_view url, std::string_view readDigest, bool cut, const Path& backups,
             P::Date now) {
    if (cut) return ActFailure("the read was cut: this document is too long to rewrite whole");
    if (T::trimmed(text).empty())
        return ActFailure(named("the new text is empty: @NAME@ never empties a document's file"));
    const auto maybePath = DocumentText::pathOf(url);
    if (!maybePath) return ActFailure("the file is not a saved file");
    const auto& path = *maybePath;
    const std::string link = named("the file is a link to another file, so @NAME@ does not write it");
    if (Files::isLink(path)) return ActFailure(link);
    if (DocumentText::isLocked(url))
        return ActFailure(
            "the file is locked (Finder's Get Info \u203A Locked), so it was not written; ask the person to unlock it");
    std::string oldBytes;
    try {
        oldBytes = readPath(path);
    } catch (const Files::FileError& error) {
        return ActFailure("the file " + DocumentText::message(error));
    }
    if (FileDigest::of(oldBytes) != readDigest) return ActFailure("the file changed since it was read: read it again");
    std::string oldText = T::isValidUTF8(oldBytes) ? oldBytes : std::string();
    if (oldText.starts_with(bom)) oldText.erase(0, bom.size());
    const auto characters = static_cast<std::int64_t>(T::clusterCount(text));
    if (removesMost(oldText, text))
        return ActFailure("that would remove most of the document (" + std::to_string(characters) + " of " +
                          std::to_string(T::clusterCount(oldText)) +
                          " characters would be left); write the whole new text, or tell the person if removing it "
                          "is what they asked");

    auto newText = DocumentText::lineFeeds(text);
    if (DocumentText::lineFeeds(oldText).ends_with('\n') && !newText.ends_with('\n')) newText += '\n';
    if (usesCRLF(oldText)) {
        std::string crlf;
        crlf.reserve(newText.size() + newText.size() / 16);
        for (char c : newText) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        newText = std::move(crlf);
    }
    const std::string newBytes = (oldBytes.starts_with(bom) ? std::string(bom) : std::string()) + newText;

    Files::Descriptor file;
    try {
        file = Files::openExisting(path, Files::Access::readWrite);
    } catch (const Files::FileError& error) {
        if (error.code == EPERM || error.code == EACCES || error.code == EROFS)
            return ActFailure("the file is read-only, so it was not written; ask the person to make it writable");
        if (error.code == ELOOP) return ActFailure(link);
        return replaceWhole(url, newBytes, oldBytes, readDigest, characters, backups, now);
    }

    auto saved = saveBackup(oldBytes, url, backups, now);
    if (auto* failure = std::get_if<ActFailure>(&saved)) return *failure;
    const auto backupURL = std::get<std::string>(saved);
    const auto kept = note(backupURL, backups);

    const auto again = DocumentWriter::readAll(file);
    if (!again || FileDigest::of(*again) != readDigest) return ActFailure(std::string(changedNothingWritten));
    if (!putBytes(file, newBytes)) {
        if (putBytes(file, oldBytes)) return ActFailure(std::string(notWritten) + "the earlier text was put back");
        return ActFailure(std::string(notWritten) + kept);
    }
    if (tryReadPath(path) == newBytes) return Written{.characters = characters, .backup = backupURL, .inPlace = true};
    if (putBytes(file, oldBytes) && tryReadPath(path) == oldBytes)
        return ActFailure(std::string(notReadBack) + "the earlier text was put back (" + kept + ")");
    return ActFailure(std::string(notReadBack) + kept);
}

}  // namespace ToviAct::DocumentWriter
