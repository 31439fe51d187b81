#include "ToviAct/Apps/HomeFolders.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "ToviPlatform/System/Files.h"

namespace ToviAct::HomeFolders {

namespace {

using Folder = ToviPlatform::Files::Folder;

struct Named {
    std::string_view base;
    std::string_view mac;  // under the home folder
    std::optional<Folder> xdg;
};

constexpr std::array<Named, 9> named{{
    {"home", "", std::nullopt},
    {"desktop", "Desktop", Folder::desktop},
    {"documents", "Documents", Folder::documents},
    {"downloads", "Downloads", Folder::downloads},
    {"pictures", "Pictures", Folder::pictures},
    {"movies", "Movies", Folder::movies},
    {"music", "Music", Folder::music},
    {"public", "Public", Folder::publicShare},
    {"library", "Library", Folder::applicationSupport},
}};

const Named* find(std::string_view base) {
    for (const auto& n : named)
        if (n.base == base) return &n;
    return nullptr;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string home() { return withoutTrailingSlash(ToviPlatform::Files::folder(Folder::home).string()); }

std::vector<std::string> forms(std::string_view base) { return forms(base, home()); }

std::vector<std::string> forms(std::string_view base, const std::string& h) {
    const Named* n = find(base);
    if (!n) return {};
    std::vector<std::string> out{n->mac.empty() ? h : h + "/" + std::string(n->mac)};
    if (n->xdg) {
        std::string xdg = withoutTrailingSlash(ToviPlatform::Files::folder(*n->xdg).string());
        if (xdg != out.front()) out.push_back(std::move(xdg));
    }
    return out;
}

std::optional<std::string> folder(std::string_view base) {
    auto all = forms(base);
    if (all.empty()) return std::nullopt;
    for (const auto& path : all)
        if (isFolder(path)) return path;
    return all.front();
}

std::string desktop() { return *folder("desktop"); }

}  // namespace ToviAct::HomeFolders
