#pragma once
// Rewriting the whole text of a plain-text document read earlier in the
// same task. The earlier bytes are kept as a backup, complete on disk before
// the first byte of the document changes; the file must still be what was
// read; texts that would empty the document or remove most of it are
// refused; line endings, a byte-order mark and a trailing line break are
// kept; the result is read back, and the earlier text put back when the
// write or the read-back fails. Nothing throws: a failure is a sentence.
//
// Backups: "<name> [<path digest>] <yyyy-MM-dd 'at' HH.mm.ss.SSS> <random>.tovi-backup[.<ext>]"
// in a folder of mode 0700, each file 0600; at most 20 per document and 200
// in all, a document's oldest kept while it is less than a day old.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ToviAct/Core/ActFailure.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAct::DocumentWriter {

using Path = ToviPlatform::Files::Path;

struct Written {
    std::int64_t characters = 0;  // of the text as given
    std::string backup;           // file URL
    bool inPlace = false;         // through the document's own open file, not a replacement
    bool operator==(const Written&) const = default;
};
using Result = std::variant<Written, ActFailure>;

inline constexpr std::size_t keptPerDocument = 20;
inline constexpr std::size_t keptInAll = 200;
inline constexpr double oldestKeptSeconds = 86400;

// `url` is the document's file URL; `readDigest` and `cut` are the read's.
[[nodiscard]] Result write(std::string_view text, std::string_view url, std::string_view readDigest, bool cut,
                           const Path& backups, ToviPlatform::Date now);
// The fallback: the new bytes written beside the document and put in its place.
[[nodiscard]] Result replaceWhole(std::string_view url, std::string_view newBytes, std::string_view oldBytes,
                                  std::string_view readDigest, std::int64_t characters, const Path& backups,
                                  ToviPlatform::Date now);
// The backup's file URL.
[[nodiscard]] std::variant<std::string, ActFailure> saveBackup(std::string_view oldBytes, std::string_view url,
                                                               const Path& backups, ToviPlatform::Date now);
void prune(const Path& folder, ToviPlatform::Date now);
[[nodiscard]] std::string backupName(std::string_view url, ToviPlatform::Date now);
// "<name before the date>|<extension>" of a backup's file name; none for any other file.
[[nodiscard]] std::optional<std::string> documentOf(std::string_view name);
// When the date in a backup's name says it was made.
[[nodiscard]] std::optional<ToviPlatform::Date> dateInName(std::string_view name);
[[nodiscard]] bool removesMost(std::string_view oldText, std::string_view newText);
[[nodiscard]] bool usesCRLF(std::string_view text);
// "~/…" for a path in the home folder.
[[nodiscard]] std::string tilde(const Path& path);
[[nodiscard]] std::optional<std::string> readAll(const ToviPlatform::Files::Descriptor& file);
[[nodiscard]] bool writeAll(const ToviPlatform::Files::Descriptor& file, std::string_view bytes);

}  // namespace ToviAct::DocumentWriter
