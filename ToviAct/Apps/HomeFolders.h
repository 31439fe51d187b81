#pragma once
// The person's home and the folders in it that have names one says
// ("desktop", "downloads", "home"). Each named folder has its macOS form
// (~/Desktop, ~/Movies, ~/Library) and its form on this host (the XDG user
// folders: XDG_DESKTOP_DIR, XDG_VIDEOS_DIR, …): the macOS form where it
// exists, else the XDG one where that exists, else the macOS form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAct::HomeFolders {

// The home folder, without a trailing slash.
[[nodiscard]] std::string home();
// The folder of a base name ("home", "desktop", "documents", "downloads",
// "pictures", "movies", "music", "public", "library"); none for another word.
[[nodiscard]] std::optional<std::string> folder(std::string_view base);
// Both forms of a base name, macOS first (under `home`, by default the
// home folder), each once.
[[nodiscard]] std::vector<std::string> forms(std::string_view base);
[[nodiscard]] std::vector<std::string> forms(std::string_view base, const std::string& home);
[[nodiscard]] std::string desktop();

}  // namespace ToviAct::HomeFolders
