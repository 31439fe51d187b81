#pragma once
// A window's picture against its golden PNG in tests/data/goldens, with a
// tolerance for anti-aliasing. A golden is written only by
// scripts/update-view-goldens (TOVI_UPDATE_GOLDENS=1); a missing one fails,
// and a differing picture is left beside it as NAME.seen.png.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQmlContext>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

inline QRectF sceneBox(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Calls `f(item, shown)` for every item the window draws opaque, in paint
// order; `shown` is the part of the window its clipping leaves.
inline void forEachDrawnItem(QQuickWindow& window, const std::function<void(QQuickItem*, const QRectF&)>& f) {
    std::function<void(QQuickItem*, QRectF, double)> visit = [&](QQuickItem* at, QRectF shown, double opacity) {
        if (!at->isVisible()) return;
        opacity *= at->opacity();
        if (opacity < 0.99) return;
        if (at->clip()) shown = shown.intersected(sceneBox(at));
        f(at, shown);
        for (auto* child : at->childItems()) visit(child, shown, opacity);
    };
    visit(window.contentItem(), QRectF(0, 0, window.width(), window.height()), 1.0);
}

// A box in the picture's pixels, and a name, as the columns of a list line.
inline std::string listLine(QQuickWindow& window, const QRectF& box, const std::string& kind, QString name) {
    const double scale = window.effectiveDevicePixelRatio();
    const QRect in = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect();
    name = name.simplified();
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return std::to_string(in.x()) + "\t" + std::to_string(in.y()) + "\t" + std::to_string(in.width()) + "\t" +
           std::to_string(in.height()) + "\t" + kind + "\t" + name.toStdString() + "\n";
}

// Every text the window draws, one line each: its box in the picture's
// pixels (cut by what clips it), the contrast it needs (3 for large type,
// 4.5 otherwise) and its words. Fading or transparent texts are left out,
// and marks without a letter or digit (a "·" between two words).
inline std::string drawnTextBoxes(QQuickWindow& window) {
    std::string out = "# x\ty\twidth\theight\tneeds\ttext (scripts/check-view-colours measures these)\n";
    forEachDrawnItem(window, [&](QQuickItem* at, const QRectF& shown) {
        const bool isText =
            at->inherits("QQuickText") || at->inherits("QQuickTextEdit") || at->inherits("QQuickTextInput");
        const QString words =
            at->inherits("QQuickTextInput") ? at->property("displayText").toString() : at->property("text").toString();
        const QRectF drawn = sceneBox(at).intersected(shown);
        const bool hasWords = std::any_of(words.begin(), words.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!isText || !hasWords || drawn.width() < 2 || drawn.height() < 2) return;
        const QFont font = at->property("font").value<QFont>();
        const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
        const bool large = pixels >= 24 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
        out += listLine(window, drawn, large ? "3" : "4.5", words);
    });
    return out;
}

// Every control whose edge tells it apart, one line each: the box its
// edge is drawn on, in the picture's pixels, its kind and its name. A
// field's edge and a switch's or check box's mark always do; a button or
// a drop-down is told by its words, and its edge counts only where the
// look draws one on every button (increased contrast). Disabled controls,
// flat buttons and controls under an open popup are left out.
inline std::string drawnControlEdges(QQuickWindow& window) {
    std::string out = "# x\ty\twidth\theight\tkind\tname (scripts/check-view-colours measures their edges at 3:1)\n";
    const auto increased = [](QQuickItem* at) {
        const auto* context = qmlContext(at);
        const auto* bridge = context ? context->contextProperty(QStringLiteral("theme")).value<QObject*>() : nullptr;
        return bridge && bridge->property("increasedContrast").toBool();
    };
    std::vector<std::pair<QQuickItem*, QRectF>> popups;
    forEachDrawnItem(window, [&](QQuickItem* at, const QRectF&) {
        if (at->inherits("QQuickPopupItem")) popups.emplace_back(at, sceneBox(at));
    });
    const auto covered = [&](QQuickItem* at, const QRectF& box) {
        return std::any_of(popups.begin(), popups.end(), [&](const auto& popup) {
            return !popup.first->isAncestorOf(at) && popup.second.intersects(box);
        });
    };
    forEachDrawnItem(window, [&](QQuickItem* at, const QRectF& shown) {
        // An inactive control needs no edge; a flat button is its words.
        if (!at->isEnabled() || (at->property("flat").toBool() && !at->property("highlighted").toBool())) return;
        const char* kind = nullptr;
        const char* part = "background";
        if (at->inherits("QQuickTextField") || (at->inherits("QQuickTextArea") && !at->property("readOnly").toBool())) {
            kind = "field";
        } else if (at->inherits("QQuickSwitch") || at->inherits("QQuickCheckBox")) {
            kind = at->inherits("QQuickSwitch") ? "switch" : "check box";
            part = "indicator";
        } else if ((at->inherits("QQuickButton") || at->inherits("QQuickComboBox")) && increased(at)) {
            kind = at->inherits("QQuickComboBox") ? "drop-down" : "button";
        }
        auto* edge = kind ? at->property(part).value<QQuickItem*>() : nullptr;
        if (!edge || !edge->isVisible()) return;
        const QRectF drawn = sceneBox(edge);
        // Only a control wholly in view: a cut edge is not the control's.
        if (!shown.contains(drawn) || covered(at, drawn) || drawn.width() < 4 || drawn.height() < 4) return;
        QString name = at->property("text").toString();
        for (const char* other : {"displayText", "placeholderText", "objectName"})
            if (name.isEmpty()) name = at->property(other).toString();
        out += listLine(window, drawn, kind, name);
    });
    return out;
}

// What a window lists beside its golden (NAME.texts, NAME.controls)
// against the file there; written with the golden.
inline void expectListAsWritten(const std::string& listed, const std::string& name, const char* what) {
    const auto path = ToviPlatform::Files::Path(TOVI_SOURCE_ROOT) / "ToviUI/Views/tests/data/goldens" / name;
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        ToviPlatform::Files::writeAtomic(path, listed, 0644);
        return;
    }
    const auto file = ToviPlatform::Files::read(path);
    ASSERT_TRUE(file.ok()) << "no " << what << " " << path << " (scripts/update-view-goldens writes them)";
    EXPECT_EQ(file.data, listed) << "the " << what << " moved since " << path
                                 << " was written (scripts/update-view-goldens)";
}

// The picture against its golden, and the boxes of its texts and of its
// controls' edges against theirs (NAME.texts, NAME.controls beside it),
// which the colour check measures in the golden.
inline void expectLooksAsGolden(QQuickWindow& window, const std::string& name) {
    const QImage image = window.grabWindow();
    const std::string texts = drawnTextBoxes(window);
    const std::string controls = drawnControlEdges(window);
    expectLooksAsGolden(image, name);
    expectListAsWritten(texts, name + ".texts", "texts");
    expectListAsWritten(controls, name + ".controls", "controls");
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
