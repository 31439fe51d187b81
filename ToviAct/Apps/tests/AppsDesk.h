#pragma once
// The actuator's simulated desktop for the app verbs: the shared app index
// may be building in the background over this desktop, so the desk waits
// for it before the desktop goes.
#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Core/tests/ActDesk.h"

namespace ToviAct::Testing {

struct AppsDesk : ActDesk {
    using ActDesk::ActDesk;
    ~AppsDesk() { (void)AppIndex::shared().waitUntilIdle(30); }
    AppsDesk(const AppsDesk&) = delete;
    AppsDesk& operator=(const AppsDesk&) = delete;
};

}  // namespace ToviAct::Testing
