// The strokes canvases keep, and the person's own drags.
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

// The mouse event of one step of a drag with `button`: 0 down, 1 dragged, 2 up.
Event dragEvent(int step, Point at, MouseButton button, std::uint64_t flags) {
    // Rows follow the button and columns the step, so button value 1 with step 2 gives
    // rightMouseUp. The step indexes the table unchecked, so a caller must pass 0, 1 or 2.
    static constexpr std::uint32_t types[3][3] = {
        {EventType::leftMouseDown, EventType::leftMouseDragged, EventType::leftMouseUp},
        {EventType::rightMouseDown, EventType::rightMouseDragged, EventType::rightMouseUp},
        {EventType::otherMouseDown, EventType::otherMouseDragged, EventType::otherMouseUp}};
    // A value above 2 shares the last row: button 4 reads row 2, while makeMouseEvent below is
    // still given the 4.
    const auto b = std::min<std::size_t>(static_cast<std::size_t>(button), 2);
    Event e = makeMouseEvent(nullptr, types[b][step], at, button);
    e.flags = flags;
    e.setIntegerField(EventField::mouseEventClickState, 1);
    // Pressure is written for the down and dragged steps only; the up event is left without it.
    if (step != 2) e.setDoubleField(EventField::mouseEventPressure, 1);
    return e;
}

// Every step of a drag enters the world here, with no target pid and a last argument of true,
// where SimEvents passes false.
void byHand(World& world, const Event& e) {
    World::Tx tx(world);
    world.takeEvent(tx, e, std::nullopt, true);
}

}  // namespace

std::vector<Stroke> SimDesktop::strokes(const std::string& canvasKey) const {
    World::Tx tx(*world_);
    auto it = world_->strokes.find(world_->findKey(canvasKey));
    // The caller gets a copy, so it can be read after the transaction ends. A canvas without
    // strokes gives an empty list.
    return it == world_->strokes.end() ? std::vector<Stroke>{} : it->second;
}

// The pointer is moved to the point before the button goes down there; dragTo and release send
// their event alone.
void Person::press(Point at, MouseButton button, std::uint64_t flags) {
    moveMouse(at);
    byHand(*world_, dragEvent(0, at, button, flags));
}

void Person::dragTo(Point to, MouseButton button, std::uint64_t flags) {
    byHand(*world_, dragEvent(1, to, button, flags));
}

void Person::release(Point at, MouseButton button, std::uint64_t flags) {
    byHand(*world_, dragEvent(2, at, button, flags));
}

}  // namespace ToviSim
