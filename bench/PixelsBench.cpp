// Pixels of the simulated desktop: render and capture a 1440 × 900 display
// at scale 2, encode it as JPEG at quality 0.7, and read its text back at the
// fast and accurate levels (time, and the share of drawn words read back).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Vision/TextRecognition.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim::Render;

// Four windows of buttons, fields and labels under the menu bar, the Dock and the pointer.
struct Screen {
    // Describes the one display that the painting, encoding and recognition benchmarks share.
    DisplayLook look;
    // Holds repeats on purpose, since the reading is scored copy by copy: "Window" is here five
    // times, once from the menu bar and once from each window title.
    std::vector<std::string> words;  // every word drawn
};

// Builds the screen on the first call and hands out the same object afterwards, so the callers
// work on identical content. The look and the word list are filled side by side: text added to one
// has to be added to the other, or share_read_back measures the wrong thing.
const Screen& fullScreen() {
    static const Screen screen = [] {
        Screen s;
        DisplayLook& d = s.look;
        d.frame = {0, 0, 1440, 900};
        d.scale = 2;
        d.menuBar = MenuBarLook{"TextEdit", {"File", "Edit", "Format", "View", "Window", "Help"}, {}, "Thursday 09:41"};
        // The clock text goes in as two entries because recognised text is compared word by word,
        // not by whole label.
        s.words = {"TextEdit", "File", "Edit", "Format", "View", "Window", "Help", "Thursday", "09:41"};
        const char* vocabulary[] = {"quarterly", "report",   "invoice",  "payment",  "friday", "review",   "figures",
                                    "attached",  "meeting",  "schedule", "budget",   "travel", "expenses", "summary",
                                    "project",   "deadline", "client",   "contract", "draft",  "final"};
        // The windows step right by 340 and down by 40. At a width of 330 they leave a gap of 10
        // and never overlap, and the last one spans x 1060 to 1390 and y 180 to 740, inside the
        // 1440 × 900 frame.
        for (int wi = 0; wi < 4; ++wi) {
            WindowLook w;
            w.title = "Window " + std::to_string(wi + 1);
            s.words.insert(s.words.end(), {"Window", std::to_string(wi + 1)});
            w.frame = {40.0 + wi * 340, 60.0 + wi * 40, 330, 560};
            // Just the last window is key.
            w.key = wi == 3;
            for (int r = 0; r < 14; ++r) {
                ElementLook e;
                // Roles repeat every four rows, so 14 rows give four buttons, four text fields and
                // six static texts.
                e.role = r % 4 == 0 ? "AXButton" : (r % 4 == 1 ? "AXTextField" : "AXStaticText");
                // Both indexes wrap at 20, the length of the vocabulary, and must follow it if
                // words are added or removed. Window 1, row 2 takes entries 9 and 14, "schedule
                // project".
                const std::string text =
                    std::string(vocabulary[(wi * 7 + r) % 20]) + " " + vocabulary[(wi * 3 + r * 5 + 1) % 20];
                (e.role == ToviPlatform::AXRoles::button ? e.title : e.value) = text;
                // The last row, 13, starts 40 + 13 × 36 = 508 below the window's top and ends at
                // 534, within the height of 560.
                e.frame = {w.frame.x + 15, w.frame.y + 40 + r * 36, 300, 26};
                w.elements.push_back(e);
                // Splitting the very string that was put in the element keeps the list in step
                // with the look.
                for (const std::string& word : Text::components(text, " ")) s.words.push_back(word);
            }
            d.windows.push_back(w);
        }
        // These names are not added to the word list, so reading them neither raises nor lowers
        // the share.
        d.dock = {{"Finder", true}, {"Safari", true}, {"Mail", false}, {"TextEdit", true}};
        // The point lies in the second window's right margin: its rows end at x = 380 + 15 + 300 =
        // 695.
        d.pointer = DrawPoint{700, 450};
        return s;
    }();
    return screen;
}

// The capture facility over the library's several-app desktop scene: the
// scene's state read into looks, painted, and handed over as a frame.
void BM_RenderAndCapture1440x900At2(benchmark::State& state) {
    const ToviSim::Scene scene = ToviSim::Library::named("desktop");
    auto clock = std::make_shared<SystemTimebase>();
    // The lambda holds the scene by reference, so the scene must be declared before the capture
    // and outlive it.
    PaintedScreenCapture capture({.displays = [&scene] { return looksOf(scene); }}, clock);
    for (auto _ : state) {
        CapturedFrame frame = capture.captureDisplay(1);
        benchmark::DoNotOptimize(frame.picture.data());
    }
}

// Times painting alone, without reading a scene or going through the capture facility.
void BM_PaintBusyScreen1440x900At2(benchmark::State& state) {
    for (auto _ : state) {
        Picture frame = paint(fullScreen().look);
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_JpegEncodeFullScreenAt07(benchmark::State& state) {
    // Painted once before the loop, so the timing covers encoding and not painting.
    const Picture frame = paint(fullScreen().look);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto jpeg = Jpeg::encode(frame, 0.7);
        // A failed encode shows up as 0 in jpeg_bytes instead of ending the run.
        bytes = jpeg ? jpeg->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

// Shared by both recognition levels. The score is worked out inside the timed loop, so an
// iteration's time includes the matching, and the counter keeps the last iteration's share.
void recognise(benchmark::State& state, Vision::RecognitionLevel level) {
    const Picture frame = paint(fullScreen().look);
    (void)Vision::recognizeText(frame, {.level = level});  // starts the engine outside the timing
    double share = 0;
    for (auto _ : state) {
        const auto lines = Vision::recognizeText(frame, {.level = level});
        // A multiset keeps repeated words apart: if "Window" is drawn five times and read three
        // times, it counts three.
        std::multiset<std::string> read;
        for (const auto& line : lines) {
            // Only the first candidate of a line is scored, and front() needs the list to have
            // one.
            const auto& best = line.candidates.front();
            // start and end are offsets into the candidate's string, with end exclusive.
            for (const auto& w : best.words) read.insert(best.string.substr(w.start, w.end - w.start));
        }
        std::size_t found = 0;
        for (const std::string& word : fullScreen().words) {
            // The match is exact, including case and punctuation.
            if (auto at = read.find(word); at != read.end()) {
                ++found;
                // Erasing by iterator removes one copy; erasing by value would drop all equal
                // words and undercount repeats.
                read.erase(at);
            }
        }
        // The list has 9 menu bar words and 30 per window, 129 in all, so the divisor is never
        // zero.
        share = static_cast<double>(found) / static_cast<double>(fullScreen().words.size());
    }
    state.counters["words_drawn"] = static_cast<double>(fullScreen().words.size());
    state.counters["share_read_back"] = share;
}

// A screen's picture scaled to a look's size (longest side 1280): this
// machine's 1440 × 900 display at scale 1, and the practice desktop's at 2.
void BM_ScaleScreenToTheLook(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Picture screen(width, height);
    // A fixed seed gives the same noise on every run, and unsigned overflow wraps by definition.
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short cycles.
        screen.data()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    for (auto _ : state) {
        // Both registered sizes have the 16:10 shape of 1280 × 800, so the picture shrinks by 8/9
        // or 4/9 without distortion.
        auto look = screen.scaled(1280, 800);
        benchmark::DoNotOptimize(look->data());
    }
}

void BM_RecogniseFullScreenFast(benchmark::State& state) { recognise(state, Vision::RecognitionLevel::fast); }
void BM_RecogniseFullScreenAccurate(benchmark::State& state) { recognise(state, Vision::RecognitionLevel::accurate); }

BENCHMARK(BM_RenderAndCapture1440x900At2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBusyScreen1440x900At2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeFullScreenAt07)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleScreenToTheLook)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond);
// Three iterations are fixed here instead of being chosen by the library from the elapsed time.
BENCHMARK(BM_RecogniseFullScreenFast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecogniseFullScreenAccurate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
