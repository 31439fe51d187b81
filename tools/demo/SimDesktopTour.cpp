// The demo's visit to the simulated desktop: the Messages scene of the scene
// library, read and driven only through the desktop facilities, as the agent
// would on a Mac.
#include "tools/demo/SimDesktopTour.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Events.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"

namespace ToviDemo {
namespace {

namespace AX = ToviAX::AX;
using ToviPlatform::Element;
using ToviPlatform::AXAttr::children;

// 'AXButton "Call" (FaceTime Audio)', with the value when there is one.
std::string line(const Element& element) {
    // An element without a role still gets a line, starting with "?".
    std::string out = AX::role(element).value_or("?");
    const auto title = AX::string(element, ToviPlatform::AXAttr::title);
    const auto description = AX::string(element, ToviPlatform::AXAttr::description);
    if (title && !title->empty()) out += " \"" + *title + "\"";
    // A description equal to the title is left out, so title "Send" with description "Send" prints
    // as AXButton "Send" and not twice. With no title, a description that has text is printed.
    if (description && !description->empty() && description != title) out += " (" + *description + ")";
    if (auto value = AX::string(element, ToviPlatform::AXAttr::value); value && !value->empty())
        out += " value \"" + *value + "\"";
    return out;
}

// A title, description or value to show.
bool labelled(const Element& element) {
    // These are the same three attributes that line() prints, and empty text counts as none here
    // too, so an element that passes gets a line with more than its role.
    for (auto name : {ToviPlatform::AXAttr::title, ToviPlatform::AXAttr::description, ToviPlatform::AXAttr::value})
        if (auto text = AX::string(element, name); text && !text->empty()) return true;
    return false;
}

// Every element under `root`, depth first.
std::vector<Element> walk(const Element& root) {
    std::vector<Element> out;
    // The lambda calls itself, which needs the named std::function captured by reference. A child
    // is added before its own children, so a parent precedes what it contains; root itself is not
    // in the list.
    std::function<void(const Element&)> visit = [&](const Element& element) {
        for (const Element& child : AX::elements(element, children)) {
            out.push_back(child);
            visit(child);
        }
    };
    visit(root);
    return out;
}

std::optional<Element> titled(const std::vector<Element>& elements, const std::string& title) {
    // The match is exact and the first in walk order wins. An element with no title compares
    // unequal to any string, even an empty one.
    for (const Element& element : elements)
        if (AX::string(element, ToviPlatform::AXAttr::title) == title) return element;
    return std::nullopt;
}

void showWindows(const Element& app) {
    // The windows are read from the app at each call, not kept, which is how the same call before
    // and after the click can show a difference.
    for (const Element& window : AX::elements(app, ToviPlatform::AXAttr::windows))
        std::printf("    window \"%s\"\n", AX::string(window, ToviPlatform::AXAttr::title).value_or("").c_str());
}

void postClick(ToviPlatform::Point at) {
    auto& events = ToviPlatform::desktop().events();
    // A click is a press followed by a release at the same point, in that order. The click state
    // of 1 marks both as a single click.
    for (auto type : {ToviPlatform::EventType::leftMouseDown, ToviPlatform::EventType::leftMouseUp}) {
        auto event = ToviPlatform::makeMouseEvent(nullptr, type, at, ToviPlatform::MouseButton::left);
        event.setIntegerField(ToviPlatform::EventField::mouseEventClickState, 1);
        events.post(ToviPlatform::EventTapLocation::hid, event);
    }
}

void postText(std::string_view text) {
    auto& events = ToviPlatform::desktop().events();
    // The key code is 0 in both events; the text travels as the Unicode string set on them. That
    // way text with accents or emoji needs no key of its own. The press is posted before the
    // release.
    auto down = ToviPlatform::makeKeyboardEvent(nullptr, 0, true);
    ToviPlatform::setUnicodeString(down, text);
    auto up = ToviPlatform::makeKeyboardEvent(nullptr, 0, false);
    ToviPlatform::setUnicodeString(up, text);
    events.post(ToviPlatform::EventTapLocation::hid, down);
    events.post(ToviPlatform::EventTapLocation::hid, up);
}

}  // namespace

void tourSimDesktop() {
    std::printf("\n== A simulated desktop\n\n");
    std::printf(
        "The simulated desktop is a Mac desktop inside this program: apps, windows and\n"
        "elements built from a scene, served through the same accessibility and input\n"
        "event facilities the agent uses on a Mac. Here is the scene library's\n"
        "\"messages\" scene: Messages in front, with a conversation with Ana Lima.\n\n");
    // The order of these three objects matters, as they are destroyed in reverse: scoped stops
    // using the simulated desktop before sim goes, and the clock outlives the machine built on it.
    // The helpers above reach the desktop through ToviPlatform::desktop(), so scoped has to exist
    // before they are called.
    ToviCore::ManualClock clock;
    ToviSim::SimMachine sim(clock, ToviSim::Library::named("messages"));
    ToviPlatform::ScopedDesktop scoped(sim.desktop());

    const auto front = AX::frontmostApp(false);
    // Each thing the visit depends on (front app, window, Call button) is checked in turn, and a
    // missing one ends the visit with a sentence instead of reading an empty optional.
    if (!front) {
        std::printf("No app is in front of the simulated desktop.\n");
        return;
    }
    const auto info = AX::appInfo(*front);
    // The app element is made from the process id once and reused below for its windows and its
    // focused field.
    const Element app = AX::application(info.pid, AX::defaultTimeout);
    const auto window = AX::element(app, ToviPlatform::AXAttr::focusedWindow);
    if (!window) {
        std::printf("%s shows no window.\n", info.name.c_str());
        return;
    }
    std::printf(
        "In front: %s. Its window \"%s\" holds these elements, read through the\n"
        "accessibility facility (role, \"title\", (description) and value; the lists, rows\n"
        "and cells around them carry no text and are left out here):\n",
        info.name.c_str(), AX::string(*window, ToviPlatform::AXAttr::title).value_or("").c_str());
    // Walked once, before the click: the list serves both the printout and the search for the
    // button, so it does not show what the click changes.
    const auto elements = walk(*window);
    for (const Element& element : elements)
        if (labelled(element)) std::printf("    %s\n", line(element).c_str());

    const auto call = titled(elements, "Call");
    // No button and a button without a frame both end up as an empty callFrame, so one check
    // covers the two.
    const auto callFrame = call ? AX::frame(*call) : std::nullopt;
    if (!callFrame) {
        std::printf("\nThe Call button is not there, so nothing is clicked.\n");
        return;
    }
    std::printf("\nWindows of %s before the click:\n", info.name.c_str());
    showWindows(app);
    const ToviPlatform::Point centre = callFrame->center();
    // The point is rounded only in the printed sentence; the click uses the exact centre.
    std::printf("A click is posted as mouse events at the middle of the Call button (%.0f, %.0f).\n", centre.x,
                centre.y);
    postClick(centre);
    std::printf("Windows after the click (the call window has opened):\n");
    // The same app element is asked again, so a window opened by the click is listed now.
    showWindows(app);

    const std::string text = "Ça marche, à vendredi ! 🥗";
    std::printf("\nThen \"%s\" is typed as one Unicode keyboard event into the message field.\n", text.c_str());
    postText(text);
    // The focus is read after the text is posted, so the line printed shows the field's value with
    // the typed text if that field took it.
    const auto focused = AX::element(app, ToviPlatform::AXAttr::focusedUIElement);
    if (focused)
        std::printf("The focused field now reads: %s\n", line(*focused).c_str());
    else
        std::printf("No field has the focus.\n");

    std::printf(
        "\nNow the agent takes one look at the screen, as it does before every step: the\n"
        "front app's element tree, the screenshot, the windows, the other apps and the\n"
        "Dock. This is the screen text the model would read with the screenshot:\n\n");
    // The simulation's own clock serves as both clock and sleeper, so the perceiver tells time and
    // waits on the same clock as the desktop it looks at.
    ToviSense::ScreenPerceiver perceiver({.clock = &clock, .sleeper = &clock});
    auto options = ToviCore::ObserveOptions::full();
    // Set after full(), so the other options keep the values that full() gives.
    options.maxEdge = 1568;
    const auto look = perceiver.observe(options);
    std::printf("%s\n", ToviAgent::ObservationRenderer::full(look).c_str());
    // A look may come without a screenshot; the screen text above is printed either way.
    if (look.screenshot)
        std::printf("\n(The screenshot is a %lld x %lld JPEG of %zu bytes.)\n",
                    static_cast<long long>(look.screenshot->width), static_cast<long long>(look.screenshot->height),
                    look.screenshot->jpeg.size());
}

}  // namespace ToviDemo
