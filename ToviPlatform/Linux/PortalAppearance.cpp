/*
 * Follows the desktop portal's look settings over D-Bus and hands each new state to the watchers.
 * make connects and fills a State, then the constructor starts a thread that subscribes to
 * changes, reads the three keys, publishes the result and iterates its own GLib context until told
 * to stop. Signals arrive on that same thread and pass through set, which updates the shared
 * preference under a lock and publishes a copy. The destructor has to stop and join the thread
 * before it releases the bus and the context.
 */
#include "ToviPlatform/Linux/PortalAppearance.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "ToviPlatform/Linux/BusConnection.h"

namespace ToviPlatform::Linux {

namespace {

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* gnomeNamespace = "org.gnome.desktop.interface";
// A portal that does not answer leaves the defaults, soon.
constexpr int callTimeoutMS = 2000;

// The session bus as the environment names it; none when it names none
// (no bus is started for the look's sake, as GLib's autolaunch would).
std::string sessionBusAddress() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) return named;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        // The path is used only if a socket stands there; otherwise the address stays empty and
        // connect gives null without trying a bus.
        struct stat found {};
        if (::stat(socket.c_str(), &found) == 0 && S_ISSOCK(found.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

GDBusConnection* connect(const std::string& given) {
    const std::string address = given.empty() ? sessionBusAddress() : given;
    return address.empty() ? nullptr : connectToBus(address);
}

// The value inside any number of variant wrappings (older portals wrap
// Read's answer twice); a new reference.
GVariant* unwrapped(GVariant* value) {
    GVariant* out = g_variant_ref(value);
    while (g_variant_is_of_type(out, G_VARIANT_TYPE_VARIANT)) {
        // The inner value comes with a reference of its own, so the wrapper can be released at
        // once. A variant holding a variant holding the number 1 takes two rounds and ends as the
        // plain number.
        GVariant* inner = g_variant_get_variant(out);
        g_variant_unref(out);
        out = inner;
    }
    return out;
}

// Applies one key's value; false when it is not one of ours or not of its type.
bool applySetting(AppearancePreference& preference, std::string_view space, std::string_view key, GVariant* value) {
    GVariant* plain = unwrapped(value);
    bool applied = false;
    if (space == appearanceNamespace && key == "color-scheme" && g_variant_is_of_type(plain, G_VARIANT_TYPE_UINT32)) {
        // Zero and numbers not known here give none and still count as applied, so a change from
        // dark back to no preference is published too.
        const guint32 scheme = g_variant_get_uint32(plain);
        preference.colours = scheme == 1   ? ColourPreference::dark
                             : scheme == 2 ? ColourPreference::light
                                           : ColourPreference::none;
        applied = true;
    } else if (space == appearanceNamespace && key == "contrast" &&
               g_variant_is_of_type(plain, G_VARIANT_TYPE_UINT32)) {
        preference.higherContrast = g_variant_get_uint32(plain) == 1;
        applied = true;
    } else if (space == gnomeNamespace && key == "enable-animations" &&
               g_variant_is_of_type(plain, G_VARIANT_TYPE_BOOLEAN)) {
        preference.reduceMotion = !g_variant_get_boolean(plain);
        applied = true;
    }
    g_variant_unref(plain);
    return applied;
}

}  // namespace

// Shared between the loop thread, which holds a bare pointer to it, and the owning object. The
// lock guards the preference; stopping is atomic because the destructor sets it while the loop
// reads it.
struct PortalAppearance::State {
    GMainContext* context = nullptr;
    GDBusConnection* bus = nullptr;
    std::string portalName;
    guint subscription = 0;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    AppearancePreference preference;
    Watchers<AppearancePreference> watchers;

    void set(std::string_view space, std::string_view key, GVariant* value) {
        AppearancePreference now;
        {
            std::lock_guard guard(lock);
            if (!applySetting(preference, space, key, value)) return;
            now = preference;
        }
        // Published from a copy with the lock released, so the watchers' work never runs while the
        // preference is locked.
        watchers.publish(now);
    }

    // The key as the portal has it now; unchanged when it has none.
    void read(const char* space, const char* key) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, portalName.c_str(), portalPath, settingsInterface, "Read",
                                                      g_variant_new("(ss)", space, key), G_VARIANT_TYPE("(v)"),
                                                      G_DBUS_CALL_FLAGS_NONE, callTimeoutMS, nullptr, &error);
        g_clear_error(&error);
        // An error, a timeout or an answer of another type gives no reply, and the preference
        // stays as it was. The three reads run one after another, so a silent portal can hold the
        // thread, and a destructor waiting for it, for about 6 seconds.
        if (!reply) return;
        GVariant* value = g_variant_get_child_value(reply, 0);
        {
            std::lock_guard guard(lock);
            // Nothing is published here; the thread publishes once after all three reads.
            applySetting(preference, space, key, value);
        }
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    static void changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
        // g_variant_get below needs exactly this type, so a signal of any other shape is dropped
        // first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The two strings are borrowed from parameters and last only as long as it does; the value
        // is a new reference and must be released.
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        static_cast<State*>(data)->set(space, key, value);
        g_variant_unref(value);
    }
};

std::shared_ptr<PortalAppearance> PortalAppearance::make(Options options) {
    GDBusConnection* bus = connect(options.busAddress);
    if (!bus) return nullptr;
    auto state = std::make_shared<State>();
    // The State takes over the connection's reference, which the destructor gives back. All its
    // fields must be set before the object is built, as the constructor starts the thread that
    // uses them.
    state->bus = bus;
    state->portalName = std::move(options.portalName);
    state->context = g_main_context_new();
    return std::shared_ptr<PortalAppearance>(new PortalAppearance(std::move(state)));
}

PortalAppearance::PortalAppearance(std::shared_ptr<State> state) : state_(std::move(state)) {
    loop_ = std::thread([state = state_.get()] {
        // GLib delivers a subscription's signals to the context that is the thread's default when
        // subscribing, so this push must come before it.
        g_main_context_push_thread_default(state->context);
        // Subscribed before the first read, so no change falls between them.
        state->subscription = g_dbus_connection_signal_subscribe(
            state->bus, state->portalName.c_str(), settingsInterface, "SettingChanged", portalPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::changed, state, nullptr);
        // These blocking calls do not dispatch this context, so a change that arrives meanwhile
        // waits for the loop below and is applied after the older value read here.
        state->read(appearanceNamespace, "color-scheme");
        state->read(appearanceNamespace, "contrast");
        state->read(gnomeNamespace, "enable-animations");
        AppearancePreference first;
        {
            std::lock_guard guard(state->lock);
            first = state->preference;
        }
        // Published even when no key could be read, so the watchers are then given the defaults.
        state->watchers.publish(first);
        while (!state->stopping.load()) g_main_context_iteration(state->context, TRUE);
        g_main_context_pop_thread_default(state->context);
    });
}

PortalAppearance::~PortalAppearance() {
    // The flag must be set before the wakeup: the loop may be blocked in an iteration and tests
    // the flag only when that returns. A wakeup sent before the iteration begins still makes it
    // return.
    state_->stopping = true;
    g_main_context_wakeup(state_->context);
    loop_.join();
    // Only after the join is the subscription id settled and no callback running that could still
    // use the State.
    if (state_->subscription) g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    g_object_unref(state_->bus);
    g_main_context_unref(state_->context);
}

std::shared_ptr<Watch> PortalAppearance::watch(RunLoop runLoop,
                                               std::function<void(const AppearancePreference&)> handler) {
    return state_->watchers.add(std::move(runLoop), std::move(handler));
}

}  // namespace ToviPlatform::Linux
