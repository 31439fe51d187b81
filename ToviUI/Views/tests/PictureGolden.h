#pragma once
// A window's picture against its golden PNG in tests/data/goldens, with a
// tolerance for anti-aliasing. A golden is written only by
// scripts/update-view-goldens (TOVI_UPDATE_GOLDENS=1); a missing one fails,
// and a differing picture is left beside it as NAME.seen.png.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// Every text the window draws, one line each: its box in the picture's
// pixels (cut by what clips it), the contrast it needs (3 for large type,
// 4.5 otherwise) and its words. Fading or transparent texts are left out,
// and marks without a letter or digit (a "·" between two words).
inline std::string drawnTextBoxes(QQuickWindow& window) {
    std::string out = "# x\ty\twidth\theight\tneeds\ttext (scripts/check-view-colours measures these)\n";
    const double scale = window.effectiveDevicePixelRatio();
    const QRectF whole(0, 0, window.width(), window.height());
    std::function<void(QQuickItem*, QRectF, double)> visit = [&](QQuickItem* at, QRectF shown, double opacity) {
        if (!at->isVisible()) return;
        opacity *= at->opacity();
        if (opacity < 0.99) return;
        const QRectF box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
        if (at->clip()) shown = shown.intersected(box);
        const bool isText =
            at->inherits("QQuickText") || at->inherits("QQuickTextEdit") || at->inherits("QQuickTextInput");
        const QString words =
            at->inherits("QQuickTextInput") ? at->property("displayText").toString() : at->property("text").toString();
        const QRectF drawn = box.intersected(shown);
        const bool hasWords = std::any_of(words.begin(), words.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (isText && hasWords && drawn.width() >= 2 && drawn.height() >= 2) {
            const QFont font = at->property("font").value<QFont>();
            const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
            const bool large = pixels >= 24 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
            const QRect in = QRectF(drawn.topLeft() * scale, drawn.size() * scale).toAlignedRect();
            QString line = words.simplified();
            line.replace(QLatin1Char('\t'), QLatin1Char(' '));
            out += std::to_string(in.x()) + "\t" + std::to_string(in.y()) + "\t" + std::to_string(in.width()) + "\t" +
                   std::to_string(in.height()) + "\t" + (large ? "3" : "4.5") + "\t" + line.toStdString() + "\n";
        }
        for (auto* child : at->childItems()) visit(child, shown, opacity);
    };
    visit(window.contentItem(), whole, 1.0);
    return out;
}

// The picture against its golden, and the texts' boxes against theirs
// (NAME.texts beside it), which the colour check measures in the golden.
inline void expectLooksAsGolden(QQuickWindow& window, const std::string& name) {
    const QImage image = window.grabWindow();
    const std::string boxes = drawnTextBoxes(window);
    expectLooksAsGolden(image, name);
    const auto path =
        ToviPlatform::Files::Path(TOVI_SOURCE_ROOT) / "ToviUI/Views/tests/data/goldens" / (name + ".texts");
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        ToviPlatform::Files::writeAtomic(path, boxes, 0644);
        return;
    }
    const auto file = ToviPlatform::Files::read(path);
    ASSERT_TRUE(file.ok()) << "no text boxes " << path << " (scripts/update-view-goldens writes them)";
    EXPECT_EQ(file.data, boxes) << "the texts moved since " << path << " was written (scripts/update-view-goldens)";
}

// The looks a golden is taken in: the light scheme (the state's plain
// name), the dark one and increased contrast in each.
struct NamedLook {
    const char* suffix;
    Appearance appearance;
};
inline const NamedLook goldenLooks[] = {
    {"", {}},
    {"-dark", {.scheme = ColourScheme::dark}},
    {"-contrast", {.contrast = ColourContrast::increased}},
    {"-dark-contrast", {.scheme = ColourScheme::dark, .contrast = ColourContrast::increased}},
};

}  // namespace ToviUI
