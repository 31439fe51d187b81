// A look's tree read of a real app over AT-SPI, on an X stage of the
// benchmark's own (Xvfb, openbox, a session bus and its accessibility bus):
// the fixture app's window of 300 elements (Qt Widgets) and Mousepad's (GTK
// 3), read as the perceiver reads the front app (ToviSense::readTree, the
// read ScreenPerceiver::readTreeNow makes), with a plain walk of the same
// tree beside it in the same run: role, name, extents and state of each
// node, one call each, as the common AT-SPI clients walk. The benchmark
// checks its own bounds: the look at most 25 ms (median) and at least 4
// times faster than the plain walk; a measured run (TOVI_BENCH_BOUNDS=check)
// fails past them, other runs report them (within_bounds, the label).
// Without the stage's programs, or Mousepad, it says so and skips.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/AtspiReads.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/MousepadApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/WindowList.h"
#include "bench/Bounds.h"
#include "bench/Medians.h"

namespace {

using namespace ToviPlatform;
using Linux::XStage;
using Clock = std::chrono::steady_clock;

constexpr double boundMS = 25;
constexpr double fasterThanPlain = 4;
constexpr int plainWalks = 7;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A skip, told as bench-smoke tells skips apart from failures.
void skip(benchmark::State& state, const std::string& why) { state.SkipWithError(("skipped: " + why).c_str()); }

// The plain walk: from the app's root, each node's role, name, extents and
// state, one call each and one after another, and its children.
class PlainWalk {
public:
    explicit PlainWalk(const std::string& address) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~PlainWalk() {
        if (connection_) g_object_unref(connection_);
    }
    PlainWalk(const PlainWalk&) = delete;
    PlainWalk& operator=(const PlainWalk&) = delete;

    // The nodes of the app's first window, walked whole; 0 when it cannot.
    std::size_t walk(const std::string& bus) {
        if (!connection_) return 0;
        std::vector<std::string> open = children(bus, "/org/a11y/atspi/accessible/root");
        if (open.empty()) return 0;
        open.resize(1);
        std::size_t nodes = 0;
        while (!open.empty()) {
            const std::string path = std::move(open.back());
            open.pop_back();
            ++nodes;
            call(bus, path, "org.a11y.atspi.Accessible", "GetRole", nullptr);
            call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"));
            call(bus, path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u));
            call(bus, path, "org.a11y.atspi.Accessible", "GetState", nullptr);
            for (auto& child : children(bus, path)) open.push_back(std::move(child));
        }
        return nodes;
    }

private:
    GVariant* call(const std::string& bus, const std::string& path, const char* interface, const char* method,
                   GVariant* arguments, bool keep = false) {
        GVariant* reply =
            g_dbus_connection_call_sync(connection_, bus.c_str(), path.c_str(), interface, method, arguments, nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
        if (reply && !keep) {
            g_variant_unref(reply);
            return nullptr;
        }
        return reply;
    }
    std::vector<std::string> children(const std::string& bus, const std::string& path) {
        GVariant* reply = call(bus, path, "org.a11y.atspi.Accessible", "GetChildren", nullptr, true);
        if (reply && !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(so))"))) {
            g_variant_unref(reply);
            return {};
        }
        return Linux::childPathsIn(reply, bus);
    }

    GDBusConnection* connection_ = nullptr;
};

// The stage with this host's accessibility and window list installed.
struct Stage {
    XStage stage;
    std::unique_ptr<ScopedDesktop> scoped;

    Stage() {
        stage.adoptEnvironment();
        const Facility lent[] = {Facility::accessibility, Facility::windows};
        auto empty = std::make_shared<Desktop>();
        scoped = std::make_unique<ScopedDesktop>(Linux::withHost(empty, lent, {.display = stage.display()}));
    }
};

ToviSense::TreeReader::ReadArgs lookAt(std::int32_t pid, const std::string& name) {
    ToviSense::TreeReader::ReadArgs args;
    args.app = ToviCore::AppInfo{name, std::nullopt, pid};
    args.options = ToviCore::ObserveOptions::full();
    args.screen = ToviCore::Rect{0, 0, 1440, 900};
    args.clock = &ToviCore::systemTime().clock;
    args.startedAt = args.clock->now();
    args.budgetMS = args.options.axBudgetMS;
    args.rows = ToviSense::WindowList::read();
    return args;
}

// The app's unique name on the accessibility bus.
std::optional<std::string> busNameOf(std::int32_t pid) {
    auto& ax = desktop().accessibility();
    auto windows = ax.copyAttributeValue(ax.applicationElement(pid), AXAttr::windows);
    if (!windows.ok() || !windows.value || windows.value->as<AttributeValue::Array>()->empty()) return std::nullopt;
    const auto* first = windows.value->as<AttributeValue::Array>()->front().as<Element>();
    auto object = first ? Linux::atspiObjectOf(*first) : std::nullopt;
    if (!object) return std::nullopt;
    return object->bus;
}

// Looks at the app until `state` ends, the plain walk beside them, and the bounds checked.
void looksAndWalks(benchmark::State& state, const Stage& stage, std::int32_t pid, const std::string& name,
                   std::size_t fewestItems) {
    // The app is read once it shows its window whole.
    const auto until = Clock::now() + std::chrono::seconds(60);
    ToviSense::LiveSnapshot first;
    while (Clock::now() < until) {
        first = ToviSense::readTree(lookAt(pid, name));
        if (first.items.size() >= fewestItems && !first.cutShort()) break;
    }
    const auto bus = busNameOf(pid);
    if (first.items.size() < fewestItems || !bus) {
        state.SkipWithError(
            ("the look listed " + std::to_string(first.items.size()) + " elements, not " + std::to_string(fewestItems))
                .c_str());
        return;
    }
    PlainWalk plain(stage.stage.accessibilityBus());
    std::vector<double> looks, walks;
    std::size_t nodes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto snap = ToviSense::readTree(lookAt(pid, name));
        looks.push_back(msSince(start));
        if (snap.items.size() < fewestItems || snap.cutShort()) {
            state.SkipWithError("a look came back short");
            return;
        }
        benchmark::DoNotOptimize(snap);
        if (walks.size() < plainWalks) {
            const auto began = Clock::now();
            nodes = plain.walk(*bus);
            walks.push_back(msSince(began));
        }
    }
    const double look = Bench::median(looks), walk = Bench::median(walks);
    state.counters["look_ms_median"] = look;
    state.counters["plain_walk_ms_median"] = walk;
    state.counters["plain_walk_nodes"] = static_cast<double>(nodes);
    state.counters["listed"] = static_cast<double>(first.items.size());
    state.counters["within_bounds"] = look <= boundMS && walk >= fasterThanPlain * look ? 1 : 0;
    if (nodes == 0) {
        state.SkipWithError("the plain walk found no window");
        return;
    }
    std::string past;
    if (look > boundMS)
        past = "a look took " + std::to_string(look) + " ms (median), past " + std::to_string(boundMS) +
               " ms (the plain walk: " + std::to_string(walk) + " ms)";
    else if (walk < fasterThanPlain * look)
        past = "a look took " + std::to_string(look) + " ms (median), less than " + std::to_string(fasterThanPlain) +
               " times faster than the plain walk's " + std::to_string(walk) + " ms";
    if (past.empty()) return;
    if (Bench::boundsChecked())
        state.SkipWithError(past.c_str());
    else
        state.SetLabel("past its bounds: " + past);
}

void lookAtTheFixtureApp(benchmark::State& state) {
    if (auto missing = XStage::missingPiece()) return skip(state, *missing);
    Stage stage;
    Linux::FixtureApp app(stage.stage, "bench");
    // The look lists as many as its cap (220) of the window's 300 elements, reading them all.
    looksAndWalks(state, stage, app.pid(), "Bench", 220);
}

void lookAtMousepad(benchmark::State& state) {
    if (auto missing = XStage::missingPiece()) return skip(state, *missing);
    if (auto missing = Linux::MousepadApp::missing()) return skip(state, *missing);
    Stage stage;
    Linux::MousepadApp mousepad(stage.stage);
    // Its window lists the info bar and the text area (the toolbar is hidden,
    // the menu bar a look leaves out), and the look reads it whole.
    looksAndWalks(state, stage, mousepad.pid(), "Mousepad", 2);
}

BENCHMARK(lookAtTheFixtureApp)->Name("BM_AtspiLookFixture300")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(lookAtMousepad)->Name("BM_AtspiLookMousepad")->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
