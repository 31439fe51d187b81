#pragma once
// The ground every store stands on: the store folder, the one JSON form of
// all store files, the "store" log, and the loader that never lets a store
// write over a file it could not read.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Clock.h"
#include "ToviPlatform/Files.h"
#include "ToviPlatform/Json.h"
#include "ToviPlatform/Log.h"

namespace ToviAgent::StoreFiles {

using Path = ToviPlatform::Files::Path;

// Application Support plus "Tovi"; not created here.
Path defaultDirectory();
// Subsystem "Tovi", category "store".
const ToviPlatform::Logger& log();

// Sorted keys, no added whitespace, ISO 8601 dates (as the records write them).
std::string encode(const ToviPlatform::Json& value);

// The wall clock the stores read when none is injected.
const ToviCore::WallClock& systemWallClock();

template <class T>
struct Loaded {
    std::optional<T> value;
    std::optional<std::string> readOnly;  // why the store must not write its file
};

// Reads `url` and hands its parsed JSON to `decode` (which throws
// JsonDecodeError). A missing file gives nothing; one that cannot be read
// gives a read-only reason; one that does not decode is moved aside as
// "<name>.unreadable-<stamp>.json" (never replacing a file) and gives
// nothing, or a read-only reason when the move fails.
Loaded<ToviPlatform::Json> loadJson(const Path& url, const std::function<void(const ToviPlatform::Json&)>& decode,
                                    const ToviCore::WallClock& clock = systemWallClock());

template <class T>
Loaded<T> load(const Path& url, const std::function<T(const ToviPlatform::Json&)>& decode,
               const ToviCore::WallClock& clock = systemWallClock()) {
    Loaded<T> out;
    auto raw = loadJson(url, [&](const ToviPlatform::Json& json) { out.value = decode(json); }, clock);
    out.readOnly = std::move(raw.readOnly);
    return out;
}

// Creates the folder (0700) with any missing parents when nothing is at its
// path; never throws.
void ensureDirectory(const Path& folder);

// Encodes `value` and writes it to `url` atomically (0600 from the moment
// the file exists), creating the folder first. A failure is logged under
// "store" and reported by false; it never throws.
bool writeJSON(const Path& url, const ToviPlatform::Json& value);

// "2025-03-04T05-06-07Z": the ISO 8601 UTC time with its colons as hyphens.
std::string stamp(ToviPlatform::Date date);

}  // namespace ToviAgent::StoreFiles
