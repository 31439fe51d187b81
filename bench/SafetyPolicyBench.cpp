// The action gate's verdict on the steps it sees most and on the longest
// ones: an ordinary click on a look of 220 elements, and a paste of about
// 200,000 characters into a terminal.
#include <benchmark/benchmark.h>

#include <string>

#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviTesting/Looks.h"

namespace {

// A mail-like window: a sidebar, a list of rows with their cells, a toolbar.
ToviCore::Observation busyLook() {
    // Ids are handed out in order from 1, so an element's id is its index plus one. The window, 20
    // folders and 60 tasks of three elements make 201; the loop at the end fills up to 220.
    // Changing these counts shifts the ids, and with them the element that BM_OrdinaryClick hits.
    ToviCore::Observation o;
    o.id = 1;
    o.app = ToviCore::AppInfo{"Safari", std::string("com.apple.Safari"), 42};
    o.url = "https://www.example.com/projects/board?view=list";
    o.windowTitle = "Project board";
    std::int64_t id = 1;
    o.elements.push_back(ToviTesting::element({.id = id++, .role = "group", .label = "", .frame = {0, 0, 1440, 900}}));
    for (int i = 0; i < 20; ++i)
        o.elements.push_back(ToviTesting::element({.id = id++,
                                                   .role = "link",
                                                   .label = "Folder " + std::to_string(i),
                                                   .frame = {0, 40.0 + i * 30, 200, 28}}));
    // Task i takes ids 22 + 3i for the row, 23 + 3i for its text and 24 + 3i for its button, all
    // at the same height.
    for (int i = 0; i < 60; ++i) {
        const double y = 40.0 + i * 14;
        o.elements.push_back(ToviTesting::element({.id = id++,
                                                   .role = "row",
                                                   .label = "Task " + std::to_string(i) + " due Friday",
                                                   .frame = {210, y, 900, 14}}));
        o.elements.push_back(ToviTesting::element(
            {.id = id++, .role = "statictext", .label = "Task " + std::to_string(i), .frame = {215, y, 300, 14}}));
        o.elements.push_back(ToviTesting::element(
            {.id = id++, .role = "button", .label = "Open task " + std::to_string(i), .frame = {1000, y, 60, 14}}));
    }
    // Nineteen buttons, ids 202 to 220, share one frame. The id is raised after the element is
    // built because the label reads it as well: "Tool 202" has id 202.
    while (o.elements.size() < 220) {
        o.elements.push_back(ToviTesting::element(
            {.id = id, .role = "button", .label = "Tool " + std::to_string(id), .frame = {1200, 10, 30, 20}}));
        ++id;
    }
    return o;
}

// Cycles through the five lines and then cuts to exactly `size` characters, so the last line may
// end midway. The lines are plain ASCII, so the cut can't split a character.
std::string pasted(std::size_t size) {
    static const char* const lines[] = {
        "cd ~/projects/app && make -j8 CFLAGS=\"-O2 -g\" 2>&1 | tee build.log\n",
        "for f in src/*.c; do gcc -c \"$f\" -o \"${f%.c}.o\"; done\n",
        "git log --oneline --since='2 weeks ago' | grep -v 'Merge' | head -50\n",
        "echo \"Deploying to $TARGET at $(date +%H:%M)\" >> ~/logs/deploy.txt\n",
        "  [build] compiling module 17 of 240 (network/http_client.cpp) ...\n",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += lines[i % (sizeof lines / sizeof *lines)];
    text.resize(size);
    return text;
}

void BM_OrdinaryClick(benchmark::State& state) {
    // Policy, look and action are built once before the loop, which leaves the assessment and its
    // verdict as the timed work.
    const ToviReflex::SafetyPolicy policy(ToviReflex::Autonomy::balanced,
                                          std::string(ToviCore::AssistantName::display));
    const ToviCore::Observation o = busyLook();
    // Id 150 is the button "Open task 42", since 24 + 3 × 42 = 150.
    const ToviCore::Action click = ToviCore::Action::Click{ToviCore::Target::element(150)};
    for (auto _ : state) {
        auto verdict = policy.assess(click, &o, "open the task due Friday", o.app);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_OrdinaryClick)->Unit(benchmark::kMicrosecond);

// A terminal whose command line is empty, and a policy whose clipboard holds the text.
struct LongText {
    // Declared before the policy, whose clipboard callback reads it, so the text is built first
    // and destroyed last.
    std::string text = pasted(200000);
    // The callback holds `this`, so the object must stay where it was built: the policy of a copy
    // would still read the text of the original. Each call returns a fresh copy of the 200,000
    // characters, and that copying counts in the time of an assessment that asks for the
    // clipboard.
    ToviReflex::SafetyPolicy policy{ToviReflex::Autonomy::balanced, std::string(ToviCore::AssistantName::display),
                                    [this] { return std::optional<std::string>(text); }};
    ToviCore::Observation terminal;

    LongText() {
        terminal.id = 1;
        terminal.app = ToviCore::AppInfo{"Terminal", std::string("com.apple.Terminal"), 7};
        terminal.elements.push_back(
            ToviTesting::element({.id = 1, .role = "textarea", .label = "shell", .frame = {0, 0, 800, 600}}));
        // The value ends right after the prompt, with no command begun.
        terminal.elements[0].value = "me@mac ~ % ";
        // Must match the id given to the text area above, as this is how the look tells where keys
        // and text go.
        terminal.focusedElementID = 1;
    }
};

void BM_LongPasteIntoTerminal(benchmark::State& state) {
    const LongText t;
    // The action carries just the key press; the long text can reach the policy through the
    // clipboard callback alone.
    const ToviCore::Action paste = ToviCore::Action::Key{"cmd+v", 1};
    for (auto _ : state) {
        auto verdict = t.policy.assess(paste, &t.terminal, "paste the log", t.terminal.app);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_LongPasteIntoTerminal)->Unit(benchmark::kMillisecond);

void BM_LongTextTypedIntoTerminal(benchmark::State& state) {
    const LongText t;
    // Here the action holds its own copy of the text, made before the timed loop, so the clipboard
    // isn't needed to know what is entered.
    const ToviCore::Action typed = ToviCore::Action::Type{t.text, std::nullopt, false, true};
    for (auto _ : state) {
        auto verdict = t.policy.assess(typed, &t.terminal, "type the log", t.terminal.app);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_LongTextTypedIntoTerminal)->Unit(benchmark::kMillisecond);

}  // namespace
