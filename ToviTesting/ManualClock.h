#pragma once
// The manual clock for tests of components that cannot name ToviCore
// (the platform's own components, e.g. the simulated desktop): it is a
// ToviPlatform::Timebase as well as a ToviCore::Clock.
#include "ToviCore/Runtime/Clock.h"

namespace ToviTesting {
using ManualClock = ToviCore::ManualClock;
}  // namespace ToviTesting
