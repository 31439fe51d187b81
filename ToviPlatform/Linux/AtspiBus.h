#pragma once
// The accessibility bus, as the AT-SPI facility speaks to it: a GIO D-Bus
// connection of its own (GDBusConnection is safe to call from any thread;
// its own worker does the socket's I/O), found through the session bus's
// org.a11y.Bus (or AT_SPI_BUS_ADDRESS), made again after the bus went away,
// and one thread of its own iterating a GMainContext of its own, on which
// every signal (AT-SPI events, the connection's end, accessibility turned
// on or off) is dispatched.
//
// Calls are made on the caller's thread: a batch puts all its requests in
// flight together and waits for their replies, which a filter of the
// connection takes by serial on GIO's worker thread as they arrive (no
// main context, no task per call: a thousand requests cost about what the
// app takes to answer them), so a batch costs the slowest reply, not the
// sum. Every wait is bounded: each batch by its time-out, each connection
// attempt by a time-out of its own, and each hand-over to the bus thread
// by a guard; a connection that ends fails what waits on it at once.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ToviPlatform::Linux::Atspi {

// A variant reference, released by its end.
class Variant {
public:
    Variant() = default;
    explicit Variant(GVariant* owned) : value_(owned) {}
    Variant(Variant&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    Variant& operator=(Variant&& other) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant();
    [[nodiscard]] GVariant* get() const { return value_; }
    [[nodiscard]] explicit operator bool() const { return value_ != nullptr; }

private:
    GVariant* value_ = nullptr;
};

// How a request ended.
enum class Fault {
    none,
    timedOut,     // no answer within its time-out
    gone,         // the app, the object or the bus is not there
    unsupported,  // the object has no such interface, method or property
    refused,      // the app answered with another error
};

struct Reply {
    Fault fault = Fault::none;
    Variant value;  // the reply's body when it came
};

struct Request {
    std::string bus;  // the app's unique name
    std::string path;
    const char* interface = nullptr;
    const char* method = nullptr;
    GVariant* arguments = nullptr;  // floating or owned; taken by the call
    const char* replyType = nullptr;
};

// The replies a batch waits for, filled in by the connection's filter.
struct Waiting;

// A connection's requests in flight by serial, and which batch and slot each
// fills; shared with the filter, which may still run as the connection goes.
struct InFlight {
    std::mutex mutex;
    std::unordered_map<guint32, std::pair<Waiting*, std::size_t>> bySerial;
    // Fails every request in flight: the connection ended.
    void endAll();
};

class Lane;

// One connection to the accessibility bus; its number tells connections apart.
struct Link {
    GDBusConnection* connection = nullptr;
    std::uint64_t number = 0;
    mutable std::atomic<bool> closed{false};
    guint filter = 0;
    // Its signal subscriptions, ended by the bus as it goes (their user data
    // is freed on the bus thread's context, which a link may outlive), or
    // with the link while the bus stays.
    std::mutex subscriptionsMutex;
    std::vector<guint> subscriptions;
    void endSubscriptions();
    std::shared_ptr<InFlight> inFlight = std::make_shared<InFlight>();
    // The bus's address, and a lane of its own to it for large batches
    // (AtspiLane.h), made when first needed; one batch at a time uses it.
    std::string address;
    mutable std::mutex laneMutex;
    mutable std::unique_ptr<Lane> lane;
    mutable bool laneRefused = false;
    ~Link();
};

// How a failed call ended, from GIO's error.
[[nodiscard]] Fault faultOf(const GError* error);
// A reply of another type than its request expects is refused, as GIO
// refuses those of its own calls.
void checkReplyTypes(const std::vector<Request>& requests, std::vector<Reply>& replies);

class Bus : public std::enable_shared_from_this<Bus> {
public:
    struct Choices {
        // The session bus that tells where the accessibility bus is; none:
        // $DBUS_SESSION_BUS_ADDRESS.
        std::optional<std::string> sessionBus;
        // The accessibility bus itself; none: $AT_SPI_BUS_ADDRESS, else
        // what the session bus tells.
        std::optional<std::string> accessibilityBus;
        // How long a hand-over to the bus thread waits for its job to begin:
        // the guard of a wedged thread.
        std::chrono::milliseconds handoverGuard = std::chrono::seconds(10);
    };
    // Handlers of the bus thread: an AT-SPI event (the sender, its object
    // path, the event as "object:state-changed:focused", its first detail).
    using EventHandler = std::function<void(const std::string& sender, const std::string& path,
                                            const std::string& event, std::int32_t detail1)>;

    [[nodiscard]] static std::shared_ptr<Bus> open(Choices choices);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The connection, made anew when there is none or the last one closed;
    // null while the bus cannot be reached (each attempt bounded).
    [[nodiscard]] std::shared_ptr<Link> link();
    // Whether toolkit accessibility is on: the session's org.a11y.Status
    // IsEnabled or ScreenReaderEnabled, as last told.
    [[nodiscard]] bool toolkitAccessibilityOn();

    // Every request in flight together; the replies in order, all within
    // `timeoutMs` (those not answered by then timed out). A large batch goes
    // over the link's lane when it is free; while events are heard, each app
    // it asked is then pinged on the connection the events come by, so the
    // events sent before its replies are dispatched before the batch ends.
    std::vector<Reply> callAll(const Link& link, std::vector<Request> requests, int timeoutMs);
    // Whether AT-SPI events are listened for (observers, kept trees).
    void setHearingEvents(bool hearing) { hearing_ = hearing; }
    Reply call(const Link& link, Request request, int timeoutMs);

    // Events, told on the bus thread to the handler; each connection
    // registers them with the registry again.
    void setEventHandler(EventHandler handler);
    // Registers the AT-SPI event classes with the registry, so apps send them.
    void registerEvents(const std::vector<std::string>& events);
    // Registers every event class again, as a registry started anew needs.
    void registerAgain();
    // The event told when a name on the bus loses its owner or, for the
    // registry, changes it: the path is the name, the sender the bus's.
    static constexpr const char* nameOwnerChanged = "bus:name-owner-changed";
    // Runs `job` on the bus thread and waits for it: whatever was dispatched
    // there before has run. False when the guard ran out before the job
    // began: it is given up and never runs (a job once begun is waited for).
    bool onBusThread(std::function<void()> job);
    // How many subscriptions' user data is not yet freed; none once the bus
    // has gone, whatever still holds its links.
    [[nodiscard]] std::shared_ptr<const std::atomic<int>> heldByConnections() const { return held_; }

private:
    explicit Bus(Choices choices);
    static void run(GMainContext* context, GMainLoop* loop, const std::shared_ptr<std::atomic<bool>>& orphaned);
    std::optional<std::string> findAddress();
    GDBusConnection* connect(const std::string& address, int timeoutMs);
    // Hears the link's end and its signals; false when the bus thread never came to it.
    [[nodiscard]] bool watchLink(const std::shared_ptr<Link>& link);
    void watchSession();
    // Ends the session's subscription, then the session.
    void dropSession();
    [[nodiscard]] EventHandler currentHandler();
    // The user data of a subscription: the bus, held weakly (forgetHeld frees it).
    [[nodiscard]] gpointer heldWeakly();

    Choices choices_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> orphaned_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> held_ = std::make_shared<std::atomic<int>>(0);

    std::mutex mutex_;  // guards what follows
    std::shared_ptr<Link> link_;
    // Every link made, whose subscriptions the bus ends as it goes.
    std::vector<std::weak_ptr<Link>> made_;
    std::uint64_t links_ = 0;
    GDBusConnection* session_ = nullptr;
    guint sessionSubscription_ = 0;
    bool sessionTried_ = false;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> hearing_{false};
    EventHandler handler_;
    std::vector<std::string> registered_;
};

}  // namespace ToviPlatform::Linux::Atspi
