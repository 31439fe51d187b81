#pragma once
// The default applications lists (mimeapps.list) and the handler they give
// a type, in the order XDG's MIME applications lists keep: the
// lists of the config folders, then of the data folders' applications
// folders, each first for the current desktop ("xfce-mimeapps.list") and
// then for any. The first installed default wins; else the first added
// association that a list of the same or higher rank has not removed; else
// the first installed entry that names the type itself. A list that does
// not read (DesktopEntry.h's key-file form) is left out.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

// One mimeapps.list: per type, the desktop entry ids (without ".desktop").
struct MimeAppsList {
    std::map<std::string, std::vector<std::string>> defaults;
    std::map<std::string, std::vector<std::string>> added;
    std::map<std::string, std::vector<std::string>> removed;
    bool operator==(const MimeAppsList&) const = default;
};

// The list `bytes` hold; none when they are not a key file.
[[nodiscard]] std::optional<MimeAppsList> readMimeAppsList(std::string_view bytes, std::string* why = nullptr);

// Where the lists are, most binding first, for the desktops named
// (XDG_CURRENT_DESKTOP's names) and the folders the environment gives.
[[nodiscard]] std::vector<Files::Path> mimeAppsListPaths(const std::vector<std::string>& currentDesktops);

// An installed application and the types its entry names.
struct TypeHandler {
    std::string id;
    std::vector<std::string> mimeTypes;
};

// The types `type` is a kind of, itself first (text/x-csrc is text/plain);
// from shared-mime-info.
using TypeAncestry = std::function<std::vector<std::string>(const std::string& type)>;

// The id of the application that opens `type`: the lists' defaults and
// associations, then an installed entry that names the type; for each of
// the type and its ancestors in turn. None when nothing installed does.
[[nodiscard]] std::optional<std::string> handlerFor(const std::string& type, const std::vector<MimeAppsList>& lists,
                                                    const std::vector<TypeHandler>& installed,
                                                    const TypeAncestry& ancestry);

}  // namespace ToviPlatform::Linux
