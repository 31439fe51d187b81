#pragma once
// Stills (PNG) and recordings (MP4, H.264) of a rectangle of the screen,
// saved in a folder `Tovi` under the person's Pictures and Movies folders
// as "<name> Capture <date>.png" and "<name> Recording <date>.mp4"
// (the date as yyyy-MM-dd 'at' HH.mm.ss) and put on the pasteboard. A
// recording is written as a hidden partial file beside its final name and
// renamed once complete; a stopped recording leaves nothing behind.
// Recordings take their frames from a capture stream of the display and
// pace them on the injected clock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Pasteboard.h"

namespace ToviSense {

struct ClipFolders {
    std::filesystem::path stills;      // Pictures/Tovi
    std::filesystem::path recordings;  // Movies/Tovi

    // Under the person's Pictures and Movies folders (XDG user dirs), read now.
    [[nodiscard]] static ClipFolders standard();
};

namespace ClipSentences {
inline const std::string notAllowed = ToviCore::AssistantName::named(
    "@NAME@ is not allowed to record the screen; the person can allow it in System Settings, Privacy & "
    "Security, Screen & System Audio Recording");
inline const std::string noCapture =
    ToviCore::AssistantName::named("this copy of @NAME@ cannot take pictures of the screen; tell the person");
inline constexpr const char* offScreen = "that area is on no display; look again and pick an area on the screen";
inline constexpr const char* noFrames = "the screen gave no picture to record; look again and retry";
// The saved file's path goes between the two parts.
inline constexpr const char* stillNotOnPasteboardBefore = "the picture was saved as ";
inline constexpr const char* recordingNotOnPasteboardBefore = "the recording was saved as ";
inline constexpr const char* notOnPasteboardAfter =
    " but could not be put on the clipboard, so it cannot be pasted; tell the person where it is";
}  // namespace ClipSentences

class ScreenClipper : public ToviCore::ScreenClipping {
public:
    struct Setup {
        ClipFolders folders = ClipFolders::standard();
        // None: the general pasteboard of the installed desktop, at each clip.
        std::shared_ptr<ToviPlatform::Pasteboard> pasteboard;
        // Asked at each clip: applications whose windows stay out of the picture.
        std::function<std::set<std::string>()> excludedBundleIDs;
        // Pacing of recordings (defaults: the system clock and a real sleeper)
        // and the dates in the names (default: the system's).
        const ToviCore::Clock* clock = nullptr;
        ToviCore::Sleeper* sleeper = nullptr;
        const ToviCore::WallClock* wallClock = nullptr;
        int framesPerSecond = 15;
        std::int64_t recordingMaxEdge = 1920;  // pixels of the longer side of a recording
        double firstFrameWait = 3;             // seconds a recording waits for the stream's first frame
    };

    explicit ScreenClipper(Setup setup);

    // Throws SenseFailure with the sentence to show; CancellationError when `cancel` fires.
    ToviCore::ClipFile still(const ToviCore::Rect& of, const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    ToviCore::ClipFile record(const ToviCore::Rect& area, double seconds,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // "<prefix> yyyy-MM-dd 'at' HH.mm.ss" of the wall clock's date, in the current time zone.
    [[nodiscard]] std::string baseName(const std::string& prefix) const;
    // The final name in `folder` that no file holds yet: base + ext, else base + " 2" + ext, and so on.
    [[nodiscard]] static std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& base,
                                                        const std::string& extension);
    // The hidden file a clip is written to before it gets its name.
    [[nodiscard]] static std::filesystem::path partialName(const std::filesystem::path& final);

private:
    [[nodiscard]] std::vector<std::int32_t> excludedPIDs() const;
    [[nodiscard]] std::filesystem::path publish(const std::filesystem::path& partial,
                                                const std::filesystem::path& folder, const std::string& base,
                                                const std::string& extension) const;
    void putOnPasteboard(const std::filesystem::path& file, const std::string* png, const char* before) const;

    Setup setup_;
};

}  // namespace ToviSense
