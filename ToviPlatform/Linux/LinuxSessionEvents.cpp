/*
 * Turns logind's D-Bus signals into session notices. make() connects to the bus, finds the
 * session's path, subscribes to four signals on a GLib context of its own and hands the finished
 * state to an object whose thread iterates that context. State::signal runs on that thread, picks
 * the notice that fits and passes it to tell(), which delivers it to the watchers and counts it
 * for waitForTold(). Subscribing has to be over before the thread starts, and the thread has to be
 * joined before the subscriptions and the bus are released.
 */
#include "ToviPlatform/Linux/LinuxSessionEvents.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviPlatform/Linux/BusConnection.h"

namespace ToviPlatform::Linux {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
// Applies to each blocking call by itself: make() can spend this long on finding the session and
// again on its closing round trip.
constexpr int callTimeoutMS = 5000;

// A private connection to the bus at the address (the system bus's when empty); none on failure.
GDBusConnection* connect(const std::string& address) {
    GError* error = nullptr;
    gchar* found = nullptr;
    if (address.empty()) {
        // GLib allocates this string, hence the g_free below, which does nothing when an address
        // was given and `found` stayed null.
        found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (!found) {
            g_clear_error(&error);
            return nullptr;
        }
    }
    GDBusConnection* bus = connectToBus(found ? found : address);
    g_free(found);
    return bus;
}

// logind's session of this process; none when it has none.
std::optional<std::string> sessionOfThisProcess(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, logind, managerPath, managerInterface, "GetSessionByPID",
                                    g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
                                    G_DBUS_CALL_FLAGS_NONE, callTimeoutMS, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return std::nullopt;
    const gchar* path = nullptr;
    // "&o" lends a pointer into the reply instead of a copy, so the path is copied before the
    // reply is released. The "(o)" asked for in the call makes GLib report any other shape as an
    // error.
    g_variant_get(reply, "(&o)", &path);
    std::string out = path;
    g_variant_unref(reply);
    return out;
}

}  // namespace

struct LinuxSessionEvents::State {
    GMainContext* context = nullptr;
    GDBusConnection* bus = nullptr;
    std::vector<guint> subscriptions;
    std::atomic<bool> stopping{false};
    Watchers<SessionNotice> watchers;
    std::mutex lock;
    std::condition_variable toldChanged;
    std::uint64_t told = 0;

    void tell(SessionNotice notice) {
        // Delivered before it is counted, so whoever waitForTold() wakes can rely on the notice
        // having been handed to the watchers.
        watchers.deliver(notice);
        {
            std::lock_guard guard(lock);
            ++told;
        }
        toldChanged.notify_all();
    }

    static void signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member,
                       GVariant* parameters, gpointer data) {
        // The bare State pointer given at subscription; the object holds the state until its
        // thread is joined, so it is valid here.
        auto* self = static_cast<State*>(data);
        const std::string name = member;
        if (name == "Lock") return self->tell(SessionNotice::screenLocked);
        if (name == "Unlock") return self->tell(SessionNotice::screenUnlocked);
        // The type is checked first because g_variant_get requires a format that fits the value.
        // (true) tells willSleep, (false) tells nothing.
        if (name == "PrepareForSleep" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
            gboolean starting = FALSE;
            g_variant_get(parameters, "(b)", &starting);
            // Its end is a wake, which WakeEvents tells.
            if (starting) self->tell(SessionNotice::willSleep);
            return;
        }
        if (name == "PropertiesChanged" && std::string(interface) == "org.freedesktop.DBus.Properties" &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
            const gchar* of = nullptr;
            GVariant* changed = nullptr;
            // "&s" borrows the interface name, "@a{sv}" takes a reference that must be released,
            // and the null skips the list of invalidated names.
            g_variant_get(parameters, "(&s@a{sv}@as)", &of, &changed, nullptr);
            gboolean active = FALSE;
            // The lookup fails when "Active" is absent or no boolean, so a change of other
            // properties alone tells nothing. Active=false gives sessionDidResignActive.
            const bool known = std::string(of) == sessionInterface && g_variant_lookup(changed, "Active", "b", &active);
            g_variant_unref(changed);
            if (known)
                self->tell(active ? SessionNotice::sessionDidBecomeActive : SessionNotice::sessionDidResignActive);
        }
    }
};

std::shared_ptr<LinuxSessionEvents> LinuxSessionEvents::make(Options options) {
    GDBusConnection* bus = connect(options.busAddress);
    if (!bus) return nullptr;
    std::string path = options.sessionPath;
    if (path.empty()) {
        const auto found = sessionOfThisProcess(bus);
        if (!found) {
            g_object_unref(bus);
            return nullptr;
        }
        path = *found;
    }
    auto state = std::make_shared<State>();
    state->bus = bus;
    state->context = g_main_context_new();
    // The signals are dispatched on the context that is the thread's default as they are subscribed.
    g_main_context_push_thread_default(state->context);
    const auto subscribe = [&](const char* interface, const char* member, const char* objectPath, const char* arg0) {
        state->subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, logind, interface, member, objectPath,
                                                                          arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                          &State::signal, state.get(), nullptr));
    };
    subscribe(managerInterface, "PrepareForSleep", managerPath, nullptr);
    subscribe(sessionInterface, "Lock", path.c_str(), nullptr);
    subscribe(sessionInterface, "Unlock", path.c_str(), nullptr);
    // The last argument filters on the signal's first argument, which for PropertiesChanged is the
    // name of the interface whose properties changed.
    subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", path.c_str(), sessionInterface);
    // Pushing a context also acquires it for the thread, so it must be popped here before the loop
    // thread can push it in turn.
    g_main_context_pop_thread_default(state->context);
    // One round trip: the bus has taken the match rules, and the sender's
    // owner, asked for behind them, is known before the first signal.
    GVariant* id = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                               G_DBUS_CALL_FLAGS_NONE, callTimeoutMS, nullptr, nullptr);
    // A failed round trip is tolerated: the object is made all the same.
    if (id) g_variant_unref(id);
    return std::shared_ptr<LinuxSessionEvents>(new LinuxSessionEvents(std::move(state)));
}

LinuxSessionEvents::LinuxSessionEvents(std::shared_ptr<State> state) : state_(std::move(state)) {
    loop_ = std::thread([state = state_.get()] {
        g_main_context_push_thread_default(state->context);
        while (!state->stopping.load()) g_main_context_iteration(state->context, TRUE);
        g_main_context_pop_thread_default(state->context);
    });
}

LinuxSessionEvents::~LinuxSessionEvents() {
    // Set before the wake-up, so the iteration that returns finds it true. A wake-up sent while
    // the loop is not blocking makes its next iteration return without waiting, so it is not lost.
    state_->stopping = true;
    g_main_context_wakeup(state_->context);
    loop_.join();
    // Done after the join, when the loop no longer dispatches signals, and before the bus it needs
    // is released.
    for (const guint id : state_->subscriptions) g_dbus_connection_signal_unsubscribe(state_->bus, id);
    g_object_unref(state_->bus);
    g_main_context_unref(state_->context);
}

std::shared_ptr<Watch> LinuxSessionEvents::watch(RunLoop runLoop, std::function<void(const SessionNotice&)> handler) {
    return state_->watchers.add(std::move(runLoop), std::move(handler));
}

bool LinuxSessionEvents::waitForTold(std::uint64_t count, double seconds) {
    std::unique_lock guard(state_->lock);
    // `count` is a total since creation, not a number of new notices: with 3 told, 3 returns true
    // at once and 4 waits for one more. A time-out returns false.
    return state_->toldChanged.wait_for(guard, std::chrono::duration<double>(seconds),
                                        [&] { return state_->told >= count; });
}

}  // namespace ToviPlatform::Linux
