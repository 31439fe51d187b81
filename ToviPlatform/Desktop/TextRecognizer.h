#pragma once
// The text recognition facility: text in a picture with boxes, candidates and
// confidences, and rectangle detection. Every back-end reads with the same
// on-device recogniser (ToviPlatform/Vision); the facility lets a back-end
// or a test put another in its place.
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"
#include "ToviPlatform/Vision/RectangleDetection.h"
#include "ToviPlatform/Vision/TextRecognition.h"

namespace ToviPlatform {

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    [[nodiscard]] virtual std::vector<std::string> supportedLanguages() = 0;
    // Throws Vision::TextRecognitionError.
    [[nodiscard]] virtual std::vector<Vision::TextObservation> recognize(const Picture& picture,
                                                                         const Vision::TextRequest& request) = 0;
    [[nodiscard]] virtual std::vector<Vision::DetectedRectangle> detectRectangles(
        const Picture& picture, const Vision::RectangleRequest& request) = 0;
    // Readings like `request` are coming: a recogniser that loads slowly may
    // start loading in the background. Returns at once; never throws.
    virtual void prepare(const Vision::TextRequest& request) { (void)request; }
};

// Tesseract, as ToviPlatform/Vision runs it.
class OnDeviceTextRecognizer : public TextRecognizer {
public:
    [[nodiscard]] std::vector<std::string> supportedLanguages() override { return Vision::supportedLanguages(); }
    [[nodiscard]] std::vector<Vision::TextObservation> recognize(const Picture& picture,
                                                                 const Vision::TextRequest& request) override {
        return Vision::recognizeText(picture, request);
    }
    [[nodiscard]] std::vector<Vision::DetectedRectangle> detectRectangles(
        const Picture& picture, const Vision::RectangleRequest& request) override {
        return Vision::detectRectangles(picture, request);
    }
    void prepare(const Vision::TextRequest& request) override { (void)Vision::prepareRecognizer(request); }
};

}  // namespace ToviPlatform
