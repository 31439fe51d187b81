/*
 * Implements a simulated desktop whose one working part is the clock passed in by the caller. The
 * constructor hands that clock to a World, shared with the Person, and to the Desktop description.
 * Queries return empty or zero values, and setters and the Person's input have no effect.
 */
#include "ToviPlatform/Sim/SimDesktop.h"

namespace ToviPlatform::Sim {

// The world is being built; until then the desktop offers only its clock.
class World {
public:
    // Only a reference is kept, so the clock must outlive every holder of this World.
    explicit World(Timebase& clock) : clock(clock) {}
    Timebase& clock;
};

namespace {
// Lets a shared_ptr point at the caller's clock without ever deleting it.
struct NoDelete {
    void operator()(Timebase*) const {}
};
}  // namespace

// The scene is unnamed and unused. person_ is initialised from world_, so world_ must be declared
// first in the class. The timebase pointer does not extend the clock's life, even for someone who
// keeps desktop_.
SimDesktop::SimDesktop(Timebase& clock, Scene)
    : world_(std::make_shared<World>(clock)),
      desktop_(std::make_shared<const Desktop>(
          Desktop{.backendName = "sim", .timebase = std::shared_ptr<Timebase>(&clock, NoDelete{})})),
      person_(world_) {}

SimDesktop::~SimDesktop() = default;

std::vector<PostedEvent> SimDesktop::postedEvents() const { return {}; }
std::vector<PostedEvent> SimDesktop::agentEvents() const { return {}; }
void SimDesktop::clearEvents() {}
std::vector<ProgramCall> SimDesktop::programCalls() const { return {}; }
// No name is ever found, so callers must test the result before dereferencing it.
std::optional<ElementState> SimDesktop::element(const std::string&) const { return std::nullopt; }
// Unlike element(), this has no empty optional to signal a miss; the caller gets a default
// Element.
Element SimDesktop::axElement(const std::string&) const { return {}; }
std::optional<WindowState> SimDesktop::window(const std::string&) const { return std::nullopt; }
std::vector<WindowState> SimDesktop::windowsFrontToBack() const { return {}; }
std::optional<pid_t32> SimDesktop::pidOf(const std::string&) const { return std::nullopt; }
std::optional<pid_t32> SimDesktop::frontmostPid() const { return std::nullopt; }
Point SimDesktop::cursor() const { return {}; }
std::vector<std::pair<pid_t32, std::string>> SimDesktop::notifications() const { return {}; }
// Arguments are dropped here and in the setters below, so later queries do not change.
void SimDesktop::setHung(const std::string&, bool) {}
void SimDesktop::setResponseDelay(const std::string&, double) {}
void SimDesktop::setActivationRefused(const std::string&, bool) {}
void SimDesktop::setActivationDelay(const std::string&, double) {}
void SimDesktop::setUnsupported(const std::string&, const std::string&) {}
void SimDesktop::setIgnoresInserts(const std::string&, bool) {}
void SimDesktop::setPermissions(const PermissionsSpec&) {}
void SimDesktop::setTrusted(bool) {}
void SimDesktop::selectInputSource(const std::string&) {}
void SimDesktop::takeHotKey(TakenHotKey) {}
void SimDesktop::apply(const Effect&, const std::string&) {}
void SimDesktop::setPasteboardHandOverDelay(const std::string&, double) {}
double SimDesktop::volume() const { return 0; }
bool SimDesktop::muted() const { return false; }

// Input leaves no trace: postedEvents() stays empty afterwards.
void Person::moveMouse(Point) {}
void Person::click(Point, MouseButton, int) {}
void Person::scroll(Point, std::int32_t) {}
void Person::pressKey(std::uint16_t, std::uint64_t) {}
void Person::keyDown(std::uint16_t, std::uint64_t, bool) {}
void Person::keyUp(std::uint16_t, std::uint64_t) {}
void Person::flagsChanged(std::uint64_t) {}
void Person::type(std::string_view) {}
void Person::pressHotKey(std::uint32_t, std::uint32_t) {}

}  // namespace ToviPlatform::Sim
