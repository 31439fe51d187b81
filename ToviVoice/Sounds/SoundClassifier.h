#pragma once
// One streaming run of the desktop's sound classifier over audio of one
// format: buffers in, in order; each analysed window out with the
// confidences of every reported label (0 for those it did not see) and its
// end in seconds from the first frame given. Windows and the one failure
// are told on the thread that calls analyze() or finish(). A classifier is
// never restarted: a new stream gets a new one.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SoundClassification.h"
#include "ToviVoice/Audio/PCMBuffer.h"
#include "ToviVoice/Sounds/SoundDecider.h"

namespace ToviVoice {

class SoundClassifier {
public:
    static constexpr double windowSeconds = 1.0;
    static constexpr double overlap = 0.75;

    using WindowCallback = std::function<void(const LabelConfidences&, double endSeconds)>;
    using FailureCallback = std::function<void(const std::string&)>;

    // On the installed desktop's classifier; throws its error (or
    // DesktopUnavailable) when the stream cannot start.
    explicit SoundClassifier(PCMFormat format);
    ~SoundClassifier();
    SoundClassifier(const SoundClassifier&) = delete;
    SoundClassifier& operator=(const SoundClassifier&) = delete;

    // The installed classifier's labels; empty when there is none.
    [[nodiscard]] static std::vector<std::string> knownClasses();

    void setOnWindow(WindowCallback callback);
    void setOnFailure(FailureCallback callback);
    [[nodiscard]] const PCMFormat& format() const { return format_; }

    // A buffer of another format, or of no frames, is ignored.
    void analyze(const PCMBuffer& buffer);
    void finish();

private:
    struct Callbacks {
        std::mutex lock;
        WindowCallback onWindow;
        FailureCallback onFailure;
        bool failed = false;
    };
    const PCMFormat format_;
    const std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
    std::unique_ptr<ToviPlatform::SoundAnalysis> analysis_;
    std::vector<float> interleaved_;
};

}  // namespace ToviVoice
