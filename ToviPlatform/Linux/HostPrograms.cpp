#include "ToviPlatform/Linux/HostPrograms.h"

#include <xcb/dpms.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

constexpr std::string_view servedPrograms[] = {SystemProgram::open, SystemProgram::mdfind, SystemProgram::screencapture,
                                               SystemProgram::pmset};
constexpr std::string_view applicationQuery = "com.apple.application-bundle";

ProgramOutcome success(std::string out = {}) { return ProgramOutcome{.standardOutput = std::move(out)}; }
ProgramOutcome failure(std::string err, int status = 1) {
    return ProgramOutcome{.exitStatus = status, .standardError = std::move(err) + "\n"};
}
ProgramOutcome ended(bool timedOut) {
    return ProgramOutcome{.exitStatus = -1, .timedOut = timedOut, .cancelled = !timedOut};
}

// A path among the arguments, read against the run's working folder.
std::string resolved(const ProgramRun& run, const std::string& path) {
    if (!run.workingDirectory || path.starts_with("/")) return path;
    return (std::filesystem::path(*run.workingDirectory) / path).lexically_normal().string();
}

// The first of `entries` named `name` (its file, its id or its Name, in any case).
std::optional<DesktopEntry> appNamed(const std::vector<DesktopEntry>& entries, const std::string& name) {
    const std::string wanted = Text::lowercased(name);
    for (const auto& e : entries)
        if (e.path == name || Text::lowercased(e.id) == wanted || Text::lowercased(e.name) == wanted) return e;
    return std::nullopt;
}

}  // namespace

std::optional<Inhibitor> idleBlocker(const std::vector<Inhibitor>& inhibitors) {
    for (const auto& i : inhibitors) {
        if (i.mode != "block") continue;
        for (const auto& what : Text::components(i.what, ":"))
            if (what == "idle") return i;
    }
    return std::nullopt;
}

std::optional<std::vector<Inhibitor>> logindInhibitors() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    g_clear_error(&error);
    if (!address) return std::nullopt;
    GDBusConnection* bus = connectToBus(address);
    g_free(address);
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors",
        nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    g_clear_error(&error);
    std::optional<std::vector<Inhibitor>> out;
    if (reply) {
        out.emplace();
        GVariantIter* list = nullptr;
        g_variant_get(reply, "(a(ssssuu))", &list);
        const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        guint32 uid = 0, pid = 0;
        while (g_variant_iter_loop(list, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
            out->push_back({.what = Text::sanitizeUTF8(what),
                            .who = Text::sanitizeUTF8(who),
                            .why = Text::sanitizeUTF8(why),
                            .mode = Text::sanitizeUTF8(mode),
                            .uid = uid,
                            .pid = pid});
        g_variant_iter_free(list);
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return out;
}

HostPrograms::HostPrograms(HostProgramsParts parts) : parts_(std::move(parts)) {
    if (!parts_.inhibitors) parts_.inhibitors = logindInhibitors;
}

bool HostPrograms::serves(std::string_view program) {
    return std::find(std::begin(servedPrograms), std::end(servedPrograms), program) != std::end(servedPrograms);
}

std::optional<ProgramOutcome> HostPrograms::run(const ProgramRun& run) {
    if (!serves(run.program)) return std::nullopt;
    if (run.cancel && run.cancel->isCancelled()) return ended(false);
    if (run.program == SystemProgram::open) return open(run);
    if (run.program == SystemProgram::mdfind) return mdfind(run);
    if (run.program == SystemProgram::screencapture) return screencapture(run);
    return pmset(run);
}

ProgramOutcome HostPrograms::open(const ProgramRun& run) {
    if (!parts_.workspace) return failure("open: there is no workspace on this display");
    const auto& args = run.arguments;
    std::optional<DesktopEntry> app;
    std::size_t first = 0;
    if (args.size() >= 2 && args[0] == "-a") {
        first = 2;
        app = appNamed(parts_.workspace->apps()->entries(), args[1]);
        if (!app)
            if (const auto entry = parts_.workspace->apps()->entryAt(resolved(run, args[1]))) app = entry;
        if (!app) return failure("Unable to find application named '" + args[1] + "'");
    }
    if (first >= args.size() && !app) return failure("Usage: open [-a <application>] [filenames]");
    std::vector<std::string> urls;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (args[i].starts_with("-")) return failure("Usage: open [-a <application>] [filenames]");
        const bool address = FileURLs::schemeLength(args[i]).has_value() && !args[i].starts_with("/");
        urls.push_back(address ? args[i] : FileURLs::fileURL(resolved(run, args[i])));
    }
    // The answer comes on another thread; the run waits for it within its time.
    struct Slot {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<OpenOutcome> outcome;
        bool cancelled = false;
    };
    auto slot = std::make_shared<Slot>();
    const auto done = [slot](OpenOutcome o) {
        std::lock_guard<std::mutex> guard(slot->lock);
        if (!slot->outcome) slot->outcome = std::move(o);
        slot->changed.notify_all();
    };
    const auto handler = run.cancel ? run.cancel->addHandler([slot] {
        std::lock_guard<std::mutex> guard(slot->lock);
        slot->cancelled = true;
        slot->changed.notify_all();
    })
                                    : std::nullopt;
    if (urls.empty())
        parts_.workspace->openApplication(app->path, OpenConfiguration{}, done);
    else
        parts_.workspace->openURLs(urls, app ? std::optional(app->path) : std::nullopt, OpenConfiguration{}, done);
    std::unique_lock<std::mutex> guard(slot->lock);
    const auto answered = [&] { return slot->outcome.has_value() || slot->cancelled; };
    bool inTime = true;
    if (run.timeoutSeconds > 0)
        inTime = slot->changed.wait_for(guard, std::chrono::duration<double>(run.timeoutSeconds), answered);
    else
        slot->changed.wait(guard, answered);
    const bool cancelled = slot->cancelled;
    const auto outcome = slot->outcome;
    guard.unlock();
    if (run.cancel) run.cancel->removeHandler(handler);
    if (cancelled && !outcome) return ended(false);
    if (!inTime) return ended(true);
    if (outcome->error) return failure(*outcome->error);
    return success();
}

ProgramOutcome HostPrograms::mdfind(const ProgramRun& run) const {
    if (!parts_.workspace) return failure("mdfind: there is no workspace on this display");
    const auto& args = run.arguments;
    bool count = false;
    std::string query;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-count") {
            count = true;
        } else if ((args[i] == "-name" || args[i] == "-onlyin") && i + 1 < args.size()) {
            if (args[i] == "-name") query = args[i + 1];
            ++i;
        } else if (!args[i].starts_with("-")) {
            query = args[i];
        }
    }
    if (query.empty()) return failure("mdfind: no query was given");
    const bool everyApp = Text::contains(query, applicationQuery);
    const std::string wanted = Text::lowercased(query);
    std::vector<std::string> found;
    for (const auto& e : parts_.workspace->apps()->entries()) {
        bool hit = everyApp || Text::contains(Text::lowercased(e.name), wanted) ||
                   Text::contains(Text::lowercased(e.genericName), wanted) ||
                   Text::contains(Text::lowercased(e.id), wanted);
        for (const auto& keyword : e.keywords) hit = hit || Text::contains(Text::lowercased(keyword), wanted);
        if (hit) found.push_back(e.path);
    }
    if (count) return success(std::to_string(found.size()) + "\n");
    std::string out;
    for (const auto& path : found) out += path + "\n";
    return success(out);
}

ProgramOutcome HostPrograms::screencapture(const ProgramRun& run) const {
    std::vector<std::string> paths;
    for (const auto& a : run.arguments)
        if (!a.starts_with("-")) paths.push_back(a);
    if (paths.size() != 1) return failure("usage: screencapture [-x] file");
    if (!parts_.capture || !parts_.windows) return failure("could not create image from display");
    std::optional<std::string> png;
    try {
        png = Png::encode(parts_.capture->captureDisplay(parts_.windows->mainDisplayID()).picture);
    } catch (const std::exception&) {
        return failure("could not create image from display");
    }
    if (!png) return failure("could not create image from display");
    const std::string path = resolved(run, paths.front());
    try {
        Files::writeAtomic(path, *png, 0644);
    } catch (const Files::FileError& error) {
        return failure("could not write the file " + path + ": " + error.what());
    }
    return success();
}

ProgramOutcome HostPrograms::pmset(const ProgramRun& run) const {
    const auto& args = run.arguments;
    if (args.size() == 2 && args[0] == "-g" && args[1] == "assertions") {
        const auto inhibitors = parts_.inhibitors();
        if (!inhibitors) return failure("pmset: logind does not answer on this machine");
        std::string out = "Listed by logind:\n";
        for (const auto& i : *inhibitors)
            out += "   " + i.what + " (" + i.mode + ") by " + i.who + " (pid " + std::to_string(i.pid) + "): " + i.why +
                   "\n";
        return success(out);
    }
    if (args.size() != 1 || args[0] != "displaysleepnow") return failure("Usage: pmset <options>");
    if (const auto inhibitors = parts_.inhibitors())
        if (const auto blocker = idleBlocker(*inhibitors))
            return failure("pmset: " + blocker->who + " keeps the display awake (" + blocker->why + ")");
    std::string why;
    auto x = XConnection::open(parts_.display, &why);
    if (!x) return failure("pmset: " + why);
    xcb_connection_t* c = x->get();
    // DPMS where the display has it; the screen saver's blank where it has not.
    bool asleep = false;
    if (const auto* dpms = xcb_get_extension_data(c, &xcb_dpms_id); dpms && dpms->present) {
        auto* capable = xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr);
        if (capable && capable->capable) {
            xcb_dpms_enable(c);
            xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_OFF);
            asleep = true;
        }
        std::free(capable);
    }
    if (!asleep) xcb_force_screen_saver(c, XCB_SCREEN_SAVER_ACTIVE);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!x->usable()) return failure("pmset: the display went away");
    return success();
}

}  // namespace ToviPlatform::Linux
