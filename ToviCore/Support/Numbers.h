#pragma once
// Measured and model-given numbers turned into integers without undefined
// behaviour: a value that is not a number, infinite or beyond the range is
// refused (none) or held to the range, as each caller says.
#include <cstdint>
#include <optional>
#include <string>

namespace ToviCore::Numbers {

// The integer a reading stands for when it is a whole number inside the
// range; none for fractions, NaN, infinities and values beyond it.
[[nodiscard]] std::optional<std::int64_t> exactInt64(double value);
[[nodiscard]] std::optional<std::int32_t> exactInt32(double value);
[[nodiscard]] std::optional<std::uint32_t> exactUInt32(double value);
// Cut toward zero and held to the range; NaN gives 0.
[[nodiscard]] std::int64_t saturatedInt64(double value);
// Rounded half away from zero and held to the range; NaN gives 0.
[[nodiscard]] std::int64_t roundedInt64(double value);
// The whole number cut toward zero, in decimal, for any finite value (no
// sign for zero); "NaN", "inf" or "-inf" otherwise.
[[nodiscard]] std::string truncatedText(double value);

}  // namespace ToviCore::Numbers
