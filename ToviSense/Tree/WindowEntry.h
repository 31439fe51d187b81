#pragma once
// One row of the window server's on-screen list, front to back.
#include <cstdint>
#include <string>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviSense {

struct WindowEntry {
    std::int32_t pid = 0;
    std::int64_t layer = 0;
    ToviCore::Rect bounds;
    std::string owner;
    double alpha = 1;
    std::int64_t number = 0;
    std::string title;

    bool operator==(const WindowEntry&) const = default;

    // Layer 0, alpha above 0.01 and at least 40 by 40 points: the one test
    // of a visible normal window everywhere.
    bool isVisibleNormal() const;
};

}  // namespace ToviSense
