#pragma once
// The rules on the saved file behind a document window: which file a window
// shows, which files may be read and in what form, which may never be
// written, how a window's text relates to its file's, and the digest a read
// records so that a later write can tell the file did not change. Apart from
// "stopped" and the write refusal, each sentence is a fragment that follows
// the file's name. Nothing here throws; every failure is a value.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "ToviAct/Core/ActFailure.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform {
struct AttributeValue;
}

namespace ToviAct {

namespace FileDigest {
// SHA-256, 64 lower-case hexadecimal digits.
[[nodiscard]] std::string of(std::string_view bytes);
}  // namespace FileDigest

// How a window's own text relates to its saved file's.
enum class DocumentRead { noWindowText, windowShowsPart, windowShowsAll, windowDiffers };

namespace DocumentReads {
[[nodiscard]] DocumentRead decide(const std::optional<std::string>& windowText, std::string_view fileText);
}  // namespace DocumentReads

namespace DocumentText {

struct Loaded {
    std::string text;    // without a leading byte-order mark
    std::string digest;  // of the bytes as read
    bool operator==(const Loaded&) const = default;
};
using LoadResult = std::variant<Loaded, ActFailure>;

[[nodiscard]] const std::set<std::string>& containerExtensions();
[[nodiscard]] const std::set<std::string>& secretFolders();
[[nodiscard]] const std::set<std::string>& shellProfiles();

// The file URL of a window's "AXDocument" value (a URL, or a URL string; a
// bare path is none).
[[nodiscard]] std::optional<std::string> fileURL(const ToviPlatform::AttributeValue& value);
[[nodiscard]] std::optional<std::string> fileURLText(std::string_view text);
// The path of a file URL (none for another URL).
[[nodiscard]] std::optional<ToviPlatform::Files::Path> pathOf(std::string_view url);
[[nodiscard]] bool isRegularFile(std::string_view url);
// Why the file may not be read, or none.
[[nodiscard]] std::optional<std::string> refusal(std::string_view url, std::string_view windowTitle);
[[nodiscard]] bool isSecretName(std::string_view name);
[[nodiscard]] LoadResult load(std::string_view url, const ToviCore::CancelToken* cancel);
// The fragment for a failed file call.
[[nodiscard]] std::string message(const ToviPlatform::Files::FileError& error);
[[nodiscard]] std::string message(int errorNumber);
// Why the file may never be written (it runs or configures the machine), or none.
[[nodiscard]] std::optional<std::string> writeRefusal(std::string_view url, const ToviPlatform::Files::Path& home);
[[nodiscard]] bool isLocked(std::string_view url);
// Every CR LF, then every other CR, as LF.
[[nodiscard]] std::string lineFeeds(std::string_view text);
// The path with "." and ".." taken out and no trailing "/"; links kept.
[[nodiscard]] ToviPlatform::Files::Path standardized(const ToviPlatform::Files::Path& path);

}  // namespace DocumentText
}  // namespace ToviAct
