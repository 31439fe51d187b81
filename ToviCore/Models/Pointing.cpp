/*
 * Writes the question that asks a model for a position in a picture, and turns its reply into
 * fractions of the picture's size. The reply passes through answerObject, which cuts the JSON out
 * of surrounding prose, and then through parse, which checks the numbers.
 */
#include "ToviCore/Models/Pointing.h"

#include <cmath>

#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore::Pointing {

std::string question(std::string_view thing) {
    std::string text = "Point to: ";
    text += thing;
    text += "\nAnswer with JSON {\"x\":..,\"y\":..}: the centre of it, x and y each from 0 to 1000 across ";
    text += "the picture (0,0 is the top left corner). If it is not in the picture, answer {\"x\":-1,\"y\":-1}.";
    return text;
}

const std::string& schema() {
    static const std::string text =
        "{\"type\":\"object\",\"properties\":{\"x\":{\"type\":\"integer\"},\"y\":{\"type\":\"integer\"}},"
        "\"required\":[\"x\",\"y\"],\"additionalProperties\":false}";
    return text;
}

std::optional<ToviPlatform::Json> answerObject(std::string_view answer) {
    const std::string trimmed =
        ToviPlatform::Text::trimmed(answer, ToviPlatform::Text::CharSet::whitespacesAndNewlines);
    // This view points into `trimmed`, which must therefore live until parsing is done.
    std::string_view kept = trimmed;
    const auto open = kept.find('{');
    const auto close = kept.rfind('}');
    // Drops words or code fences around the object. A reply with two separate objects is kept from
    // the first brace to the last, fails to parse as one value and gives nothing.
    if (open != std::string_view::npos && close != std::string_view::npos && open < close)
        kept = kept.substr(open, close - open + 1);
    auto json = ToviPlatform::JsonCoding::parse(kept);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

std::optional<Point> parse(std::string_view answer) {
    auto json = answerObject(answer);
    if (!json) return std::nullopt;
    auto x = json->find("x");
    auto y = json->find("y");
    if (x == json->end() || y == json->end() || !x->is_number() || !y->is_number()) return std::nullopt;
    const double px = x->get<double>();
    const double py = y->get<double>();
    auto inRange = [](double v) { return std::isfinite(v) && v >= 0 && v <= scale; };
    // The not-found answer of -1 fails the range check. Exactly (0,0) is refused as well, though
    // (0,5) passes.
    if (!inRange(px) || !inRange(py) || (px == 0 && py == 0)) return std::nullopt;
    // For example, x 500 and y 250 become 0.5 and 0.25, and 1000 becomes 1.0, the far edge.
    return Point{px / scale, py / scale};
}

}  // namespace ToviCore::Pointing
