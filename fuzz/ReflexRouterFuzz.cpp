// libFuzzer target: any bytes as a spoken or typed line, through the reflex
// router (every context), its wake-word and stop readers, and the request
// readers that take the person's words.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ToviAgent/Requests/ClickGrammar.h"
#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviAgent/Requests/RequestShape.h"
#include "ToviAgent/Requests/SoundAlike.h"
#include "ToviAgent/Requests/WindowNotes.h"
#include "ToviAgent/Requests/WindowSwitch.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace {

// Sends each input, ill-formed UTF-8 included, as one line through a shared router and then
// through the request readers. The results are dropped, so a run fails only by crashing or by an
// exception that escapes. The router and the name list are built once and kept across inputs,
// while the windows are made afresh for each.
const ToviReflex::IntentRouter& router() {
    static const ToviReflex::IntentRouter r(
        std::make_shared<ToviReflex::StaticAppDirectory>(
            std::vector<std::string>{"Safari", "Google Chrome", "Notes", "Slack", "Finder", "Google Earth"},
            std::vector<std::string>{"Safari", "Slack", "Finder"}),
        std::string(ToviCore::AssistantName::display));
    return r;
}

// Two of the three windows belong to Safari, so that app's name alone does not single one out,
// while Google Chrome's does. The numbers follow the list order from 1.
std::vector<ToviCore::ScreenWindow> windows() {
    std::vector<ToviCore::ScreenWindow> out(3);
    out[0].number = 1, out[0].app = "Safari", out[0].title = "Smith Report", out[0].front = true;
    out[1].number = 2, out[1].app = "Safari", out[1].title = "Budget 2025";
    out[2].number = 3, out[2].app = "Google Chrome", out[2].title = "Docs";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed along, so zero bytes inside the input stay part of the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto& r = router();
    ToviCore::AppInfo safari{"Safari", "com.apple.Safari", 1};
    // Eight masks give every mix of app present or absent and the next two flags: mask 5 is Safari
    // present, first flag off, second on. The last flag stays false here and is set only in the
    // single call after the loop.
    for (int mask = 0; mask < 8; ++mask) {
        ToviReflex::ReflexContext context{mask & 1 ? std::optional(safari) : std::nullopt, (mask & 2) != 0,
                                          (mask & 4) != 0, false};
        (void)r.route(text, context);
    }
    (void)r.route(text, ToviReflex::ReflexContext{std::nullopt, true, false, true});
    (void)r.stripWakeWord(text);
    (void)r.stopSignal(text, true);

    (void)ToviAgent::ClickGrammar::parse(text);
    (void)ToviAgent::RequestShape::saidToSomeone(text);
    (void)ToviAgent::RequestShape::isBackchannel(text);
    (void)ToviAgent::RequestIntent::asksForInformation(text);
    (void)ToviAgent::RequestIntent::namesGoal(text);
    // Two of these names are also titles in windows(), so one input can match here and in the
    // window readers below.
    static const std::vector<ToviAgent::SoundAlike::Name> names{
        {"Smith Report", "button", false}, {"Jon", "row", true}, {"Budget 2025", "w2", true}};
    (void)ToviAgent::SoundAlike::noteLine(ToviAgent::SoundAlike::find(text, names, 4));
    auto ws = windows();
    (void)ToviAgent::WindowNotes::otherWindows(text, ws);
    (void)ToviAgent::WindowNotes::namedWindow(text, ws, {"Budget"}, {"Safari", "Notes"});
    (void)ToviAgent::WindowNotes::appNamed(text, ws, {"Notes", "Safari"});
    (void)ToviAgent::WindowNotes::dropTarget(text, ws);
    (void)ToviAgent::WindowSwitch::plan(text, ws);
    return 0;
}
