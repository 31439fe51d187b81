#pragma once
// The text an element shows, read from its accessibility tree: one line per
// text-bearing element, depth first, never from a secure field, within a
// count of elements, a time budget and about 17,000 characters.
#include <cstddef>
#include <string>

#include "ToviAct/Core/Waits.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct::TextReader {

[[nodiscard]] std::string read(const ToviPlatform::Element& root, const ToviCore::CancelToken* cancel,
                               std::size_t maxNodes, double budgetMS, const ActClock& time);

}  // namespace ToviAct::TextReader
