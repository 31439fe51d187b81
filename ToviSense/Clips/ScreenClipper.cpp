/*
 * Saves a rectangle of the screen as a PNG still or an MP4 recording. Both ways check permission,
 * capture, write a hidden partial file, publish it under a free name and then put it on the
 * pasteboard. While recording, the stream's thread keeps replacing one shared newest frame, and
 * the calling thread samples it at times set by the injected clock. Capture, file and encoder
 * errors are turned into SenseFailure with a sentence to show.
 */
#include "ToviSense/Clips/ScreenClipper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSense/Clips/Mp4Writer.h"
#include "ToviSense/Clips/ScreenStream.h"
#include "ToviSense/Frames/DisplayList.h"

namespace ToviSense {

namespace Files = ToviPlatform::Files;
using ToviCore::SenseFailure;

namespace {

using ToviCore::systemTime;

void checkCancelled(const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (cancel) cancel->check();
}

// Without the permission nothing is captured; say so before trying.
void checkAllowed() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.hasScreenCapture()) throw SenseFailure(ClipSentences::noCapture);
    // Without a permissions facility this check is passed over, and a refusal then shows up as
    // CaptureDenied from the capture itself.
    if (desktop.permissionsFacility && !desktop.permissionsFacility->preflightScreenCaptureAccess())
        throw SenseFailure(ClipSentences::notAllowed);
}

// A size that cannot be read counts as 0, so it does not fail a clip that is already saved.
std::int64_t sizeOf(const std::filesystem::path& path) {
    const auto size = Files::size(path);
    return size ? static_cast<std::int64_t>(*size) : 0;
}

// `what` completes the sentence: "picture" gives "the picture could not be saved: " and the
// reason. The folder is asked for with access for its owner alone.
void makeFolder(const std::filesystem::path& folder, const char* what) {
    try {
        Files::createFolder(folder, 0700);
    } catch (const Files::FileError& e) {
        throw SenseFailure(std::string("the ") + what + " could not be saved: " + e.what());
    }
}

// Removes the partial file unless it was published.
struct PartialFile {
    std::filesystem::path path;
    bool keep = false;
    // Runs on early returns and exceptions alike, so a cancelled or failed clip needs no cleanup
    // of its own.
    ~PartialFile() {
        if (!keep && !path.empty()) Files::remove(path);
    }
};

}  // namespace

ClipFolders ClipFolders::standard() {
    return {.stills = Files::folder(Files::Folder::pictures) / "Tovi",
            .recordings = Files::folder(Files::Folder::movies) / "Tovi"};
}

ScreenClipper::ScreenClipper(Setup setup) : setup_(std::move(setup)) {
    // Replaced as a pair: a lone injected clock would otherwise be matched with a sleeper that
    // waits on different time.
    if (setup_.clock == nullptr || setup_.sleeper == nullptr) {
        setup_.clock = &systemTime().clock;
        setup_.sleeper = &systemTime().sleeper;
    }
    if (setup_.wallClock == nullptr) setup_.wallClock = &systemTime().wall;
    // record() divides by this rate, so it must not be 0.
    setup_.framesPerSecond = std::clamp(setup_.framesPerSecond, 1, 60);
}

std::string ScreenClipper::baseName(const std::string& prefix) const {
    return prefix + " " + ToviPlatform::Dates::format(setup_.wallClock->date(), "yyyy-MM-dd 'at' HH.mm.ss");
}

// The answer is only a snapshot: another process can take the name before the clip is moved there,
// which is why publish() asks again.
std::filesystem::path ScreenClipper::freeName(const std::filesystem::path& folder, const std::string& base,
                                              const std::string& extension) {
    for (int n = 1;; ++n) {
        auto candidate = folder / (n == 1 ? base + extension : base + " " + std::to_string(n) + extension);
        if (!Files::exists(candidate)) return candidate;
    }
}

// "A.mp4" becomes ".A.mp4.partial". Staying in the same folder lets publishing be a rename instead
// of a copy.
std::filesystem::path ScreenClipper::partialName(const std::filesystem::path& final) {
    return final.parent_path() / ("." + final.filename().string() + ".partial");
}

std::filesystem::path ScreenClipper::publish(const std::filesystem::path& partial, const std::filesystem::path& folder,
                                             const std::string& base, const std::string& extension) const {
    // Never over a file that is there: another clip of the same second gets the next number.
    for (int tries = 0; tries < 1000; ++tries) {
        const auto final = freeName(folder, base, extension);
        try {
            // False means the name was taken after freeName() looked, so the next round picks
            // another.
            if (Files::moveNoReplace(partial, final)) return final;
        } catch (const Files::FileError& e) {
            throw SenseFailure(std::string("the file could not be saved: ") + e.what());
        }
    }
    throw SenseFailure("the file could not be saved: every name is taken");
}

std::vector<std::int32_t> ScreenClipper::excludedPIDs() const {
    return setup_.excludedBundleIDs ? ScreenStream::pidsOf(setup_.excludedBundleIDs()) : std::vector<std::int32_t>{};
}

// `png` is null for recordings, which offer only the file's URL. Having no pasteboard counts as a
// failure too. The clip is already published by then, so the sentence names the path where it
// stays.
void ScreenClipper::putOnPasteboard(const std::filesystem::path& file, const std::string* png,
                                    const char* before) const {
    std::shared_ptr<ToviPlatform::Pasteboard> board = setup_.pasteboard;
    const auto& desktop = ToviPlatform::desktop();
    if (!board && desktop.pasteboardsFacility) board = desktop.pasteboardsFacility->general();
    bool ok = false;
    if (board) {
        ToviPlatform::PasteboardItem item;
        // Both forms go into one item, so the receiving application can take either the file or
        // the picture.
        item.entries.emplace_back(std::string(ToviPlatform::PasteboardType::fileURL),
                                  ToviPlatform::FileURLs::fileURL(file.string()));
        if (png) item.entries.emplace_back(std::string(ToviPlatform::PasteboardType::png), *png);
        board->clearContents();
        ok = board->writeItems({item});
    }
    if (!ok) throw SenseFailure(before + file.string() + ClipSentences::notOnPasteboardAfter);
}

// Cancellation is checked before the capture, after the encoding and just before publishing. Once
// the file has its final name, the token is no longer looked at and the clip stays.
ToviCore::ClipFile ScreenClipper::still(const ToviCore::Rect& of,
                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    checkCancelled(cancel);
    checkAllowed();
    ToviPlatform::CaptureOptions options;
    options.excludedPIDs = excludedPIDs();
    ToviPlatform::CapturedFrame frame;
    try {
        frame = ToviPlatform::desktop().screenCapture().captureRect(ToviPlatform::makeRect(of.x, of.y, of.w, of.h),
                                                                    options);
    } catch (const ToviPlatform::CaptureDenied&) {
        throw SenseFailure(ClipSentences::notAllowed);
    } catch (const ToviPlatform::CaptureError&) {
        throw SenseFailure(ClipSentences::offScreen);
    }
    const auto png = ToviPlatform::Png::encode(frame.picture);
    if (!png) throw SenseFailure("the picture could not be made");
    checkCancelled(cancel);
    const auto& folder = setup_.folders.stills;
    makeFolder(folder, "picture");
    const std::string base = baseName(ToviCore::AssistantName::named("@NAME@ Capture"));
    // This name only places the partial file; publish() chooses the final one afresh, and it may
    // carry a different number.
    PartialFile partial{partialName(freeName(folder, base, ".png"))};
    try {
        Files::writeAtomic(partial.path, *png, 0600);
    } catch (const Files::FileError& e) {
        throw SenseFailure(std::string("the picture could not be saved: ") + e.what());
    }
    checkCancelled(cancel);
    const auto final = publish(partial.path, folder, base, ".png");
    // Set only after publishing succeeded, so a throw from publish() still removes the partial
    // file.
    partial.keep = true;
    putOnPasteboard(final, &*png, ClipSentences::stillNotOnPasteboardBefore);
    // The size is that of the captured pixels, which can exceed the size of `of` on a display with
    // a scale above 1.
    return {.path = final.string(),
            .width = frame.picture.width(),
            .height = frame.picture.height(),
            .seconds = std::nullopt,
            .bytes = sizeOf(final)};
}

ToviCore::ClipFile ScreenClipper::record(const ToviCore::Rect& area, double seconds,
                                         const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    checkCancelled(cancel);
    checkAllowed();
    const auto display = Geometry::display(area, Displays::all());
    if (!display) throw SenseFailure(ClipSentences::offScreen);
    const ToviCore::Rect& df = display->frame;
    // The stream shows one display, so the area is cut to that display's frame. With a frame from
    // 0 to 1440 and an area at 1400 that is 100 wide, 40 remain.
    const double x0 = std::max(area.x, df.x), y0 = std::max(area.y, df.y);
    const double x1 = std::min(area.x + area.w, df.x + df.w), y1 = std::min(area.y + area.h, df.y + df.h);
    // Also catches an area wholly beside the display, where the difference is negative.
    if (x1 - x0 < 1 || y1 - y0 < 1) throw SenseFailure(ClipSentences::offScreen);
    const ToviCore::Rect shown{x0, y0, x1 - x0, y1 - y0};
    const int fps = setup_.framesPerSecond;
    // At least one frame, and at most an hour; a length that is not finite counts as one second.
    // 2.5 s at 15 fps is 37.5, rounded to 38 frames.
    const auto frameCount =
        std::max<std::int64_t>(1, std::llround((std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 1) * fps));
    const auto size = Geometry::imageSize(shown.w, shown.h, display->scale, setup_.recordingMaxEdge);

    // The newest frame of the stream, handed over by its thread.
    struct Newest {
        std::mutex lock;
        std::shared_ptr<const ToviPlatform::CapturedFrame> frame;
    };
    // Shared with the stream's callback, which holds its own reference, so the slot exists as long
    // as either side uses it.
    auto newest = std::make_shared<Newest>();
    ToviCore::Sleeper* sleeper = setup_.sleeper;
    ToviPlatform::StreamOptions options;
    options.capture.excludedPIDs = excludedPIDs();
    options.minimumInterval = 1.0 / fps;
    std::unique_ptr<ToviPlatform::FrameStream> stream;
    try {
        stream = ToviPlatform::desktop().screenCapture().startStream(
            display->id, options, [newest, sleeper](const ToviPlatform::CapturedFrame& frame) {
                // Copied before taking the lock, so the recording loop waits for a pointer swap at
                // most.
                auto copy = std::make_shared<const ToviPlatform::CapturedFrame>(frame);
                {
                    std::lock_guard guard(newest->lock);
                    newest->frame = std::move(copy);
                }
                // Wakes the wait for the first frame below. The lock is already released, because
                // that wait's condition takes it in current().
                sleeper->notify();
            });
    } catch (const ToviPlatform::CaptureDenied&) {
        throw SenseFailure(ClipSentences::notAllowed);
    } catch (const ToviPlatform::CaptureError&) {
        throw SenseFailure(ClipSentences::offScreen);
    }
    // Stops the stream on every way out of the method. It refers to the pointer itself, so after
    // stream.reset() it finds null and does nothing.
    struct StreamStop {
        std::unique_ptr<ToviPlatform::FrameStream>& stream;
        ~StreamStop() {
            if (stream) stream->stop();
        }
    } stopStream{stream};
    // Hands out a shared reference, so the frame stays intact while the stream's thread puts a
    // newer one in place.
    auto current = [&] {
        std::lock_guard guard(newest->lock);
        return newest->frame;
    };

    const auto& folder = setup_.folders.recordings;
    makeFolder(folder, "recording");
    const std::string base = baseName(ToviCore::AssistantName::named("@NAME@ Recording"));
    // Declared before the writer, so on a failure the writer is destroyed first and has closed the
    // file when it is removed.
    PartialFile partial{partialName(freeName(folder, base, ".mp4"))};
    std::optional<Mp4Writer> writer;
    try {
        writer.emplace(partial.path,
                       Mp4Writer::Format{.width = int(size.width), .height = int(size.height), .framesPerSecond = fps});
    } catch (const Mp4Error& e) {
        throw SenseFailure(std::string("the recording could not be made: ") + e.what());
    }

    const auto& clock = *setup_.clock;
    // False means either time ran out or the token fired; the check inside tells them apart.
    if (!sleeper->waitFor([&] { return current() != nullptr; }, clock.now() + setup_.firstFrameWait, cancel.get())) {
        checkCancelled(cancel);
        throw SenseFailure(ClipSentences::noFrames);
    }
    // Taken after the first frame came, so the wait for it is not part of the recording.
    const double start = clock.now();
    try {
        for (std::int64_t index = 0; index < frameCount;) {
            // Computed from the start each time, so small delays do not add up over a long
            // recording.
            const double due = start + double(index) / fps;
            // An interrupted sleep leaves the loop, and the check after it throws the
            // cancellation.
            if (clock.now() < due && !sleeper->sleep(due - clock.now(), cancel.get())) break;
            // Late frames are skipped, so the recording keeps to the clock.
            index = std::max(index, static_cast<std::int64_t>(std::floor((clock.now() - start) * fps + 1e-9)));
            if (index >= frameCount) break;
            const auto frame = current();
            // When the screen sends nothing new, the same frame is written again at the next
            // index. If the crop gives no picture, the index passes without a frame.
            if (const auto picture = frame ? frame->picture.cropped(FrameFeed::pixelsOf(*frame, shown)) : std::nullopt)
                writer->add(*picture, index);
            ++index;
        }
        checkCancelled(cancel);
        const double end = start + double(frameCount) / fps;
        // The last frame begins one interval before the end: with 30 frames at 15 fps it is due at
        // 1.933 s, and the call waits until 2 s.
        if (clock.now() < end && !sleeper->sleep(end - clock.now(), cancel.get())) checkCancelled(cancel);
        writer->finish();
    } catch (const Mp4Error& e) {
        throw SenseFailure(std::string("the recording could not be made: ") + e.what());
    }
    // Read before the writer goes. These are the encoder's even sides, which may be a pixel below
    // the requested size.
    const int width = writer->width(), height = writer->height();
    writer.reset();
    stream.reset();
    // The last point where cancelling discards the recording.
    checkCancelled(cancel);
    const auto final = publish(partial.path, folder, base, ".mp4");
    partial.keep = true;
    putOnPasteboard(final, nullptr, ClipSentences::recordingNotOnPasteboardBefore);
    // The length comes from the frame count, so a request for 2.5 s at 15 fps reports 38/15, about
    // 2.53 s.
    return {.path = final.string(),
            .width = width,
            .height = height,
            .seconds = double(frameCount) / fps,
            .bytes = sizeOf(final)};
}

}  // namespace ToviSense
