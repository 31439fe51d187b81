#pragma once
// The person's own input, as the input monitor reports it: at most one
// report every 0.1 seconds, the most telling kind of the stretch.
#include <optional>
#include <string>

namespace ToviControl {

struct UserActivity {
    // In rising priority.
    enum class Kind { mouseMoved, scroll, keyDown, mouseDown };

    Kind kind = Kind::mouseMoved;
    double distance = 0;  // points of pointer travel, for mouseMoved only

    static UserActivity mouseMoved(double distance) { return {Kind::mouseMoved, distance}; }
    static UserActivity scroll() { return {Kind::scroll, 0}; }
    static UserActivity keyDown() { return {Kind::keyDown, 0}; }
    static UserActivity mouseDown() { return {Kind::mouseDown, 0}; }

    int priority() const { return static_cast<int>(kind); }
    bool operator==(const UserActivity&) const = default;
};

}  // namespace ToviControl
