#pragma once
// Small pieces of the sentences the actuator writes for the model.
#include <cstddef>
#include <string>
#include <string_view>

namespace ToviAct::Wording {

// The text cut to its first `limit` characters between the curly quotation
// marks U+201C and U+201D.
[[nodiscard]] std::string quoted(std::string_view text, std::size_t limit);

}  // namespace ToviAct::Wording
