#pragma once
// The cancel token for tests of components that cannot name ToviCore (the
// simulated desktop): a ToviPlatform::CancelSignal.
#include "ToviCore/Runtime/CancelToken.h"

namespace ToviTesting {
using CancelToken = ToviCore::CancelToken;
}  // namespace ToviTesting
