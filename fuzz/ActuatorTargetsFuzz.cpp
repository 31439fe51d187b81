// libFuzzer target: what the model and other apps hand the actuator. The
// first bytes are read as numbers (a screenshot point, its map, frames, a
// text limit), the rest as text (named words, labels of table rows). Points
// are resolved against a look with no desktop installed; the properties:
// nothing is undefined, a resolved point lies inside the map's display
// frame, a refusal names the point, text caps keep their lengths, and the
// refusal that quotes what an app shows stays short.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/IdentityCheck.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/PlaceChecks.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Core/RowIdentifiers.h"
#include "ToviAct/Core/TargetMath.h"
#include "ToviAct/Core/TextCap.h"
#include "ToviPlatform/Text/Text.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    double number() {
        double d = 0;
        if (size >= sizeof d) {
            std::memcpy(&d, data, sizeof d);
            data += sizeof d;
            size -= sizeof d;
        }
        return d;
    }
};

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviAct;
    Reader in{data, size};
    const ToviCore::Point pixel{in.number(), in.number()};
    const ToviCore::Rect display{in.number(), in.number(), in.number(), in.number()};
    const ToviCore::Rect frame{in.number(), in.number(), in.number(), in.number()};
    const double limit = in.number();
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(in.data), in.size));

    (void)ToviCore::Numbers::exactInt32(limit);
    (void)ToviCore::Numbers::exactUInt32(limit);
    (void)ToviCore::Numbers::exactInt64(limit);
    (void)ToviCore::Numbers::roundedInt64(limit);
    if (ToviCore::Numbers::truncatedText(limit).empty()) std::abort();

    const std::vector<ToviCore::Rect> displays{display};
    (void)TargetMath::liveness(frame, display);
    (void)TargetMath::visiblePart(frame, display);
    (void)TargetMath::clickPoint(frame, displays);
    (void)TargetMath::clampToDisplays(pixel, displays);

    // A point of the look's screenshot, with no desktop to act on.
    static MacActuator actuator{MacActuator::Setup{}};
    ToviCore::Observation look;
    look.map = ToviCore::ScreenMap{display, ToviCore::Numbers::saturatedInt64(frame.w),
                                   ToviCore::Numbers::saturatedInt64(frame.h)};
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    try {
        const auto resolved =
            actuator.resolveRaw(ToviCore::Target::point(pixel), &look, false, DockPointUse::press, context);
        if (!TargetMath::isInsideImage(pixel, look.map)) std::abort();
        // Inside a display frame of ordinary size, where every whole point is a double.
        const bool ordinary = std::fabs(display.x) < 1e7 && std::fabs(display.y) < 1e7 && display.w >= 1 &&
                              display.h >= 1 && display.w < 1e7 && display.h < 1e7;
        if (ordinary && !display.contains(resolved.point.x, resolved.point.y)) std::abort();
    } catch (const ActFailure& failure) {
        if (failure.message.rfind("the point ", 0) != 0) std::abort();
    }
    try {
        (void)actuator.resolveRaw(ToviCore::Target::named(text), &look, false, DockPointUse::other, context);
        std::abort();  // words are never a target
    } catch (const ActFailure& failure) {
        if (failure.message.find(" was not matched to an element on screen") == std::string::npos) std::abort();
    }

    const std::int64_t bound = ToviCore::Numbers::saturatedInt64(limit);
    const std::string capped = TextCap::cap(text, bound);
    const std::string reading = TextCap::capReading(text, bound);
    if (!ToviPlatform::Text::isValidUTF8(capped) || !ToviPlatform::Text::isValidUTF8(reading)) std::abort();
    const std::size_t count = ToviPlatform::Text::clusterCount(text);
    if (bound >= 0 && count <= static_cast<std::uint64_t>(bound) && (capped != text || reading != text)) std::abort();
    if (bound >= 100 && count > static_cast<std::uint64_t>(bound) &&
        ToviPlatform::Text::clusterCount(capped) != static_cast<std::size_t>(bound))
        std::abort();

    // Labels of rows as an app wrote them.
    const auto rows = lines(text);

    // What an app shows at a point, quoted to 60 characters in the refusal of a pointer action.
    const std::string refusal = PlaceCheck::message("the button", text, rows.size() % 2 == 0);
    if (!ToviPlatform::Text::isValidUTF8(refusal) || ToviPlatform::Text::clusterCount(refusal) > 240) std::abort();
    const auto positions = RowIdentifiers::positions(rows, std::nullopt);
    for (const auto& row : rows) {
        (void)RowIdentifiers::integer(row);
        if (!rows.empty()) (void)RowIdentifiers::sameRow(rows.front(), row, positions, rows);
    }
    if (!rows.empty()) {
        const IdentityCheck::Identity expected{"row", rows.front()};
        std::vector<IdentityCheck::Identity> candidates;
        for (const auto& row : rows) candidates.push_back({"row", row});
        (void)IdentityCheck::compare(expected, candidates.back(), false, positions, rows);
        if (auto pick = IdentityCheck::pickReplacement(expected, candidates, false, positions, rows))
            if (pick->index >= candidates.size()) std::abort();
    }
    return 0;
}
