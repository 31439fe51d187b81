/*
 * Finds the store folder and moves JSON between disk and memory for the stores. A load ends in one
 * of three ways: a value, nothing, or a readOnly reason that tells the store to stop saving.
 * writeJSON knows nothing of that reason, so the store has to keep it and check it before each
 * save. Failures are logged here and handed back as results.
 */
#include "ToviAgent/Records/StoreFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "ToviPlatform/Data/Dates.h"

namespace ToviAgent::StoreFiles {

namespace Files = ToviPlatform::Files;
using ToviPlatform::Json;

Path defaultDirectory() {
    Path support = Files::folder(Files::Folder::applicationSupport);
    if (support.empty()) support = Files::folder(Files::Folder::home) / "Library" / "Application Support";
    return support / "Tovi";
}

const ToviPlatform::Logger& log() {
    static const ToviPlatform::Logger logger("Tovi", "store");
    return logger;
}

std::string encode(const Json& value) { return ToviPlatform::JsonCoding::encode(value); }

std::string stamp(ToviPlatform::Date date) {
    std::string text = ToviPlatform::Dates::iso8601(date);
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

Loaded<Json> loadJson(const Path& url, const std::function<void(const Json&)>& decode,
                      const ToviCore::WallClock& clock) {
    Loaded<Json> out;
    const std::string name = url.filename().string();
    Files::removeStaleTemporaries(url);
    Files::ReadResult read = Files::read(url);
    // Both fields stay empty, so the store starts with no data and is free to create the file.
    if (read.status == Files::ReadResult::Status::missing) return out;
    if (!read.ok()) {
        out.readOnly = name + " exists but cannot be read (" + read.reason + "); not saving over it";
        log().error(*out.readOnly);
        return out;
    }
    try {
        auto json = ToviPlatform::JsonCoding::parse(read.data);
        if (!json) throw ToviPlatform::JsonDecodeError("not JSON");
        // decode runs before value is set; when it throws, load's own value also stays unset,
        // because its lambda assigns only after decoding.
        decode(*json);
        out.value = std::move(*json);
        return out;
    } catch (const ToviPlatform::JsonDecodeError&) {
    } catch (const Json::exception&) {}
    // Bad JSON and JSON of the wrong shape both end up here. history.json becomes, for instance,
    // history.unreadable-2025-03-04T05-06-07Z.json.
    const std::string asideName = url.stem().string() + ".unreadable-" + stamp(clock.date()) + ".json";
    const Path aside = url.parent_path() / asideName;
    std::string why;
    try {
        // Once the move succeeds the old path is free, so no readOnly reason is set and the next
        // save cannot destroy the old data.
        if (Files::moveNoReplace(url, aside)) {
            log().notice(name + " could not be read back; kept as " + asideName);
            return out;
        }
        why = std::strerror(EEXIST);
    } catch (const Files::FileError& error) {
        why = error.what();
    }
    out.readOnly = name + " could not be read back and could not be moved aside (" + why + "); not saving over it";
    log().error(*out.readOnly);
    return out;
}

void ensureDirectory(const Path& folder) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as present and is
    // left alone.
    if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::not_found) return;
    try {
        Files::createFolder(folder, 0700);
    } catch (const Files::FileError&) {
        // The write that follows fails and says so.
    }
}

namespace {

// JSON has no NaN or infinity; written out they would come back as null and
// make the whole file unreadable.
bool finiteNumbers(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const Json& item : value)
            if (!finiteNumbers(item)) return false;
    return true;
}

}  // namespace

bool writeJSON(const Path& url, const Json& value) {
    // Checked before the disk is touched, so a refused value leaves the previous file as it was.
    if (!finiteNumbers(value)) {
        log().error("could not write " + url.filename().string() + " (a number is not finite)");
        return false;
    }
    try {
        ensureDirectory(url.parent_path());
        Files::removeStaleTemporaries(url);
        Files::writeAtomic(url, encode(value), 0600);
        ::chmod(url.c_str(), 0600);
        return true;
    } catch (const std::exception& error) {
        log().error("could not write " + url.filename().string() + " (" + error.what() + ")");
        return false;
    }
}

}  // namespace ToviAgent::StoreFiles
