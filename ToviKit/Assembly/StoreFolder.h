#pragma once
// Where a program keeps the history, the audit log, the notes, the lessons
// and the workflows when it is not told another folder.
#include "ToviPlatform/System/Files.h"

namespace ToviKit {

// Application Support plus "Tovi"; not created here.
[[nodiscard]] ToviPlatform::Files::Path defaultStoreFolder();

}  // namespace ToviKit
