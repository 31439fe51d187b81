/*
 * Keeps the connections to the session bus and the accessibility bus, and turns batches of method
 * calls into replies or faults. Bus::open starts a thread with its own GLib context. Connections
 * are made and signals subscribed there through onBusThread, so their events are dispatched on
 * that thread, while calls are sent and awaited on the caller's. callAll writes a slot for each
 * message into the link's InFlight table; takeReply, a filter on GIO's worker thread, fills the
 * slot and wakes the caller. When a connection ends, its Link is marked closed, its waiting
 * batches are answered as gone, and the next Bus::link connects anew. mutex_ guards the Bus's own
 * state, and the InFlight mutex guards the slots.
 */
#include "ToviPlatform/Linux/AtspiBus.h"

#include "ToviPlatform/Linux/AtspiLane.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ToviPlatform::Linux::Atspi {

namespace {

// A subscription's user data: the bus, held weakly, counted while held.
struct Held {
    // Weak, so that a subscription never keeps the Bus alive; a handler that comes after its end
    // gets null from heldBus and returns.
    std::weak_ptr<Bus> bus;
    std::shared_ptr<std::atomic<int>> count;
    // Pairs with the increment in heldWeakly, so the count falls only when GIO frees the user
    // data, which can be later than the unsubscribe.
    ~Held() { --*count; }
};

void forgetHeld(gpointer data) { delete static_cast<Held*>(data); }

// While a handler keeps the result, the Bus stays alive. If that turns out to be the last
// reference, ~Bus runs on the bus thread itself, which is why it has a branch for that.
[[nodiscard]] std::shared_ptr<Bus> heldBus(gpointer data) { return static_cast<Held*>(data)->bus.lock(); }

// A connection attempt, and a call to the session bus, give up after this.
constexpr int connectTimeoutMs = 2000;

// Tells the registry that `event` is listened for, so apps send it.
void registerEvent(GDBusConnection* connection, const std::string& event) {
    // The answer is not looked at: an error only leaves the reply null. The call blocks the
    // calling thread for up to 2000 ms per event.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
        g_variant_new("(s)", event.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, connectTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

// "StateChanged" as "state-changed".
std::string kebab(std::string_view camel) {
    std::string out;
    for (char c : camel) {
        if (c >= 'A' && c <= 'Z') {
            // Each capital gets a hyphen except at the very start, so a run of capitals is split
            // letter by letter: "URLOpen" would give "u-r-l-open".
            if (!out.empty()) out += '-';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Sorts an error in two steps: one sent by the other side is judged by its D-Bus name, one raised
// by GIO here by its domain and code. What neither list knows, and a null error, counts as
// refused.
Fault faultOf(const GError* error) {
    if (!error) return Fault::refused;
    // This branch returns in every case, so an unknown remote name ends as refused and never
    // reaches the code checks below.
    if (g_dbus_error_is_remote_error(error)) {
        gchar* remote = g_dbus_error_get_remote_error(error);
        const std::string name = remote ? remote : "";
        g_free(remote);
        static constexpr const char* unsupported[] = {
            "org.freedesktop.DBus.Error.UnknownMethod",    "org.freedesktop.DBus.Error.UnknownInterface",
            "org.freedesktop.DBus.Error.UnknownObject",    "org.freedesktop.DBus.Error.UnknownProperty",
            "org.freedesktop.DBus.Error.InvalidArgs",      "org.freedesktop.DBus.Error.NotSupported",
            "org.freedesktop.DBus.Error.PropertyReadOnly",
        };
        for (const char* u : unsupported)
            if (name == u) return Fault::unsupported;
        // The name has no owner on the bus, so a repeated call to it would fare no better; that
        // sets it apart from a time-out, where the app may only be slow.
        if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.Disconnected")
            return Fault::gone;
        if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
            name == "org.freedesktop.DBus.Error.TimedOut")
            return Fault::timedOut;
        return Fault::refused;
    }
    // From here on the error arose on this side, such as a connection that closed under the call.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Fault::timedOut;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED))
        return Fault::gone;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
        return Fault::timedOut;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
        return Fault::unsupported;
    return Fault::refused;
}

// Lets callers unpack a value without checking its type first. Requests and replies pair by index.
// With replyType "(s)" and a body of type "(i)", the value is emptied and the fault becomes
// refused; a null replyType accepts whatever came.
void checkReplyTypes(const std::vector<Request>& requests, std::vector<Reply>& replies) {
    for (std::size_t i = 0; i < requests.size() && i < replies.size(); ++i) {
        const char* type = requests[i].replyType;
        if (type && replies[i].value && !g_variant_is_of_type(replies[i].value.get(), G_VARIANT_TYPE(type))) {
            replies[i].value = Variant();
            replies[i].fault = Fault::refused;
        }
    }
}

// One batch's replies and how many are still to come.
struct Waiting {
    // Points at the vector local to callAll. That holds only because callAll takes its remaining
    // slots out of the table, under the lock, before it returns.
    std::vector<Reply>* replies = nullptr;
    // Read and written under the InFlight mutex, like the other fields here. One is added per
    // message sent and one taken off per slot answered; zero wakes the caller.
    std::size_t pending = 0;
    bool anyClosed = false;
    // Waited on with the InFlight mutex, so a reply cannot slip in between the caller's check of
    // pending and its sleep.
    std::condition_variable answered;
};

namespace {

// The reply, or error, to a request of ours: taken off the connection on
// GIO's worker thread and put in its batch's slot.
GDBusMessage* takeReply(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    // The filter sees outgoing messages too. They pass before the lock is taken, since callAll
    // holds that lock while it sends.
    if (!incoming) return message;
    const auto type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
    // The filter owns its own share of the table, so the table stays valid here for as long as the
    // filter is installed.
    auto& inFlight = **static_cast<std::shared_ptr<InFlight>*>(data);
    std::lock_guard lock(inFlight.mutex);
    const auto found = inFlight.bySerial.find(g_dbus_message_get_reply_serial(message));
    // Not a serial of callAll's, for instance the reply to a g_dbus_connection_call_sync on this
    // connection. It must be handed on, or that call would wait until its time-out.
    if (found == inFlight.bySerial.end()) return message;
    auto [waiting, index] = found->second;
    // Out of the table before the slot is filled, so each slot is answered once and callAll's
    // sweep after the wait cannot turn it into a time-out.
    inFlight.bySerial.erase(found);
    Reply& reply = (*waiting->replies)[index];
    if (type == G_DBUS_MESSAGE_TYPE_ERROR) {
        GError* error = nullptr;
        (void)g_dbus_message_to_gerror(message, &error);
        reply.fault = faultOf(error);
        g_clear_error(&error);
    } else if (GVariant* body = g_dbus_message_get_body(message)) {
        reply.value = Variant(g_variant_ref(body));
    } else {
        // A reply without a body still gets a value, the empty tuple, so a caller can tell success
        // from failure by the value alone.
        reply.value = Variant(g_variant_ref_sink(g_variant_new_tuple(nullptr, 0)));
    }
    if (--waiting->pending == 0) waiting->answered.notify_all();
    // The filter owns the message it was given; returning null after the unref stops GIO from
    // dispatching it further.
    g_object_unref(message);
    return nullptr;
}

}  // namespace

// Gives up the reference held before and takes over the other's, leaving it null so that only one
// of the two destructors unrefs. Without the self check, the value would be unreffed and then
// lost.
Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        if (value_) g_variant_unref(value_);
        value_ = other.value_;
        other.value_ = nullptr;
    }
    return *this;
}

Variant::~Variant() {
    if (value_) g_variant_unref(value_);
}

// Both ~Bus and ~Link call this. The ids are swapped out under the lock, so whichever comes second
// finds an empty list and no id is unsubscribed twice.
void Link::endSubscriptions() {
    std::vector<guint> ending;
    {
        std::lock_guard lock(subscriptionsMutex);
        ending.swap(subscriptions);
    }
    for (const guint id : ending) g_dbus_connection_signal_unsubscribe(connection, id);
}

// The subscriptions and the filter go while the connection is still held, and the unref comes
// last. The close is asynchronous with no callback, so the destructor does not wait for it.
Link::~Link() {
    if (connection) {
        endSubscriptions();
        if (filter) g_dbus_connection_remove_filter(connection, filter);
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
    }
}

// Called when the connection closes, so that waiting callers wake at once instead of sitting out
// their time-outs. Several slots may belong to one batch: with three pending, pending falls 3, 2,
// 1, 0 and the caller is woken at the last.
void InFlight::endAll() {
    std::lock_guard lock(mutex);
    for (auto& [serial, slot] : bySerial) {
        auto [waiting, index] = slot;
        (*waiting->replies)[index].fault = Fault::gone;
        waiting->anyClosed = true;
        if (--waiting->pending == 0) waiting->answered.notify_all();
    }
    // The callers sweep by serial once they wake; finding nothing here, they leave the gone faults
    // as they are.
    bySerial.clear();
}

// The Bus must be owned by a shared_ptr, since heldWeakly relies on weak_from_this. The thread
// gets copies of the context, loop and flag but no pointer to the Bus, so it can outlive it.
std::shared_ptr<Bus> Bus::open(Choices choices) {
    std::shared_ptr<Bus> bus(new Bus(std::move(choices)));
    bus->thread_ = std::thread(
        [context = bus->context_, loop = bus->loop_, orphaned = bus->orphaned_] { run(context, loop, orphaned); });
    return bus;
}

Bus::Bus(Choices choices)
    : choices_(std::move(choices)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

// Ends the thread in one of two ways. From another thread, it joins and then frees the loop and
// context here. From the bus thread, where a join would wait for itself, it detaches and leaves
// the freeing to run.
Bus::~Bus() {
    // The loop quits once it runs (a quit before it starts would be lost).
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    if (std::this_thread::get_id() == thread_.get_id()) {
        // Let go by a handler on the bus thread itself: the thread ends the
        // loop and its context once the handler returns.
        *orphaned_ = true;
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
    {
        // Every subscription ends here, so that its user data is freed by
        // the context's last turns below, whoever holds a link or a
        // connection after.
        std::lock_guard lock(mutex_);
        // A link may still be held by others, so its destructor may come much later; made_ is how
        // such links are reached now.
        for (const auto& made : made_)
            if (const auto l = made.lock()) l->endSubscriptions();
        link_.reset();
        dropSession();
    }
    if (*orphaned_) return;
    // An unsubscribe only queues the freeing of its user data to this context. With the loop over,
    // these turns are what runs it, so they must come before the unref.
    while (g_main_context_iteration(context_, FALSE)) {}
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Making the context the thread's default is what directs the signals of connections and
// subscriptions made in jobs to this loop.
void Bus::run(GMainContext* context, GMainLoop* loop, const std::shared_ptr<std::atomic<bool>>& orphaned) {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
    // Read only after the loop has ended. Exactly one side frees the loop and context: this one if
    // the Bus went on this thread, otherwise ~Bus after its join.
    if (!*orphaned) return;
    while (g_main_context_iteration(context, FALSE)) {}
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

// The result goes to GIO together with forgetHeld, which deletes it and takes the count down
// again.
gpointer Bus::heldWeakly() {
    ++*held_;
    return new Held{.bus = weak_from_this(), .count = held_};
}

// Runs the job on the bus thread and returns true once it has finished, or false if it never began
// within handoverGuard. Either way it is not running after the return, so a job may refer to the
// caller's locals.
bool Bus::onBusThread(std::function<void()> job) {
    struct Handover {
        // Goes from queued to running to ran, or from queued to givenUp. Both steps out of queued
        // are taken under the mutex, so the thread and the waiting caller cannot both claim the
        // job.
        enum class Stage { queued, running, ran, givenUp };
        std::function<void()> job;
        std::mutex mutex;
        std::condition_variable done;
        Stage stage = Stage::queued;
    };
    // A handler already on the bus thread would otherwise wait for a turn of the loop that cannot
    // come while it waits.
    if (std::this_thread::get_id() == thread_.get_id()) {
        job();
        return true;
    }
    auto handover = std::make_shared<Handover>();
    handover->job = std::move(job);
    // The source gets its own share of the handover, so the record lasts until both the caller and
    // the loop are done with it, whichever is last.
    auto* held = new std::shared_ptr<Handover>(handover);
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            auto& h = **static_cast<std::shared_ptr<Handover>*>(data);
            {
                std::lock_guard lock(h.mutex);
                if (h.stage == Handover::Stage::givenUp) return G_SOURCE_REMOVE;
                h.stage = Handover::Stage::running;
            }
            // Run without the mutex, so a caller whose guard time ends meanwhile can still look at
            // the stage and see that the job has begun.
            h.job();
            std::lock_guard lock(h.mutex);
            h.stage = Handover::Stage::ran;
            h.done.notify_all();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); });
    std::unique_lock lock(handover->mutex);
    const auto ran = [&] { return handover->stage == Handover::Stage::ran; };
    if (handover->done.wait_for(lock, choices_.handoverGuard, ran)) return true;
    if (handover->stage == Handover::Stage::queued) {
        // Given up before it began: what it refers to may be gone by the
        // time the thread comes to it, so it never runs.
        handover->stage = Handover::Stage::givenUp;
        handover->job = nullptr;
        return false;
    }
    // Begun: jobs are short, and what they refer to must outlive them.
    handover->done.wait(lock, ran);
    return true;
}

// Starts the connection on the bus thread and waits here for its callback, at most timeoutMs.
// Returns a reference the caller owns, or null on failure or time-out.
GDBusConnection* Bus::connect(const std::string& address, int timeoutMs) {
    // Made on the bus thread, so that its signals (its end among them) are
    // dispatched there; bounded by a time-out of its own, since a bus that
    // is stopped takes the connection and never answers.
    struct Attempt {
        std::mutex mutex;
        std::condition_variable ended;
        bool over = false;
        GDBusConnection* connection = nullptr;
        GCancellable* cancel = g_cancellable_new();
        ~Attempt() { g_object_unref(cancel); }
    };
    auto attempt = std::make_shared<Attempt>();
    // The address may be taken by reference because the job has run, or never will, by the time
    // onBusThread returns. The attempt is shared, since its callback comes later.
    const bool started = onBusThread([&address, attempt] {
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, attempt->cancel,
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<std::shared_ptr<Attempt>*>(data);
                GError* error = nullptr;
                GDBusConnection* made = g_dbus_connection_new_for_address_finish(result, &error);
                g_clear_error(&error);
                std::lock_guard lock((*a)->mutex);
                (*a)->connection = made;
                (*a)->over = true;
                (*a)->ended.notify_all();
                delete a;
            },
            new std::shared_ptr<Attempt>(attempt));
    });
    if (!started) return nullptr;
    std::unique_lock lock(attempt->mutex);
    const bool inTime =
        attempt->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return attempt->over; });
    if (!inTime) {
        // Cancelled, it still ends through its callback.
        g_cancellable_cancel(attempt->cancel);
        (void)attempt->ended.wait_for(lock, choices_.handoverGuard, [&] { return attempt->over; });
    }
    GDBusConnection* made = attempt->connection;
    attempt->connection = nullptr;
    // The cancel can lose the race with a connection that is just ready. It came too late for the
    // caller, who is told null, so it is closed here.
    if (made && !inTime) {
        g_dbus_connection_close(made, nullptr, nullptr, nullptr);
        g_object_unref(made);
        return nullptr;
    }
    return made;
}

// Tries the address given in the choices, then AT_SPI_BUS_ADDRESS, then asks org.a11y.Bus on the
// session bus. The callers hold mutex_, which guards session_ and sessionTried_.
std::optional<std::string> Bus::findAddress() {
    if (choices_.accessibilityBus) return choices_.accessibilityBus;
    // A variable that is set but empty counts as not set.
    if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) return std::string(given);
    if (!session_ && !sessionTried_) {
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string address = choices_.sessionBus ? *choices_.sessionBus : env ? env : "";
        // Set before the outcome is known: a session bus that is missing or does not answer costs
        // one attempt, not up to 2000 ms at each call.
        sessionTried_ = true;
        if (!address.empty()) session_ = connect(address, connectTimeoutMs);
        if (session_) watchSession();
    }
    if (!session_) return std::nullopt;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, connectTimeoutMs, nullptr, &error);
    // Only a closed connection throws the session away; after another error, such as a time-out,
    // it is kept and asked again next time. This call gives none in both cases, and the cleared
    // flag lets the next one reconnect.
    const bool sessionGone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
    g_clear_error(&error);
    if (sessionGone) {
        dropSession();
        sessionTried_ = false;
    }
    if (!reply) return std::nullopt;
    const gchar* text = nullptr;
    // "&s" lends a pointer into the reply, so the text is copied before the reply is unreffed.
    g_variant_get(reply, "(&s)", &text);
    std::string address = text ? text : "";
    g_variant_unref(reply);
    if (address.empty()) return std::nullopt;
    return address;
}

void Bus::watchSession() {
    // IsEnabled and ScreenReaderEnabled now, then each change.
    auto read = [this] {
        // Either property is enough: IsEnabled false with ScreenReaderEnabled true gives on. One
        // that cannot be read adds nothing, so if both fail the result is off.
        bool on = false;
        for (const char* property : {"IsEnabled", "ScreenReaderEnabled"}) {
            GVariant* reply = g_dbus_connection_call_sync(
                session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.a11y.Status", property), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, connectTimeoutMs, nullptr, nullptr);
            if (!reply) continue;
            GVariant* inner = nullptr;
            g_variant_get(reply, "(v)", &inner);
            if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) on = on || g_variant_get_boolean(inner);
            if (inner) g_variant_unref(inner);
            g_variant_unref(reply);
        }
        enabled_ = on;
    };
    read();
    // The job gets the pointer by value; it takes no lock, as the caller holds mutex_ while it
    // waits for it.
    GDBusConnection* session = session_;
    (void)onBusThread([this, session] {
        sessionSubscription_ = g_dbus_connection_signal_subscribe(
            session, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
            "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                const auto self = heldBus(data);
                if (!self) return;
                GVariant* changed = nullptr;
                g_variant_get(parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
                gboolean value = FALSE;
                bool any = false, on = false;
                for (const char* property : {"IsEnabled", "ScreenReaderEnabled"})
                    if (changed && g_variant_lookup(changed, property, "b", &value)) {
                        any = true;
                        on = on || value;
                    }
                if (changed) g_variant_unref(changed);
                // The signal also reports other properties of the interface; one that names
                // neither of these two leaves enabled_ as it was.
                if (any) self->enabled_ = on;
            },
            heldWeakly(), forgetHeld);
    });
}

// Does nothing without a session. It unsubscribes while the connection is still held, and sets
// both fields back so that findAddress can fill them again.
void Bus::dropSession() {
    if (!session_) return;
    if (sessionSubscription_) g_dbus_connection_signal_unsubscribe(session_, sessionSubscription_);
    sessionSubscription_ = 0;
    g_dbus_connection_close_sync(session_, nullptr, nullptr);
    g_object_unref(session_);
    session_ = nullptr;
}

bool Bus::toolkitAccessibilityOn() {
    {
        std::lock_guard lock(mutex_);
        // Called for its side effect: it opens the session and reads the properties into enabled_.
        // The address it returns is not needed here.
        if (!session_ && !choices_.accessibilityBus) (void)findAddress();
        // An address given outright has no session to tell: accessibility is on where its bus is.
        if (!session_) return choices_.accessibilityBus.has_value() || std::getenv("AT_SPI_BUS_ADDRESS");
    }
    return enabled_;
}

// Gives the current link, or makes a new one if there is none or it has closed; null means this
// attempt failed, and a later call tries again. mutex_ is held throughout, so two callers cannot
// connect twice. Holders of the closed link keep it until they let go.
std::shared_ptr<Link> Bus::link() {
    std::lock_guard lock(mutex_);
    if (link_ && !link_->closed) return link_;
    link_.reset();
    const auto address = findAddress();
    if (!address) return nullptr;
    GDBusConnection* connection = connect(*address, connectTimeoutMs);
    if (!connection) return nullptr;
    auto made = std::make_shared<Link>();
    made->connection = connection;
    made->address = *address;
    // Counts the links made by this Bus, so a link that replaces a closed one has a higher number
    // than it.
    made->number = ++links_;
    // Installed before the link is handed out, since callAll depends on it for every reply that
    // comes over the connection.
    made->filter =
        g_dbus_connection_add_filter(connection, takeReply, new std::shared_ptr<InFlight>(made->inFlight),
                                     [](gpointer data) { delete static_cast<std::shared_ptr<InFlight>*>(data); });
    // A link whose end would go unheard is none.
    if (!watchLink(made)) return nullptr;
    std::erase_if(made_, [](const std::weak_ptr<Link>& l) { return l.expired(); });
    // Held weakly: the list must not keep old links open, but ~Bus needs to reach those still in
    // use.
    made_.push_back(made);
    link_ = made;
    return made;
}

// Subscribes first and registers the events after, so that nothing an app sends because of the
// registration goes unheard. The caller holds mutex_, which guards registered_; the job must
// therefore not take mutex_, as the caller is waiting for it.
bool Bus::watchLink(const std::shared_ptr<Link>& link) {
    std::weak_ptr<Link> weak = link;
    std::vector<std::string> events = registered_;
    const bool watched = onBusThread([this, link, weak] {
        // The connection's end is told here, on the bus thread it was made on.
        auto* held = new std::weak_ptr<Link>(weak);
        g_signal_connect_data(
            link->connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
                if (auto l = static_cast<std::weak_ptr<Link>*>(data)->lock()) {
                    // Set before the waiting batches are answered, so a caller that wakes with
                    // gone finds the link closed and gets a new one from Bus::link.
                    l->closed = true;
                    l->inFlight->endAll();
                }
            }),
            held, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Link>*>(data); },
            static_cast<GConnectFlags>(0));
        std::lock_guard subscribing(link->subscriptionsMutex);
        // Subscribed with no filter on sender, interface or member, as the events are spread over
        // several interfaces that share only a prefix; the handler sorts out the rest by that
        // prefix.
        link->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            link->connection, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface, const gchar* member,
               GVariant* parameters, gpointer data) {
                static constexpr std::string_view prefix = "org.a11y.atspi.Event.";
                const std::string_view kind = interface ? interface : "";
                if (kind.substr(0, prefix.size()) != prefix || !sender || !path || !member) return;
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 2)
                    return;
                GVariant* first = g_variant_get_child_value(parameters, 0);
                GVariant* second = g_variant_get_child_value(parameters, 1);
                std::string detail =
                    g_variant_is_of_type(first, G_VARIANT_TYPE_STRING) ? g_variant_get_string(first, nullptr) : "";
                // Another type in second place is read as 0, and likewise a first argument that is
                // no string gives an empty detail, so the event is still passed on.
                const std::int32_t detail1 =
                    g_variant_is_of_type(second, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(second) : 0;
                g_variant_unref(first);
                g_variant_unref(second);
                std::string group = kebab(kind.substr(prefix.size()));
                // Interface "org.a11y.atspi.Event.Object", member "StateChanged" and detail
                // "focused" become "object:state-changed:focused"; with an empty detail the last
                // colon is left off too. The Focus interface gives "focus:" whatever its member.
                std::string event = group == "focus"
                                        ? std::string("focus:")
                                        : group + ":" + kebab(member) + (detail.empty() ? "" : ":" + detail);
                const auto self = heldBus(data);
                if (!self) return;
                const EventHandler handler = self->currentHandler();
                if (handler) handler(sender, path, event, detail1);
            },
            heldWeakly(), forgetHeld));
        link->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            link->connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
                const gchar *name = nullptr, *was = nullptr, *now = nullptr;
                g_variant_get(parameters, "(&s&s&s)", &name, &was, &now);
                const bool registry = std::strcmp(name, "org.a11y.atspi.Registry") == 0;
                // For an ordinary name only its loss is passed on: (":1.7", ":1.7", "") goes
                // through, (":1.7", "", ":1.7") does not. For the registry each change of owner
                // goes through, its arrival included.
                if (!registry && (!*was || *now)) return;
                const auto self = heldBus(data);
                if (!self) return;
                const EventHandler handler = self->currentHandler();
                // The name that changed travels in the path argument, and nameOwnerChanged in
                // place of the event tells the handler to read it so.
                if (handler) handler("org.freedesktop.DBus", name, nameOwnerChanged, 0);
            },
            heldWeakly(), forgetHeld));
    });
    if (!watched) return false;
    // A new connection has none of the earlier registrations, so everything asked for so far is
    // registered on it again, from the caller's thread.
    for (const auto& event : events) registerEvent(link->connection, event);
    return true;
}

// Repeats every registration on the current link. The list is copied under the lock and sent
// outside it, since each call may block for up to 2000 ms and handlers need mutex_ in the
// meantime.
void Bus::registerAgain() {
    std::shared_ptr<Link> current;
    std::vector<std::string> events;
    {
        std::lock_guard lock(mutex_);
        current = link_;
        events = registered_;
    }
    if (!current || current->closed) return;
    for (const auto& event : events) registerEvent(current->connection, event);
}

// Returns a copy, so the handler runs without mutex_ and may itself call into the Bus, or be
// replaced while it runs.
Bus::EventHandler Bus::currentHandler() {
    std::lock_guard lock(mutex_);
    return handler_;
}

void Bus::setEventHandler(EventHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Sends only what is new: with "focus:" already registered, a list of "focus:" and
// "window:activate" sends just the second. Without an open link the names are merely kept, and
// watchLink registers them when one is made.
void Bus::registerEvents(const std::vector<std::string>& events) {
    std::shared_ptr<Link> current;
    std::vector<std::string> fresh;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : events)
            if (std::find(registered_.begin(), registered_.end(), e) == registered_.end()) {
                registered_.push_back(e);
                fresh.push_back(e);
            }
        current = link_;
    }
    if (!current || current->closed) return;
    for (const auto& event : fresh) registerEvent(current->connection, event);
}

namespace {

// A batch this large goes over a lane.
constexpr std::size_t laneWorthIt = 64;

}  // namespace

// Sends the whole batch and returns one reply per request, in the same order. A batch of 64 or
// more tries the link's lane first; smaller ones, or those the lane cannot take, go over the
// link's own connection.
std::vector<Reply> Bus::callAll(const Link& link, std::vector<Request> requests, int timeoutMs) {
    if (requests.size() >= laneWorthIt && !link.closed) {
        // Only tried, not waited for: while another batch has the lane, this one goes over the
        // connection instead.
        std::unique_lock free(link.laneMutex, std::try_to_lock);
        if (free && !link.laneRefused) {
            // Opened at the first large batch, and again after it has failed. If it cannot be
            // opened, laneRefused keeps later batches on this link from trying once more.
            if (!link.lane || link.lane->failed())
                link.lane = Lane::open(link.address, std::min(timeoutMs, connectTimeoutMs));
            if (!link.lane) link.laneRefused = true;
        }
        if (free && link.lane) {
            std::vector<std::string> asked;
            // Events come over the link's connection, so replies from the lane can overtake them.
            // Each app asked is pinged there afterwards: messages from one sender keep their
            // order, so once its answer is in, so are the events it sent before. Three requests to
            // one app need one ping.
            if (hearing_)
                for (const auto& r : requests)
                    if (std::find(asked.begin(), asked.end(), r.bus) == asked.end()) asked.push_back(r.bus);
            auto replies = link.lane->callAll(std::move(requests), timeoutMs);
            // Let go before the pings, so another batch can have the lane while these are waited
            // for.
            free.unlock();
            std::vector<Request> pings;
            for (const auto& app : asked)
                pings.push_back({app, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr});
            if (!pings.empty()) (void)callAll(link, std::move(pings), std::min(timeoutMs, connectTimeoutMs));
            return replies;
        }
    }
    std::vector<Reply> replies(requests.size());
    if (requests.empty()) return replies;
    Waiting waiting{.replies = &replies};
    // One deadline for the whole batch, not one per request: with 500 ms and ten requests in
    // flight together, the wait ends after about 500 ms, not 5000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<guint32> sent;
    sent.reserve(requests.size());
    InFlight& inFlight = *link.inFlight;
    std::unique_lock lock(inFlight.mutex);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        GDBusMessage* message = g_dbus_message_new_method_call(r.bus.c_str(), r.path.c_str(), r.interface, r.method);
        if (r.arguments) g_dbus_message_set_body(message, r.arguments);
        // A call to an app that has gone must fail, not have the bus start a service in its place.
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
        guint32 serial = 0;
        GError* error = nullptr;
        // Under the lock, so that no reply comes before its slot is known.
        if (link.closed || !g_dbus_connection_send_message(link.connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                                           &serial, &error)) {
            // A request that cannot be sent gets its fault at once and does not add to pending;
            // the rest of the batch is still tried.
            replies[i].fault = link.closed ? Fault::gone : faultOf(error);
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) waiting.anyClosed = true;
        } else {
            inFlight.bySerial[serial] = {&waiting, i};
            sent.push_back(serial);
            ++waiting.pending;
        }
        g_clear_error(&error);
        g_object_unref(message);
    }
    (void)waiting.answered.wait_until(lock, deadline, [&] { return waiting.pending == 0; });
    // What has not come by now has timed out; a late reply finds no slot and is dropped.
    for (guint32 serial : sent)
        if (auto found = inFlight.bySerial.find(serial); found != inFlight.bySerial.end()) {
            // Only this batch's serials are looked up, since the table is shared with other
            // callers on the same link. Removing them matters as much as the fault: each slot
            // points at the local waiting record, which ends with this call.
            replies[found->second.second].fault = Fault::timedOut;
            inFlight.bySerial.erase(found);
        }
    lock.unlock();
    checkReplyTypes(requests, replies);
    // Marks the link even if its closed signal has not been dispatched yet, so the next Bus::link
    // does not give it out again.
    if (waiting.anyClosed) link.closed = true;
    return replies;
}

// A batch of one. callAll returns as many replies as requests, so front() is there even when the
// call failed.
Reply Bus::call(const Link& link, Request request, int timeoutMs) {
    std::vector<Request> one;
    one.push_back(std::move(request));
    return std::move(callAll(link, std::move(one), timeoutMs).front());
}

}  // namespace ToviPlatform::Linux::Atspi
