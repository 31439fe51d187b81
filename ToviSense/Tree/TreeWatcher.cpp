#include "ToviSense/Tree/TreeWatcher.h"

#include <chrono>
#include <future>

namespace ToviSense {

namespace {

constexpr double kSubscribeTimeout = 0.2;

}  // namespace

const std::vector<std::string>& TreeWatcher::notifications() {
    static const std::vector<std::string> names{"AXCreated",
                                                "AXUIElementDestroyed",
                                                "AXValueChanged",
                                                "AXTitleChanged",
                                                "AXFocusedUIElementChanged",
                                                "AXFocusedWindowChanged",
                                                "AXMainWindowChanged",
                                                "AXLayoutChanged",
                                                "AXSelectedChildrenChanged",
                                                "AXSelectedRowsChanged",
                                                "AXSelectedChildrenMoved",
                                                "AXSelectedColumnsChanged",
                                                "AXRowCountChanged",
                                                "AXRowExpanded",
                                                "AXRowCollapsed",
                                                "AXWindowMoved",
                                                "AXWindowResized",
                                                "AXWindowCreated",
                                                "AXWindowMiniaturized",
                                                "AXWindowDeminiaturized",
                                                "AXMenuOpened",
                                                "AXMenuClosed",
                                                "AXSheetCreated",
                                                "AXDrawerCreated",
                                                "AXApplicationHidden",
                                                "AXApplicationShown",
                                                "AXResized",
                                                "AXMoved",
                                                "AXElementBusyChanged",
                                                "AXLoadComplete",
                                                "AXExpandedChanged"};
    return names;
}

const std::unordered_set<std::string>& TreeWatcher::reactions() {
    static const std::unordered_set<std::string> names{"AXValueChanged",
                                                       "AXUIElementDestroyed",
                                                       "AXRowCountChanged",
                                                       "AXCreated",
                                                       "AXFocusedUIElementChanged",
                                                       "AXFocusedWindowChanged",
                                                       "AXMainWindowChanged",
                                                       "AXSelectedChildrenChanged",
                                                       "AXSelectedRowsChanged",
                                                       "AXRowExpanded",
                                                       "AXRowCollapsed",
                                                       "AXWindowCreated",
                                                       "AXMenuOpened",
                                                       "AXMenuClosed",
                                                       "AXSheetCreated",
                                                       "AXTitleChanged",
                                                       "AXLoadComplete",
                                                       "AXApplicationShown",
                                                       "AXApplicationHidden"};
    return names;
}

TreeWatcher::TreeWatcher(const ToviCore::Clock& clock, std::shared_ptr<ObserverPort> port)
    : clock_(clock), port_(std::move(port)), thread_("tovi.sense.axobserver") {}

std::shared_ptr<TreeWatcher> TreeWatcher::make(const ToviCore::Clock& clock, std::shared_ptr<ObserverPort> port) {
    return std::make_shared<TreeWatcher>(clock, std::move(port));
}

TreeWatcher::~TreeWatcher() {
    // The observer is ours to end on its thread; by now nothing else can
    // schedule work here.
    thread_.finish();
}

void TreeWatcher::schedule(std::function<void(TreeWatcher&)> work) {
    std::weak_ptr<TreeWatcher> weak = weak_from_this();
    thread_.perform([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void TreeWatcher::watch(std::int32_t pid) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (watch_.pid == pid) return;
        watch_.pid = pid;
        watch_.attachedAt = std::numeric_limits<double>::infinity();
        ++watch_.generation;
    }
    if (!port_->isTrusted()) return;
    schedule([pid](TreeWatcher& self) { self.attach(pid); });
}

void TreeWatcher::attach(std::int32_t pid) {
    detach();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (watch_.pid != pid) return;
    }
    std::weak_ptr<TreeWatcher> weak = weak_from_this();
    auto subscription = port_->subscribe(pid, notifications(), kSubscribeTimeout, [weak](const std::string& name) {
        auto self = weak.lock();
        if (!self) return;
        self->thread_.perform([weak, name] {
            if (auto again = weak.lock()) again->notified(name);
        });
    });
    if (!subscription) return;
    if (!thread_.running()) return;
    observer_ = std::move(subscription);
    std::lock_guard<std::mutex> guard(lock_);
    if (watch_.pid == pid) watch_.attachedAt = clock_.now();
}

void TreeWatcher::detach() { observer_.reset(); }

void TreeWatcher::notified(const std::string& name) {
    const double t = clock_.now();
    std::vector<Listener> copied;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++watch_.generation;
        copied.reserve(listeners_.size());
        for (const auto& [key, listener] : listeners_) copied.push_back(listener);
    }
    for (const auto& listener : copied) listener(t, name);
}

void TreeWatcher::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        watch_.pid = 0;
        watch_.attachedAt = std::numeric_limits<double>::infinity();
    }
    schedule([](TreeWatcher& self) { self.detach(); });
}

void TreeWatcher::shutdown() {
    stop();
    thread_.finish();
}

std::uint64_t TreeWatcher::addListener(Listener listener) {
    std::lock_guard<std::mutex> guard(lock_);
    ++listenerSeq_;
    listeners_[listenerSeq_] = std::move(listener);
    return listenerSeq_;
}

void TreeWatcher::removeListener(std::uint64_t key) {
    std::lock_guard<std::mutex> guard(lock_);
    listeners_.erase(key);
}

bool TreeWatcher::drain(double seconds) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    if (!thread_.perform([done] { done->set_value(); })) {
        // Shut down: what was scheduled before has run once the thread ended.
        thread_.waitUntilEnded(seconds);
        return false;
    }
    return future.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

bool TreeWatcher::waitUntilEnded(double seconds) { return thread_.waitUntilEnded(seconds); }

TreeWatcher::Watch TreeWatcher::current() const {
    std::lock_guard<std::mutex> guard(lock_);
    return watch_;
}

}  // namespace ToviSense
