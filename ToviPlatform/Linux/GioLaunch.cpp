/*
 * Starts applications from their desktop entries and tells the types of files, both through GIO.
 * launchEntry() reads the entry once, checks it, gives GIO the same bytes and turns the result
 * into a pid, an error or both. fileType() guesses from the name and the first bytes together,
 * contentFitsType() from the bytes alone; both read through headOf() and pass the guess to
 * mimeOf(), which frees it.
 */
#include "ToviPlatform/Linux/GioLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>

#include "ToviPlatform/Linux/DesktopEntry.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

namespace {

// The bytes a type is told by, at most.
constexpr std::size_t sniffBytes = 4096;

}  // namespace

LaunchOutcome launchEntry(const std::string& entryPath, const std::vector<std::string>& uris,
                          const std::optional<std::string>& display) {
    // GIO is handed the very bytes read here, so what starts is what was checked.
    const auto bytes = Files::read(entryPath);
    if (!bytes.ok()) return {.pid = std::nullopt, .error = "its desktop entry cannot be read"};
    std::string why;
    if (!readDesktopEntry(bytes.data, "", entryPath, {}, &why))
        return {.pid = std::nullopt, .error = "its desktop entry is broken: " + why};
    GKeyFile* keys = g_key_file_new();
    GDesktopAppInfo* info = nullptr;
    if (g_key_file_load_from_data(keys, bytes.data.data(), bytes.data.size(), G_KEY_FILE_NONE, nullptr))
        info = g_desktop_app_info_new_from_keyfile(keys);
    g_key_file_unref(keys);
    // Null both when the bytes do not load as a key file and when GIO makes no application of
    // them.
    if (!info) return {.pid = std::nullopt, .error = "its desktop entry cannot be started"};
    GAppLaunchContext* context = g_app_launch_context_new();
    if (display) g_app_launch_context_setenv(context, "DISPLAY", display->c_str());
    GList* list = nullptr;
    // Prepending from the last uri keeps the order: for a and b the list is b, then a, b. The
    // nodes borrow the strings of `uris`, so g_list_free() below frees the nodes only.
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, const_cast<char*>(it->c_str()));
    std::optional<int> pid;
    GError* error = nullptr;
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(
        info, list, context, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid started, gpointer data) {
            auto& first = *static_cast<std::optional<int>*>(data);
            // An entry that takes one file at a time starts a process for each uri, and this runs
            // for each: with three uris, the first of three pids is kept.
            if (!first) first = static_cast<int>(started);
        },
        &pid, &error);
    LaunchOutcome outcome{.pid = pid, .error = std::nullopt};
    // The pid can be set as well, when one process started and a later one failed.
    if (!started) outcome.error = error && error->message ? error->message : "it did not start";
    g_clear_error(&error);
    g_list_free(list);
    g_object_unref(context);
    g_object_unref(info);
    return outcome;
}

namespace {

// The first bytes of a file; empty when none can be read.
std::string headOf(const std::string& path) {
    try {
        const auto file = Files::openExisting(path, Files::Access::read);
        return Files::readAt(file, 0, sniffBytes);
    } catch (const Files::FileError&) {
        // An empty file gives the same result, so the callers treat both alike.
        return {};
    }
}

// Takes over `guessed` and frees it. The text is copied before that, as it may be the fallback for
// a missing MIME type.
std::string mimeOf(gchar* guessed) {
    if (!guessed) return "application/octet-stream";
    gchar* mime = g_content_type_get_mime_type(guessed);
    std::string type = mime ? mime : guessed;
    g_free(mime);
    g_free(guessed);
    return type;
}

}  // namespace

bool contentFitsType(const std::string& path, const std::string& type) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error) || typeIsA(type, "text/plain")) return true;
    const std::string head = headOf(path);
    if (head.empty()) return true;
    // The bytes alone, without the name.
    gboolean uncertain = FALSE;
    // A .png that holds words is guessed as text/plain and does not fit; one that holds JPEG bytes
    // passes, as only text is looked for.
    const std::string held =
        mimeOf(g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head.data()), head.size(), &uncertain));
    return !typeIsA(held, "text/plain");
}

std::optional<std::string> fileType(const std::string& path) {
    std::error_code error;
    const auto kind = std::filesystem::status(path, error);
    // status() follows symbolic links, so a link whose target is gone has no type.
    if (error || !std::filesystem::exists(kind)) return std::nullopt;
    if (std::filesystem::is_directory(kind)) return std::string("inode/directory");
    // Unreadable, its name alone tells.
    const std::string head = headOf(path);
    gboolean uncertain = FALSE;
    return mimeOf(
        g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()), head.size(), &uncertain));
}

bool typeIsA(const std::string& type, const std::string& supertype) {
    return g_content_type_is_a(type.c_str(), supertype.c_str()) != FALSE;
}

}  // namespace ToviPlatform::Linux
