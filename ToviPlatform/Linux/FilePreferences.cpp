#include "ToviPlatform/Linux/FilePreferences.h"

#include <algorithm>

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

}  // namespace

Files::Path FilePreferences::defaultFolder() { return Files::folder(Files::Folder::configuration) / "lanternfly"; }

FilePreferences::FilePreferences(Files::Path folder) : folder_(std::move(folder)) {}

std::optional<Files::Path> FilePreferences::fileFor(std::string_view domain) const {
    if (!validDomain(domain)) return std::nullopt;
    return folder_ / (std::string(domain) + ".json");
}

PlistDict FilePreferences::readLocked(const Files::Path& file) {
    auto read = Files::read(file);
    if (read.status == Files::ReadResult::Status::missing) return {};
    if (read.ok())
        if (auto contents = decodePreferencesFile(read.data)) {
            if (contents->dropped > 0)
                logger().error(std::to_string(contents->dropped) + " unreadable values in " + file.filename().string() +
                               " were left out.");
            return std::move(contents->values);
        }
    // Kept for the person to look at; the domain starts over.
    auto aside = Files::moveAside(file);
    logger().error("The preferences file " + file.filename().string() + " could not be read" +
                   (aside ? "; it was moved to " + aside->filename().string() : std::string()) + ".");
    return {};
}

const PlistDict& FilePreferences::cachedLocked(std::string_view domain, const Files::Path& file) {
    auto it = cache_.find(domain);
    if (it == cache_.end()) it = cache_.emplace(std::string(domain), readLocked(file)).first;
    return it->second;
}

bool FilePreferences::synchronize(std::string_view domain) {
    auto file = fileFor(domain);
    if (!file) return false;
    std::lock_guard guard(lock_);
    cache_[std::string(domain)] = readLocked(*file);
    return true;
}

std::optional<PlistValue> FilePreferences::copyValue(std::string_view key, std::string_view domain) {
    auto file = fileFor(domain);
    if (!file) return std::nullopt;
    std::lock_guard guard(lock_);
    const PlistDict& values = cachedLocked(domain, *file);
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool FilePreferences::setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) {
    auto file = fileFor(domain);
    if (!file) return false;
    std::lock_guard guard(lock_);
    PlistDict values = readLocked(*file);
    if (value) {
        values.insert_or_assign(std::string(key), std::move(*value));
    } else if (auto it = values.find(key); it != values.end()) {
        values.erase(it);
    } else {
        cache_[std::string(domain)] = std::move(values);
        return true;  // nothing to remove
    }
    auto bytes = encodePreferencesFile(values);
    if (!bytes) return false;
    try {
        Files::createFolder(folder_, 0700);
        Files::writeAtomic(*file, *bytes, 0600);
    } catch (const Files::FileError& error) {
        logger().error(std::string("Could not write ") + file->filename().string() + ": " + error.what());
        return false;
    }
    cache_[std::string(domain)] = std::move(values);
    return true;
}

}  // namespace ToviPlatform::Linux
