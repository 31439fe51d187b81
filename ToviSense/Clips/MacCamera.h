#pragma once
// The camera side of the engine's eye: one picture from the camera
// facility, optionally cut to the sheet of paper held up to it, scaled so
// its longer edge fits and encoded as JPEG.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSense {

namespace CameraSentences {
inline const std::string noCamera =
    ToviCore::AssistantName::named("This copy of @NAME@ cannot look through the camera. Tell the person.");
inline const std::string noPicture = "The camera did not give a picture.";
inline const std::string notAllowed = ToviCore::AssistantName::named(
    "@NAME@ is not allowed to use the camera. The person can allow it in System Settings, Privacy & Security, "
    "Camera.");
}  // namespace CameraSentences

class MacCamera : public ToviCore::CameraEye {
public:
    // off: the whole picture; page: the page alone when one is found;
    // pageAboveWhole: the page, with the whole picture below it.
    enum class PageStyle { off, page, pageAboveWhole };

    explicit MacCamera(PageStyle pages = PageStyle::off, double quality = 0.85);

    // Throws SenseFailure with the camera's sentence (no camera, not
    // allowed, no picture); CancellationError when `cancel` fires.
    ToviCore::Screenshot snapshot(std::int64_t maxEdge, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // The picture as the style shows it (the whole when no page is found).
    [[nodiscard]] static ToviPlatform::Picture composed(const ToviPlatform::Picture& whole, PageStyle pages);

private:
    PageStyle pages_;
    double quality_;
};

}  // namespace ToviSense
