#pragma once
// A simulated desktop with the real screen perceiver and an actuator on
// one manual clock, for the actuator's tests.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct::Testing {

namespace P = ToviPlatform;

// The simulation's window list with extra rows in front (the program's
// own windows, overlays, rows with odd values).
class WindowsWithRows : public P::Windows {
public:
    explicit WindowsWithRows(std::shared_ptr<P::Windows> inner) : inner_(std::move(inner)) {}
    std::vector<P::PlistDict> front;

    std::optional<std::vector<P::PlistDict>> copyWindowInfo(std::uint32_t options, std::uint32_t relative) override {
        auto rows = inner_->copyWindowInfo(options, relative);
        if (!rows) return rows;
        rows->insert(rows->begin(), front.begin(), front.end());
        return rows;
    }
    std::optional<std::vector<std::uint32_t>> activeDisplayList() override { return inner_->activeDisplayList(); }
    P::Rect displayBounds(std::uint32_t display) override { return inner_->displayBounds(display); }
    std::uint32_t mainDisplayID() override { return inner_->mainDisplayID(); }
    std::vector<P::Display> displays() override { return inner_->displays(); }

private:
    std::shared_ptr<P::Windows> inner_;
};

// One window-server row.
inline P::PlistDict windowRow(std::int32_t pid, std::uint32_t number, P::Rect bounds, std::int64_t layer = 0,
                              double alpha = 1, std::string owner = "App") {
    P::PlistDict row;
    row.emplace(std::string(P::WindowKey::ownerPID), P::PlistValue(std::int64_t{pid}));
    row.emplace(std::string(P::WindowKey::number), P::PlistValue(std::int64_t{number}));
    row.emplace(std::string(P::WindowKey::layer), P::PlistValue(layer));
    row.emplace(std::string(P::WindowKey::alpha), P::PlistValue(alpha));
    row.emplace(std::string(P::WindowKey::ownerName), P::PlistValue(std::move(owner)));
    row.emplace(std::string(P::WindowKey::bounds), P::PlistValue(P::boundsDictionary(bounds)));
    return row;
}

struct ActDesk {
    static constexpr std::int32_t ownPID = 400;

    ToviCore::ManualClock clock{10};
    ToviSense::SeenScheduler scheduler{clock, clock};
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::shared_ptr<WindowsWithRows> rows;
    std::unique_ptr<P::ScopedDesktop> scoped;
    std::unique_ptr<ToviSense::ScreenPerceiver> perceiver;
    std::unique_ptr<MacActuator> actuator;

    explicit ActDesk(const ToviSim::Scene& scene, MacActuator::Setup setup = {}) {
        ToviAX::AXElementRegistry::shared().clear();
        sim = std::make_unique<ToviSim::SimDesktop>(clock, scene);
        auto desktop = std::make_shared<P::Desktop>(*sim->desktop());
        rows = std::make_shared<WindowsWithRows>(desktop->windowsFacility);
        desktop->windowsFacility = rows;
        scoped = std::make_unique<P::ScopedDesktop>(desktop);
        perceiver = std::make_unique<ToviSense::ScreenPerceiver>(ToviSense::ScreenPerceiver::Setup{
            .clock = &clock, .sleeper = &clock, .ownPID = ownPID, .readsPictures = false, .scheduler = &scheduler});
        setup.clock = &clock;
        setup.sleeper = &clock;
        setup.wallClock = &clock;
        actuator = std::make_unique<MacActuator>(std::move(setup));
    }
    // The shared registry keeps the elements of the last looks, and with them
    // the simulated desktop, which must not outlive this clock.
    ~ActDesk() {
        actuator.reset();
        perceiver.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }

    [[nodiscard]] ToviCore::Observation look() {
        auto options = ToviCore::ObserveOptions::full();
        options.seen = false;
        return perceiver->observe(options);
    }
    [[nodiscard]] std::int32_t pid(const std::string& appKey) const { return *sim->pidOf(appKey); }
    // Moves the clock on until the latest paste's restore (which goes on
    // after the verb returns) is done; true when there is none.
    bool settlePasteRestore() {
        const auto restore = actuator ? actuator->pasteRestore() : nullptr;
        if (!restore) return true;
        return ToviTesting::eventually(clock, [&] {
            if (!restore->isResolved()) clock.advance(0.01);
            return restore->isResolved();
        });
    }
    // Neither event posting nor accessibility trust for the program.
    void withoutPermission() {
        ToviSim::PermissionsSpec none;
        none.accessibility = false;
        none.postEvents = false;
        sim->setPermissions(none);
        sim->setTrusted(false);
    }
    // The agent's keyboard events, in order.
    [[nodiscard]] std::vector<ToviSim::PostedEvent> keyEvents() const {
        std::vector<ToviSim::PostedEvent> out;
        for (const auto& e : sim->agentEvents())
            if (e.event.isKeyboard()) out.push_back(e);
        return out;
    }
    // The id a look gave the element whose label is `label`.
    [[nodiscard]] static std::int64_t idOf(const ToviCore::Observation& look, const std::string& label) {
        for (const auto& e : look.elements)
            if (e.label == label) return e.id;
        return 0;
    }
    // `f` running on a thread of its own.
    template <class T>
    struct Running {
        std::future<T> result;
        std::thread::id thread;
    };
    template <class F>
    static auto start(F f) {
        auto started = std::make_shared<std::promise<std::thread::id>>();
        auto worker = started->get_future();
        auto result = ToviTesting::runAsync([f = std::move(f), started]() mutable {
            started->set_value(std::this_thread::get_id());
            return f();
        });
        return Running<decltype(f())>{.result = std::move(result), .thread = worker.get()};
    }
    // Runs `f` on another thread and moves the clock on in small steps while
    // that thread waits on the clock (a hung app, a wait), until it returns.
    // Other threads waiting on the clock (the world's timer, the scheduler)
    // neither move it nor hold it back.
    template <class F>
    auto onVirtualTime(F f, double step = 0.05) {
        auto [future, thread] = start(std::move(f));
        const auto until = std::chrono::steady_clock::now() + ToviTesting::kGuard;
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < until) {
            if (clock.isWaiting(thread))
                clock.advance(step);
            else
                std::this_thread::yield();
        }
        return future.get();
    }
};

}  // namespace ToviAct::Testing
