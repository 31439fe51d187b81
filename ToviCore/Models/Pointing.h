#pragma once
// The standard question that asks a model where something is in a picture,
// the schema of its answer and the reader of that answer.
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore::Pointing {

// Answers give positions from 0 to this value across the picture.
inline constexpr double scale = 1000.0;

[[nodiscard]] std::string question(std::string_view thing);
// The JSON object of an answer about a picture: the trimmed text from its
// first "{" to its last "}" when it has both in that order; none for
// anything but an object.
[[nodiscard]] std::optional<ToviPlatform::Json> answerObject(std::string_view answer);
// JSON schema of the answer: integer "x" and "y", both required, nothing else.
const std::string& schema();
// The point as fractions (0 to 1) of the picture's width and height; nothing
// for an unreadable, out-of-range or not-found answer.
[[nodiscard]] std::optional<Point> parse(std::string_view answer);

}  // namespace ToviCore::Pointing
