// libFuzzer target: any bytes through the batch reader and back out as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "ToviAgent/ActionLanguage/tests/ActionCodecSanity.h"
#include "ToviTesting/Looks.h"

namespace {

// Built on the first call and then shared, unchanged, by every later input, so a run's outcome
// depends on its bytes alone.
const ToviCore::Observation& fuzzLook() {
    static const ToviCore::Observation o = [] {
        ToviCore::Observation look;
        look.id = 1;
        look.map = ToviCore::ScreenMap{ToviCore::Rect{0, 0, 1280, 800}, 1280, 800};
        // The ids are in no order, and the digits in "Invoice 12" are also the id of the Save
        // button, so a number in the input can fit a label or an id. One field is secure.
        look.elements = {
            ToviTesting::element(
                {.id = 12, .role = "button", .label = "Save", .frame = {100, 200, 80, 20}, .enabled = false}),
            ToviTesting::element(
                {.id = 7, .role = "row", .label = "Inbox", .frame = {400, 220, 24, 20}, .enabled = false}),
            ToviTesting::element({.id = 5,
                                  .role = "textfield",
                                  .label = "Password",
                                  .frame = {300, 390, 200, 30},
                                  .enabled = false,
                                  .secure = true}),
            ToviTesting::element(
                {.id = 40, .role = "cell", .label = "Date", .frame = {500, 280, 24, 40}, .enabled = false}),
            ToviTesting::element(
                {.id = 77, .role = "cell", .label = "Invoice 12", .frame = {300, 500, 100, 20}, .enabled = false})};
        // The one window, in front; its 700 x 600 frame holds all five elements.
        ToviCore::ScreenWindow w;
        w.number = 1;
        w.app = "Finder";
        w.title = "Documents";
        w.frame = ToviCore::Rect{0, 0, 700, 600};
        w.front = true;
        w.windowID = 1;
        look.windows = {w};
        return look;
    }();
    return o;
}

// A null tool is passed on as no tool name, a null look as no look. The sanity check gets the text
// beside the results; any problem it returns is printed and aborts, which libFuzzer records as a
// crash with its input.
void check(const std::string& text, const char* tool, const ToviCore::Observation* look) {
    const auto results =
        ToviAgent::ActionCodec::parseNoted(text, tool ? std::optional<std::string>(tool) : std::nullopt, look);
    if (auto problem = ToviAgent::CodecSanity::problem(text, results, look)) {
        std::fprintf(stderr, "insane reading: %s\n", problem->c_str());
        std::abort();
    }
}

}  // namespace

// The length modulo 8 indexes the eight names, so 10 bytes give 2, "key"; a change to the list has
// to change that divisor too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are read as they are (so the corpus payloads stay whole):
    // once plainly, and once against a look under a tool name that the
    // length picks.
    static const char* const tools[] = {"computer", "click", "key", "drag", "done", "stroke", "hold", "type"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(text, nullptr, nullptr);
    check(text, tools[size % 8], &fuzzLook());
    return 0;
}
