// The main window in Qt Quick, offscreen with the software renderer: from
// nothing to its first frame (goal: at most 800 ms), and from one step
// written into the running task to the frame that shows it (goal: one frame,
// 16 ms), and a finished reply of 2,000 characters read into its reading
// card's text and laid out at the conversation's width, and read into the
// floating card's lines and laid out line by line in their fonts at the
// card's width (goal: 2 ms each). And the window standing idle, ready (0)
// or hidden while the agent thinks (1): the frames it draws and its share
// of a core (goal: no frame, under 1 % of a core with the whole app).
// Release build; QT_QPA_PLATFORM may name another platform.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "ToviUI/Text/CardText.h"
#include "ToviUI/Views/MainView.h"
#include "ToviUI/Views/QtScheduler.h"
#include "bench/ProcessTime.h"

namespace {

using namespace ToviUI;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "MainWindowBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("QT_QUICK_BACKEND", "software", 0);
        ::setenv("QT_QUICK_CONTROLS_STYLE", "Basic", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Runs the loop until the window shows a new frame, at most five seconds.
bool nextFrame(QQuickWindow& window) {
    QEventLoop loop;
    bool swapped = false;
    auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(done);
    return swapped;
}

// Runs the loop for that long.
void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Window {
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    AppModel model{scheduler};
    ToviRouter router;
    std::unique_ptr<MainView> view;

    Window() {
        model.signInRequired.set(false);
        model.onboardingDone.set(true);
    }
    // The window loaded and past its first frame; none, the benchmark told,
    // when it showed none.
    QQuickWindow* show(benchmark::State& state) {
        view = std::make_unique<MainView>(model, router, scheduler);
        auto* shown = view->load();
        if (shown && nextFrame(*shown)) return shown;
        state.SkipWithError("the main window showed no frame");
        return nullptr;
    }
};

void BM_MainWindowFirstFrame(benchmark::State& state) {
    ensureApplication();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Window window;
        if (!window.show(state)) return;
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MainWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StepRowFrame(benchmark::State& state) {
    ensureApplication();
    Window window;
    auto* shown = window.show(state);
    if (!shown) return;
    window.model.isRunning.set(true);
    window.model.tasks.set({UITask{.id = "T1", .text = "Put the figures into the report"}});
    (void)nextFrame(*shown);
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.model.tasks.modify([&](std::vector<UITask>& tasks) {
            tasks.back().steps.push_back({.id = "S" + std::to_string(++step), .title = "Click “Insert”", .ok = true});
        });
        if (!nextFrame(*shown)) {
            state.SkipWithError("no frame after the step");
            return;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StepRowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_IdleMainWindow(benchmark::State& state) {
    ensureApplication();
    Window window;
    auto* shown = window.show(state);
    if (!shown) return;
    if (state.range(0) == 1) {
        window.model.phase.set(UIPhase::thinking);
        shown->hide();
    }
    // What the change set going ends first.
    runFor(500);
    int frames = 0;
    auto counted = QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [&] { ++frames; });
    double busy = 0, idle = 0;
    for (auto _ : state) {
        const double cpu = Bench::processSeconds();
        runFor(2000);
        busy += Bench::processSeconds() - cpu;
        idle += 2;
    }
    QObject::disconnect(counted);
    state.counters["percentOfACore"] = 100 * busy / idle;
    state.counters["framesPerSecond"] = frames / idle;
}
BENCHMARK(BM_IdleMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A reply of exactly 2,000 bytes: `piece` again and again.
std::string replyOf(const std::string& piece) {
    std::string reply;
    while (reply.size() < 2000) reply += piece;
    reply.resize(2000);
    return reply;
}

// Lays one line out at `width`; its height.
double layoutHeight(const std::string& text, const QFont& font, double width) {
    QTextLayout layout(QString::fromStdString(text), font);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    return y;
}

void BM_CardReplyLayout(benchmark::State& state) {
    ensureApplication();
    const std::string piece =
        "## Your week\n- **Monday**: the budget review with `Ana`\n- Tuesday: the new store opens\n"
        "The figures are in the report; nothing else needs you before Friday.\n\n";
    const std::string reply = replyOf(piece);
    const QFont font("DejaVu Sans", 14);
    for (auto _ : state) {
        benchmark::DoNotOptimize(layoutHeight(CardLine::plain(CardLine::parse(reply)), font, 680));
    }
}
BENCHMARK(BM_CardReplyLayout)->Unit(benchmark::kMillisecond);

void BM_FloatingCardLinesLayout(benchmark::State& state) {
    ensureApplication();
    const std::string piece =
        "## Your week\n- **Monday**: the budget review with `Ana`\n- Tuesday: the new store opens\n"
        "```\nreport-week-2.pdf\n```\nThe figures are in the report; nothing else needs you before Friday.\n\n";
    const std::string reply = replyOf(piece);
    QFont title("DejaVu Sans");
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    QFont text("DejaVu Sans");
    text.setPixelSize(14);
    QFont code("DejaVu Sans Mono");
    code.setPixelSize(12);
    // The card's body: 420 points less its padding and the scroll bar's room.
    constexpr double width = 420 - 28 - 4;
    for (auto _ : state) {
        double y = 0;
        for (const CardLine& line : CardLine::parse(reply)) {
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, CardLine::Title>) {
                        y += layoutHeight(value.text, title, width) + 2;
                    } else if constexpr (std::is_same_v<T, CardLine::Item>) {
                        y += layoutHeight(value.text, text, width - 22);
                    } else if constexpr (std::is_same_v<T, CardLine::Text>) {
                        y += layoutHeight(value.text, text, width);
                    } else if constexpr (std::is_same_v<T, CardLine::Code>) {
                        y += layoutHeight(value.text, code, width - 12) + 8;
                    } else {
                        y += 5;
                    }
                },
                line.value);
            y += 3;
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_FloatingCardLinesLayout)->Unit(benchmark::kMillisecond);

}  // namespace
