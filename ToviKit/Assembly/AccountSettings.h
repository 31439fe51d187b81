#pragma once
// The person's settings made ready for the account's hosted model once they
// are signed in, before the running system reads them.
#include <memory>

#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviKit {

// The stand-in demo model a run without an account stored (no choice of the
// person's) is forgotten, then the account's model is chosen unless the
// person chose another. False when the stand-in could not be forgotten.
[[nodiscard]] bool prepareAccountSettings(const std::shared_ptr<ToviPlatform::Preferences>& settings);

}  // namespace ToviKit
