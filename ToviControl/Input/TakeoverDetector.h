#pragma once
// Decides, one input event at a time, whether the person took over the
// pointer or keyboard while the agent acts. No clock, no system calls: the
// owner feeds each event with its uptime and serialises every call.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ToviControl {

struct ObservedEvent {
    struct Move {
        double x = 0;  // where the pointer is, global points
        double y = 0;
        double dx = 0;  // motion of this event
        double dy = 0;
    };
    struct KeyDown {
        std::uint16_t keyCode = 0;
    };
    struct Modifiers {
        std::uint64_t flags = 0;  // reduced to Shift, Control, Option, Command
    };
    struct MouseDown {};
    struct Scroll {};
    using Kind = std::variant<Move, KeyDown, Modifiers, MouseDown, Scroll>;

    Kind kind;
    double time = 0;  // uptime seconds when tapped
    bool synthetic = false;
};

struct Verdict {
    // Set when the person took over: "You moved the pointer", "You clicked",
    // "You scrolled", "You pressed a key".
    std::optional<std::string> userTookOver;

    bool operator==(const Verdict&) const = default;
    static Verdict none() { return {}; }
};

class TakeoverDetector {
public:
    inline static const std::string keySentence = "You pressed a key";

    double moveDistance = 40.0;
    double moveWindow = 0.3;
    double landingWindow = 0.15;
    double landingTolerance = 3.0;
    bool scrollCountsAsTakeover = true;

    bool armed() const { return armed_; }
    // A change also drops the recent moves and the motion grace.
    void setArmed(bool armed);
    double motionGraceUntil() const { return motionGraceUntil_; }
    int suspended() const { return suspended_; }

    void suspend();
    // Never below 0.
    void resume();
    // The later of the current grace and `until` wins.
    void graceMotion(double until);
    // Sets the grace as given, earlier or not; keeps the recent moves.
    void replaceMotionGrace(double until);
    void expectWarp(double x, double y, double at, double within);

    [[nodiscard]] Verdict observe(const ObservedEvent& event);

private:
    struct RecentMove {
        double t, dx, dy;
    };
    struct Landing {
        double x, y, until;
    };

    bool armed_ = false;
    double motionGraceUntil_ = -std::numeric_limits<double>::infinity();
    int suspended_ = 0;
    std::vector<RecentMove> moves_;
    std::optional<Landing> landing_;
    std::uint64_t lastFlags_ = 0;

    Verdict observeMove(const ObservedEvent::Move& move, double time);
};

}  // namespace ToviControl
