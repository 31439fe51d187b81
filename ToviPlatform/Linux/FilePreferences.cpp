#include "ToviPlatform/Linux/FilePreferences.h"

#include <algorithm>
#include <chrono>

#include "ToviPlatform/Linux/PreferencesFile.h"
#include "ToviPlatform/System/Log.h"

namespace ToviPlatform::Linux {

namespace {

const Logger& logger() {
    static const Logger log("Tovi", "preferences");
    return log;
}

bool validDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 200 || domain.front() == '.') return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

constexpr auto kLongestSynchronize = std::chrono::seconds(10);

}  // namespace

Files::Path FilePreferences::defaultFolder() { return Files::folder(Files::Folder::configuration) / "lanternfly"; }

FilePreferences::FilePreferences(Files::Path folder) : folder_(std::move(folder)) {}

FilePreferences::~FilePreferences() { (void)close(); }

bool FilePreferences::close() {
    std::unique_lock lock(lock_);
    // The writer ends once nothing is queued; a change given while it is
    // joined starts the next one.
    written_.wait(lock, [&] { return !writerRunning_; });
    if (writer_.joinable()) writer_.join();
    bool stored = true;
    for (auto& [name, known] : cache_) {
        stored = stored && !known.failed;
        known.failed = false;
    }
    return stored;
}

bool FilePreferences::writerRunning() {
    std::lock_guard guard(lock_);
    return writerRunning_;
}

std::optional<Files::Path> FilePreferences::fileFor(std::string_view domain) const {
    if (!validDomain(domain)) return std::nullopt;
    return folder_ / (std::string(domain) + ".json");
}

FilePreferences::Read FilePreferences::readFile(const Files::Path& file, const Read* known) {
    auto read = Files::read(file);
    if (read.status == Files::ReadResult::Status::missing) return {};
    if (!read.ok()) {
        // Out of descriptors, or a file this user may not read: the file is
        // the person's settings all the same, so it stays and is not written.
        logger().error("The preferences file " + file.filename().string() + " could not be read (" + read.reason +
                       "); it is left as it is and not written this run.");
        return {.unreadable = true};
    }
    if (known && known->bytes == read.data) return *known;
    if (auto contents = decodePreferencesFile(read.data)) {
        if (contents->dropped > 0)
            logger().error(std::to_string(contents->dropped) + " unreadable values in " + file.filename().string() +
                           " were left out.");
        return {std::move(contents->values), std::move(read.data)};
    }
    // Bytes that do not decode: kept for the person to look at; the domain starts over.
    auto aside = Files::moveAside(file);
    logger().error("The preferences file " + file.filename().string() + " could not be read" +
                   (aside ? "; it was moved to " + aside->filename().string() : std::string()) + ".");
    return {};
}

void FilePreferences::apply(PlistDict& values, const Changes& changes) {
    for (const auto& [key, value] : changes) {
        if (value)
            values.insert_or_assign(key, *value);
        else if (auto it = values.find(key); it != values.end())
            values.erase(it);
    }
}

FilePreferences::Domain& FilePreferences::cachedLocked(std::string_view domain, const Files::Path& file) {
    auto it = cache_.find(domain);
    if (it != cache_.end()) return it->second;
    // Copies a write killed midway left behind hold settings too; they go.
    Files::removeStaleTemporaries(file);
    Read read = readFile(file, nullptr);
    Domain& made = cache_[std::string(domain)];
    made.readOnly = read.unreadable;
    made.stored = read.values;
    made.values = std::move(read.values);
    made.bytes = std::move(read.bytes);
    return made;
}

bool FilePreferences::synchronize(std::string_view domain) {
    auto file = fileFor(domain);
    if (!file) return false;
    std::unique_lock lock(lock_);
    Domain& known = cachedLocked(domain, *file);
    const bool done =
        written_.wait_for(lock, kLongestSynchronize, [&] { return known.queued.empty() && !known.writing; });
    const bool stored = done && !known.failed;
    known.failed = false;
    if (done && !known.readOnly) {
        const Read before{.values = known.stored, .bytes = known.bytes};
        Read read = readFile(*file, &before);
        if (read.unreadable) {
            known.readOnly = true;
            return false;
        }
        known.stored = read.values;
        known.values = std::move(read.values);
        known.bytes = std::move(read.bytes);
    }
    return stored;
}

std::optional<PlistValue> FilePreferences::copyValue(std::string_view key, std::string_view domain) {
    auto file = fileFor(domain);
    if (!file) return std::nullopt;
    std::lock_guard guard(lock_);
    const PlistDict& values = cachedLocked(domain, *file).values;
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool FilePreferences::setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) {
    return setValues({{std::string(key), std::move(value)}}, domain).empty();
}

std::vector<std::string> FilePreferences::setValues(const Preferences::Changes& changes, std::string_view domain) {
    std::vector<std::string> refused;
    auto file = fileFor(domain);
    if (!file) {
        for (const auto& change : changes) refused.push_back(change.first);
        return refused;
    }
    // A value the file cannot carry is refused now, not by the writer.
    Changes taken;
    for (const auto& [key, value] : changes) {
        if (value && !encodePreferencesFile(PlistDict{{key, *value}}))
            refused.push_back(key);
        else
            taken.insert_or_assign(key, value);
    }
    if (taken.empty()) return refused;
    {
        std::lock_guard guard(lock_);
        Domain& known = cachedLocked(domain, *file);
        if (known.readOnly) {
            for (const auto& change : taken) refused.push_back(change.first);
            return refused;
        }
        apply(known.values, taken);
        for (auto& [key, value] : taken) known.queued.insert_or_assign(key, std::move(value));
        // Made when changes wait, so a facility that only reads has none and
        // none lives on once they are written; the one before has ended.
        if (!writerRunning_) {
            if (writer_.joinable()) writer_.join();
            writerRunning_ = true;
            writer_ = std::thread([this] { writeLoop(); });
        }
    }
    return refused;
}

std::uint64_t FilePreferences::lostWrites(std::string_view domain) {
    std::lock_guard guard(lock_);
    auto it = cache_.find(domain);
    return it == cache_.end() ? 0 : it->second.lost;
}

void FilePreferences::writeLoop() {
    std::unique_lock lock(lock_);
    for (;;) {
        auto next = std::find_if(cache_.begin(), cache_.end(), [](const auto& d) { return !d.second.queued.empty(); });
        if (next == cache_.end()) {
            writerRunning_ = false;
            written_.notify_all();
            return;
        }
        const std::string name = next->first;
        Domain& domain = next->second;  // entries are never erased
        const Changes changes = std::move(domain.queued);
        domain.queued.clear();
        domain.writing = true;
        const Files::Path file = *fileFor(name);
        const Read known{.values = domain.stored, .bytes = domain.bytes};
        lock.unlock();

        // The file as it is now, so values another process stored are kept.
        Read onDisk = readFile(file, &known);
        PlistDict values = onDisk.values;
        apply(values, changes);
        std::optional<std::string> bytes = encodePreferencesFile(values);
        // Changes that change nothing (removing what is not there) write nothing.
        bool stored = !onDisk.unreadable && values == onDisk.values;
        if (stored) bytes = onDisk.bytes;
        // A file that cannot be read now is never written over.
        if (onDisk.unreadable) bytes.reset();
        if (bytes && !stored) try {
                // The folder is made (and its mode set) once, or again when it went.
                if (!folderMade_ || !Files::exists(folder_)) Files::createFolder(folder_, 0700);
                folderMade_ = true;
                Files::writeAtomic(file, *bytes, 0600);
                stored = true;
            } catch (const Files::FileError& error) {
                logger().error(std::string("Could not write ") + file.filename().string() + ": " + error.what());
            }

        lock.lock();
        domain.writing = false;
        if (stored) {
            domain.stored = std::move(values);
            domain.bytes = std::move(bytes);
        } else if (onDisk.unreadable) {
            domain.readOnly = true;
            domain.failed = true;
            domain.lost += changes.size();
        } else {
            domain.stored = std::move(onDisk.values);
            domain.bytes = std::move(onDisk.bytes);
            domain.failed = true;
            domain.lost += changes.size();
        }
        // Changes given meanwhile still show.
        domain.values = domain.stored;
        apply(domain.values, domain.queued);
        written_.notify_all();
    }
}

}  // namespace ToviPlatform::Linux
