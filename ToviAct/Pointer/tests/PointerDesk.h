#pragma once
// The scene the pointer verbs' tests act on: Notes in front with one
// window of controls (buttons, toggles, a text field, an outline, a web
// area, a scroll area), Mail behind it; and small readers of the event
// record.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/tests/ActDesk.h"

namespace ToviAct::Testing {

inline ToviSim::Scene pointerScene() {
    using ToviSim::NodeSpec;
    using ToviSim::WindowSpec;
    namespace P = ToviPlatform;
    auto scene = ToviSim::Scene::standard();
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& main = notes.addWindow(WindowSpec::make("Main", P::makeRect(100, 100, 800, 600), "main"));
    main.number = 700;
    main.add(NodeSpec::textField("status").withFrame(P::makeRect(600, 140, 200, 24)));
    main.add(NodeSpec::button("Send")
                 .withKey("send")
                 .withFrame(P::makeRect(120, 140, 80, 30))
                 .on("press", ToviSim::Effect::setValue("status", P::AttributeValue("sent"))));
    auto go = NodeSpec::button("Go").withKey("go").withFrame(P::makeRect(220, 140, 80, 30));
    go.add(NodeSpec::staticText("go label").withKey("golabel").withFrame(P::makeRect(230, 145, 60, 20)));
    main.add(go);
    main.add(NodeSpec::button("Delete").withKey("delete").withFrame(P::makeRect(320, 140, 80, 30)).disabled());
    main.add(NodeSpec::checkBox("Wrap").withKey("wrap").withFrame(P::makeRect(420, 140, 80, 30)));
    auto stuck = NodeSpec::make("AXCheckBox", "Stuck").withKey("stuck").withFrame(P::makeRect(120, 180, 80, 20));
    stuck.value = P::AttributeValue(std::int64_t{0});
    main.add(stuck);
    auto radios = NodeSpec::radioGroup("Side");
    radios.add(NodeSpec::radioButton("Left", true).withKey("left").withFrame(P::makeRect(220, 180, 60, 20)));
    radios.add(
        NodeSpec::radioButton("").withSubrole("AXTabButton").withKey("tab").withFrame(P::makeRect(300, 180, 60, 20)));
    main.add(radios);
    main.add(NodeSpec::textField("field").withFrame(P::makeRect(120, 220, 200, 24)));
    auto outline = NodeSpec::outline("outline").withFrame(P::makeRect(120, 260, 300, 200));
    auto inbox =
        NodeSpec::row("Inbox", 0).withTitle("Inbox").withKey("inbox").withFrame(P::makeRect(120, 260, 300, 20));
    inbox.disclosing = false;
    outline.add(inbox);
    outline.add(NodeSpec::row("Work", 1).withKey("work").withFrame(P::makeRect(120, 280, 300, 20)));
    outline.add(NodeSpec::row("Home", 1).withKey("home").withFrame(P::makeRect(120, 300, 300, 20)));
    auto sent = NodeSpec::row("Sent", 0).withKey("sentrow").withFrame(P::makeRect(120, 320, 300, 20));
    sent.disclosing = true;
    outline.add(sent);
    outline.add(NodeSpec::row("Old", 1).withKey("old").withFrame(P::makeRect(120, 340, 300, 20)));
    main.add(outline);
    auto web = NodeSpec::webArea("web", "https://example.com", "Page").withFrame(P::makeRect(500, 260, 300, 200));
    web.add(NodeSpec::staticText("page text").withKey("pagetext").withFrame(P::makeRect(510, 270, 100, 20)));
    main.add(web);
    main.add(NodeSpec::make("AXImage", "Photo")
                 .withKey("photo")
                 .withFrame(P::makeRect(700, 500, 60, 60))
                 .withMenu({NodeSpec::menuItem("Copy")})
                 .on("doubleClick", ToviSim::Effect::setValue("status", P::AttributeValue("opened"))));
    // A button the app lists where a label drawn over it is what a click hits.
    main.add(NodeSpec::button("Under").withKey("under").withFrame(P::makeRect(600, 500, 60, 20)));
    main.add(NodeSpec::staticText("over").withKey("over").withFrame(P::makeRect(590, 495, 100, 40)));
    // Checkboxes no press changes, each listed where the app draws another
    // checkbox over it: one with a title, one without.
    const auto stuckBox = [](std::string title) {
        auto box = NodeSpec::make("AXCheckBox", std::move(title));
        box.value = P::AttributeValue(std::int64_t{0});
        return box;
    };
    main.add(stuckBox("Hidden").withKey("hidden").withFrame(P::makeRect(120, 620, 80, 20)));
    main.add(stuckBox("Cover").withKey("cover").withFrame(P::makeRect(110, 615, 120, 30)));
    main.add(stuckBox("Behind").withKey("behind").withFrame(P::makeRect(300, 620, 80, 20)));
    main.add(stuckBox("").withKey("blank").withFrame(P::makeRect(290, 615, 120, 30)));

    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    auto& inboxWindow = mail.addWindow(WindowSpec::make("Inbox", P::makeRect(1000, 100, 300, 300), "mailwindow"));
    inboxWindow.number = 710;
    inboxWindow.add(NodeSpec::button("Reply").withKey("reply").withFrame(P::makeRect(1020, 140, 80, 30)));
    scene.addDock({"Finder", "Notes", "Mail"});
    return scene;
}

// The screenshot pixel of a global point in the look, as a target.
inline ToviCore::Target pixelOf(const ToviCore::Observation& look, double x, double y) {
    const auto& map = look.map;
    return ToviCore::Target::point((x - map.displayFrame.x) * map.imageWidth / map.displayFrame.w,
                                   (y - map.displayFrame.y) * map.imageHeight / map.displayFrame.h);
}

// A target as element resolution gives it for the keyed element of `app`.
inline MacActuator::Resolved resolvedAt(const ActDesk& desk, const std::string& key, const std::string& app = "notes") {
    MacActuator::Resolved r;
    r.element = desk.sim->axElement(key);
    const auto state = desk.sim->element(key);
    if (state && state->frame) {
        const auto& f = *state->frame;
        r.frame = ToviCore::Rect{f.minX(), f.minY(), f.width(), f.height()};
        r.point = ToviCore::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
    }
    r.pid = desk.pid(app);
    if (state) r.role = state->role;
    return r;
}

// The id the look gave the element (0 when it listed it under none).
inline std::int64_t listedID(const ToviCore::Observation& look, const ToviPlatform::Element& element) {
    const auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(look.id);
    if (!snapshot) return 0;
    for (const auto& [id, entry] : snapshot->entries)
        if (entry.element == element) return id;
    return 0;
}

// What an act said when it was interrupted, and how long it went on after.
struct Interrupted {
    std::string said;    // its result's message, or the sentence it threw
    double afterMS = 0;  // virtual time from the interruption to its end
};

// Runs `act` (answering its result's message, or the sentence it threw) on
// a thread of its own, moves the clock on until `held` is true, calls
// `interrupt` from this thread while the act waits, and moves the clock on
// again until the act ends.
template <class F, class Held, class Interrupt>
Interrupted interruptWhileHeld(ActDesk& desk, F act, Held held, Interrupt interrupt, double step = 0.001) {
    auto endedAt = std::make_shared<double>(0);
    auto running = ActDesk::start([&desk, act, endedAt]() mutable -> std::string {
        std::string said;
        try {
            said = act();
        } catch (const ActFailure& failure) {
            said = failure.message;
        }
        *endedAt = desk.clock.now();
        return said;
    });
    const auto ended = [&] {
        return running.result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    };
    const auto moveOn = [&] {
        if (desk.clock.isWaiting(running.thread))
            desk.clock.advance(step);
        else
            std::this_thread::yield();
    };
    while (!held() && !ended()) moveOn();
    while (!ended() && !desk.clock.isWaiting(running.thread)) std::this_thread::yield();
    const double at = desk.clock.now();
    interrupt();
    while (!ended()) moveOn();
    std::string said = running.result.get();
    return Interrupted{.said = std::move(said), .afterMS = (*endedAt - at) * 1000};
}

// As interruptWhileHeld, the interruption cancelling the token once a mouse button is held.
template <class F>
std::string cancelWhileHeld(ActDesk& desk, ToviCore::CancelToken& token, F act, double step = 0.001) {
    return interruptWhileHeld(
               desk, std::move(act), [&] { return !desk.actuator->poster().heldButtons().empty(); },
               [&] { token.cancel("test"); }, step)
        .said;
}

// One mouse event as "kind@x,y/state" ("move@160,155", "down@160,155/1"),
// with ">pid" when it was posted to a process; none for other events.
inline std::optional<std::string> mouseWord(const ToviSim::PostedEvent& posted) {
    namespace P = ToviPlatform;
    const auto& e = posted.event;
    std::string kind;
    switch (e.type) {
        case P::EventType::mouseMoved:
            kind = "move";
            break;
        case P::EventType::leftMouseDown:
        case P::EventType::rightMouseDown:
        case P::EventType::otherMouseDown:
            kind = "down";
            break;
        case P::EventType::leftMouseUp:
        case P::EventType::rightMouseUp:
        case P::EventType::otherMouseUp:
            kind = "up";
            break;
        case P::EventType::leftMouseDragged:
        case P::EventType::rightMouseDragged:
        case P::EventType::otherMouseDragged:
            kind = "drag";
            break;
        default:
            return std::nullopt;
    }
    std::string text = kind + "@" + std::to_string(static_cast<long long>(e.location.x)) + "," +
                       std::to_string(static_cast<long long>(e.location.y));
    if (kind == "down" || kind == "up")
        text += "/" + std::to_string(e.integerField(P::EventField::mouseEventClickState));
    if (posted.pid) text += ">" + std::to_string(*posted.pid);
    return text;
}

// One event of the record with its time on the clock in milliseconds.
struct Timed {
    std::string event;
    double ms = 0;
};

// The agent's mouse events with their times.
inline std::vector<Timed> timedMouseEvents(const ToviSim::SimDesktop& sim) {
    std::vector<Timed> out;
    for (const auto& posted : sim.agentEvents())
        if (auto word = mouseWord(posted)) out.push_back({std::move(*word), posted.time * 1000});
    return out;
}

// The agent's mouse events in order.
inline std::vector<std::string> mouseEvents(const ToviSim::SimDesktop& sim) {
    std::vector<std::string> out;
    for (auto& timed : timedMouseEvents(sim)) out.push_back(std::move(timed.event));
    return out;
}

}  // namespace ToviAct::Testing
