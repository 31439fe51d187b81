/*
 * Takes one camera picture and returns it as a JPEG no larger than the caller's limit asks for.
 * snapshot fetches the picture, composed puts a detected page in its place or on top of it, and
 * the result is then fitted and encoded. Camera and encoding failures reach the caller as
 * SenseFailure with a sentence to show.
 */
#include "ToviSense/Clips/MacCamera.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Vision/RectangleDetection.h"
#include "ToviSense/Frames/DisplayList.h"
#include "ToviSense/Frames/JPEGEncoder.h"

namespace ToviSense {

MacCamera::MacCamera(PageStyle pages, double quality) : pages_(pages), quality_(quality) {}

namespace {

// The bounding box of the largest page-like rectangle, in whole pixels inside the picture.
std::optional<ToviPlatform::Picture> pageOf(const ToviPlatform::Picture& whole) {
    ToviPlatform::Vision::RectangleRequest request;
    request.minimumSize = 0.3;
    request.minimumAspectRatio = 0.3;
    const auto found = ToviPlatform::Vision::detectRectangles(whole, request);
    if (found.empty()) return std::nullopt;
    const auto& box = found.front().boundingBox;
    // Rounding outwards keeps the page's edge pixels: a box from 10.4 to 20.2 becomes 10 to 21, 11
    // pixels wide.
    const auto left = static_cast<std::int64_t>(std::floor(box.x));
    const auto top = static_cast<std::int64_t>(std::floor(box.y));
    const auto right = static_cast<std::int64_t>(std::ceil(box.x + box.width));
    const auto bottom = static_cast<std::int64_t>(std::ceil(box.y + box.height));
    return whole.cropped({left, top, right - left, bottom - top});
}

}  // namespace

// Falls back to the whole picture when pages are off, no page is found or the page cannot be
// scaled, so a missing page is not an error.
ToviPlatform::Picture MacCamera::composed(const ToviPlatform::Picture& whole, PageStyle pages) {
    if (pages == PageStyle::off || whole.empty()) return whole;
    const auto page = pageOf(whole);
    if (!page) return whole;
    if (pages == PageStyle::page) return *page;
    // The page at the width of the whole picture, on top.
    const std::int64_t width = whole.width();
    // Keeps the page's proportions: 400 by 600 in a picture 1600 wide becomes 2400 high. The lower
    // bounds avoid a division by zero and an empty page.
    const auto pageHeight = std::max<std::int64_t>(
        1, std::llround(double(page->height()) * double(width) / double(std::max(1, page->width()))));
    const auto wide = page->scaled(width, pageHeight);
    if (!wide) return whole;
    ToviPlatform::Picture out(width, pageHeight + whole.height(), ToviPlatform::Colour::black(), whole.order());
    // The rows are copied as raw bytes with their full stride, so the page needs the same width
    // and channel order as the output.
    const auto source = wide->inOrder(whole.order());
    for (int y = 0; y < source.height(); ++y) std::copy_n(source.row(y), source.stride(), out.row(y));
    for (int y = 0; y < whole.height(); ++y) std::copy_n(whole.row(y), whole.stride(), out.row(int(pageHeight) + y));
    return out;
}

ToviCore::Screenshot MacCamera::snapshot(std::int64_t maxEdge, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (cancel) cancel->check();
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.hasCamera() || !desktop.camera().hasCamera()) throw ToviCore::SenseFailure(CameraSentences::noCamera);
    ToviPlatform::CameraPicture taken;
    // The two known causes get fixed sentences; another CameraError passes on its own text.
    try {
        taken = desktop.camera().takePicture();
    } catch (const ToviPlatform::CameraMissing&) {
        throw ToviCore::SenseFailure(CameraSentences::noCamera);
    } catch (const ToviPlatform::CameraDenied&) {
        throw ToviCore::SenseFailure(CameraSentences::notAllowed);
    } catch (const ToviPlatform::CameraError& e) {
        throw ToviCore::SenseFailure(e.what());
    }
    // takePicture is not given the token, so a cancel during the capture is noticed here.
    if (cancel) cancel->check();
    if (taken.picture.empty()) throw ToviCore::SenseFailure(CameraSentences::noPicture);
    ToviPlatform::Picture picture = composed(taken.picture, pages_);
    // Fitting comes after composing, so a page stacked on top counts towards the size limit.
    const auto size = Geometry::fitted(picture.width(), picture.height(), maxEdge);
    if (size.width != picture.width() || size.height != picture.height()) {
        auto scaled = picture.scaled(size.width, size.height);
        if (!scaled) throw ToviCore::SenseFailure(CameraSentences::noPicture);
        picture = std::move(*scaled);
    }
    auto jpeg = JPEGEncoder::imageIO(picture, quality_);
    if (!jpeg) throw ToviCore::SenseFailure(CameraSentences::noPicture);
    // The size reported is that of the encoded picture, after any scaling.
    return {.jpeg = std::move(*jpeg), .width = picture.width(), .height = picture.height()};
}

}  // namespace ToviSense
