#pragma once
// A window's picture against its golden PNG in tests/data/goldens, with a
// tolerance for anti-aliasing. A golden is written only by
// scripts/update-view-goldens (TOVI_UPDATE_GOLDENS=1); a missing one fails,
// and a differing picture is left beside it as NAME.seen.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviUI/Look/Theme.h"

namespace ToviUI {

// A channel may differ by this much, and this share of the pixels by more.
inline constexpr int channelTolerance = 24;
inline constexpr double differingShare = 0.004;

inline ToviPlatform::Picture pictureOf(const QImage& grabbed) {
    const QImage image = grabbed.convertToFormat(QImage::Format_ARGB32);
    ToviPlatform::Picture picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) std::memcpy(picture.row(y), image.constScanLine(y), picture.stride());
    return picture;
}

inline void expectLooksAsGolden(const QImage& image, const std::string& name) {
    const auto grabbed = pictureOf(image);
    ASSERT_FALSE(grabbed.empty());
    const auto path = ToviPlatform::Files::Path(TOVI_SOURCE_ROOT) / "ToviUI/Views/tests/data/goldens" / (name + ".png");
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        const auto png = ToviPlatform::Png::encode(grabbed);
        ASSERT_TRUE(png);
        ToviPlatform::Files::writeAtomic(path, *png, 0644);
        return;
    }
    const auto file = ToviPlatform::Files::read(path);
    ASSERT_TRUE(file.ok()) << "no golden " << path << " (scripts/update-view-goldens writes it)";
    const auto decoded = ToviPlatform::Png::decode(file.data);
    ASSERT_TRUE(std::holds_alternative<ToviPlatform::Picture>(decoded)) << path;
    const auto& golden = std::get<ToviPlatform::Picture>(decoded);
    const auto differing = grabbed.differingPixels(golden, channelTolerance);
    ASSERT_GE(differing, 0) << "the picture is " << grabbed.width() << "x" << grabbed.height() << ", the golden "
                            << golden.width() << "x" << golden.height();
    const auto allowed = static_cast<std::int64_t>(differingShare * grabbed.width() * grabbed.height());
    if (differing > allowed) {
        const auto seen = path.parent_path() / (name + ".seen.png");
        if (const auto png = ToviPlatform::Png::encode(grabbed)) ToviPlatform::Files::writeAtomic(seen, *png, 0644);
        FAIL() << differing << " pixels differ (at most " << allowed << "); the picture is in " << seen;
    }
}

inline void expectLooksAsGolden(QQuickWindow& window, const std::string& name) {
    expectLooksAsGolden(window.grabWindow(), name);
}

// The looks a golden is taken in: the light scheme (the state's plain
// name), the dark one and increased contrast.
struct NamedLook {
    const char* suffix;
    Appearance appearance;
};
inline const NamedLook goldenLooks[] = {
    {"", {}},
    {"-dark", {.scheme = ColourScheme::dark}},
    {"-contrast", {.contrast = ColourContrast::increased}},
};

}  // namespace ToviUI
