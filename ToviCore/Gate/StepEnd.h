#pragma once

namespace ToviCore {

// How a step the gate judged came to an end.
enum class StepEnd { succeeded, declined, refusedBeforeActing, failedWhileActing, stopped };

}  // namespace ToviCore
