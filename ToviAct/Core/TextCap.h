#pragma once
// Long texts handed back to the model, shortened. Lengths are counted in
// characters (grapheme clusters), never split; a negative limit counts as 0.
#include <cstdint>
#include <string>
#include <string_view>

namespace ToviAct::TextCap {

// Start and end kept around a marker "\n… [N characters cut] …\n", N the
// excess over the limit; exactly `limit` characters long when the limit is
// at least the marker's length, else the marker alone.
[[nodiscard]] std::string cap(std::string_view text, std::int64_t limit);
// The first `limit` characters and a line "… [cut: N more characters]".
[[nodiscard]] std::string capReading(std::string_view text, std::int64_t limit);

}  // namespace ToviAct::TextCap
