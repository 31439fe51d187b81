/*
 * Turns pictures into something a model can be asked about, and its answers back into values.
 * LivePicture::prepare() cuts and shrinks a JPEG and keeps the crop, so that a place found in the
 * small picture can be traced back to the full one. The question builders and parsers work in
 * pairs: the parser reads the fields that the question names, and gives none for an answer it
 * can't use. LiveBatch gathers the outcomes of several live actions into one picture for the tool
 * result.
 */
#include "ToviAgent/Sight/LiveHost.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/Sight/PictureAnswers.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviCore/Models/Pointing.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

using ToviCore::Rect;
using ToviPlatform::Picture;

bool LiveBatch::add(const std::optional<LiveOutcome>& outcome) {
    if (!outcome) return false;
    // Once set, changed stays set, whatever later outcomes say.
    if (outcome->changed) changed = true;
    // The last strip wins, and an outcome without one leaves the earlier picture in place.
    if (outcome->strip) picture = outcome->strip;
    return true;
}

bool LiveBatch::apply(ToviCore::ToolResult& result) const {
    if (!picture) return false;
    result.image = picture;
    return true;
}

namespace LiveQuestions {

std::string box(std::string_view words) {
    return "Find in the picture: " + std::string(words) +
           "\nAnswer with JSON {\"shown\":..,\"x1\":..,\"y1\":..,\"x2\":..,\"y2\":..}. shown: true when the picture "
           "has what those words could mean. When shown, x1, y1, x2, y2 are its left, top, right and bottom edges, "
           "each from 0 to 1000 across the picture (0,0 is the top left corner); when not, -1 for each.";
}

const std::string& boxSchema() {
    static const std::string text =
        R"({"type":"object","properties":{"shown":{"type":"boolean"},"x1":{"type":"integer"},"y1":{"type":"integer"},)"
        R"("x2":{"type":"integer"},"y2":{"type":"integer"}},"required":["shown","x1","y1","x2","y2"],)"
        R"("additionalProperties":false})";
    return text;
}

std::optional<Rect> parseBox(std::string_view answer, double margin) {
    auto json = ToviCore::Pointing::answerObject(answer);
    if (!json) return std::nullopt;
    // Only a false or a zero ends it here. When "shown" is missing or of another type, the edges
    // decide.
    if (auto shown = json->find("shown"); shown != json->end() && (shown->is_number() || shown->is_boolean()) &&
                                          !(shown->is_boolean() ? shown->get<bool>() : shown->get<double>() != 0))
        return std::nullopt;
    const auto found = BoxSight::edges(*json);
    if (!found) return std::nullopt;
    const auto& edges = *found;
    // Checked before the margin is added, or the margin would make a box of no size pass. Edges in
    // the wrong order give a negative size and are turned away too.
    if (edges[2] - edges[0] < 5 || edges[3] - edges[1] < 5) return std::nullopt;
    // From 0…1000 to fractions, then grown and held within the picture. With a margin of 0.03,
    // edges 10, 200, 400, 600 give left 0, top 0.17, right 0.43 and bottom 0.63.
    const double left = std::max(edges[0] / 1000 - margin, 0.0), top = std::max(edges[1] / 1000 - margin, 0.0);
    const double right = std::min(edges[2] / 1000 + margin, 1.0), bottom = std::min(edges[3] / 1000 + margin, 1.0);
    return Rect{left, top, right - left, bottom - top};
}

std::optional<bool> parseYes(std::string_view answer) {
    auto json = ToviCore::Pointing::answerObject(answer);
    if (!json) return std::nullopt;
    auto yes = json->find("yes");
    if (yes == json->end()) return std::nullopt;
    if (yes->is_boolean()) return yes->get<bool>();
    if (yes->is_number()) return yes->get<double>() != 0;
    if (!yes->is_string()) return std::nullopt;
    // Case is folded first, so "Yes" and "TRUE" count as well.
    const std::string word = ToviPlatform::Text::lowercased(yes->get_ref<const std::string&>());
    if (word == "true" || word == "yes") return true;
    if (word == "false" || word == "no") return false;
    return std::nullopt;
}

}  // namespace LiveQuestions

std::optional<LivePicture> LivePicture::prepare(std::string_view jpeg, const std::optional<Rect>& region,
                                                std::int64_t maxEdge, double quality) {
    auto decoded = ToviPlatform::Jpeg::decode(jpeg);
    auto* picture = std::get_if<Picture>(&decoded);
    if (!picture || picture->empty()) return std::nullopt;
    const double w = picture->width(), h = picture->height();
    ToviPlatform::PixelRect crop = picture->bounds();
    if (region) {
        // Rounded outwards, so pixels partly inside the region are kept. In a picture 831 high, y
        // 0.25 and h 0.5 run from 207 (207.75 down) to 624 (623.25 up).
        const double x1 = std::floor(region->x * w), y1 = std::floor(region->y * h);
        const double x2 = std::ceil((region->x + region->w) * w), y2 = std::ceil((region->y + region->h) * h);
        // Converting an infinite or NaN double to an integer is undefined, so such a region is
        // passed over and the whole picture stays. The clamps keep the casts in range for the
        // rest.
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
            const auto cut = ToviPlatform::PixelRect{std::int64_t(std::clamp(x1, 0.0, w)),
                                                     std::int64_t(std::clamp(y1, 0.0, h)), 0, 0};
            const ToviPlatform::PixelRect inside{cut.x, cut.y, std::int64_t(std::clamp(x2, 0.0, w)) - cut.x,
                                                 std::int64_t(std::clamp(y2, 0.0, h)) - cut.y};
            if (inside.width >= 8 && inside.height >= 8) crop = inside;
        }
    }
    // Capped at 1, so a small crop is never enlarged. A 2000 by 1000 crop with maxEdge 1000 gets
    // 0.5.
    const double scale =
        std::min(double(maxEdge) / double(std::max<std::int64_t>(std::max(crop.width, crop.height), 1)), 1.0);
    LivePicture out;
    out.crop = Rect{double(crop.x), double(crop.y), double(crop.width), double(crop.height)};
    // Read before the picture is moved out below.
    out.fullWidth = picture->width();
    out.fullHeight = picture->height();
    // Nothing to cut or shrink: the given bytes are kept, which saves an encode and its loss of
    // quality.
    if (crop == picture->bounds() && scale >= 1) {
        out.jpeg = std::string(jpeg);
        out.image = std::move(*picture);
        return out;
    }
    // A full crop moves the pixels instead of copying them, and picture must not be read after
    // that.
    auto cut = crop == picture->bounds() ? std::optional<Picture>(std::move(*picture)) : picture->cropped(crop);
    if (!cut) return std::nullopt;
    auto small = scaled(*cut, scale);
    if (!small) return std::nullopt;
    auto encoded = encode(*small, quality);
    if (!encoded) return std::nullopt;
    out.jpeg = std::move(*encoded);
    out.image = std::move(*small);
    return out;
}

std::optional<Picture> LivePicture::scaled(const Picture& image, double scale) {
    if (scale >= 1) return image;
    // Written as a negation so that NaN is refused along with zero and less.
    if (!(scale > 0)) return std::nullopt;
    // A 1000 by 1 image at 0.25 would round to a height of 0; the floor of 1 keeps it at 250 by 1.
    return image.scaled(std::max<std::int64_t>(std::llround(scale * image.width()), 1),
                        std::max<std::int64_t>(std::llround(scale * image.height()), 1));
}

std::optional<std::string> LivePicture::encode(const Picture& image, double quality) {
    return Pictures::encode(image, quality);
}

}  // namespace ToviAgent
