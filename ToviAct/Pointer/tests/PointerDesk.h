#pragma once
// The scene the pointer verbs' tests act on: Notes in front with one
// window of controls (buttons, toggles, a text field, an outline, a web
// area, a scroll area), Mail behind it; and small readers of the event
// record.
#include <string>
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

    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    auto& inboxWindow = mail.addWindow(WindowSpec::make("Inbox", P::makeRect(1000, 100, 300, 300), "mailwindow"));
    inboxWindow.number = 710;
    inboxWindow.add(NodeSpec::button("Reply").withKey("reply").withFrame(P::makeRect(1020, 140, 80, 30)));
    scene.addDock({"Finder", "Notes", "Mail"});
    return scene;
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

// Runs `act` (answering its result's message, or the sentence it threw) on
// a thread of its own, moves the clock on until a mouse button is held,
// cancels the token while the act waits, and answers what it said.
template <class F>
std::string cancelWhileHeld(ActDesk& desk, ToviCore::CancelToken& token, F act, double step = 0.001) {
    auto running = ActDesk::start([&]() -> std::string {
        try {
            return act();
        } catch (const ActFailure& failure) {
            return failure.message;
        }
    });
    while (desk.actuator->poster().heldButtons().empty())
        if (desk.clock.isWaiting(running.thread))
            desk.clock.advance(step);
        else
            std::this_thread::yield();
    while (!desk.clock.isWaiting(running.thread)) std::this_thread::yield();
    token.cancel("test");
    return running.result.get();
}

// The agent's mouse events as "kind@x,y/state" ("move@160,155", "down@160,155/1").
inline std::vector<std::string> mouseEvents(const ToviSim::SimDesktop& sim) {
    namespace P = ToviPlatform;
    std::vector<std::string> out;
    for (const auto& posted : sim.agentEvents()) {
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
                continue;
        }
        std::string text = kind + "@" + std::to_string(static_cast<long long>(e.location.x)) + "," +
                           std::to_string(static_cast<long long>(e.location.y));
        if (kind == "down" || kind == "up")
            text += "/" + std::to_string(e.integerField(P::EventField::mouseEventClickState));
        if (posted.pid) text += ">" + std::to_string(*posted.pid);
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace ToviAct::Testing
