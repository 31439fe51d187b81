#pragma once
// Whether the document read earlier in a task may be rewritten now: the
// same window of the same app shows the same file, the read was whole, the
// file is a document and not one that runs the machine, and the app
// reports no unsaved changes.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviAct/Core/MacActuator.h"

namespace ToviAct::DocumentWriteCheck {

// What the front window shows when the write is asked for.
struct Front {
    std::int32_t pid = 0;
    std::optional<std::uint32_t> windowID;
    std::string title;
    std::optional<std::string> url;  // a file URL
    MacActuator::Edited edited = MacActuator::Edited::unknown;
};

[[nodiscard]] std::optional<std::string> refusal(const FileReadMemo& memo, const Front& front);

}  // namespace ToviAct::DocumentWriteCheck
