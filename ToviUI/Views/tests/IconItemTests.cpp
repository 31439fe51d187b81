// The app's icons: one for every symbol the pane lists name, drawn at the
// size asked for in the colours asked for.
#include <gtest/gtest.h>

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "ToviUI/Settings/SettingsFields.h"
#include "ToviUI/Views/IconItem.h"

namespace ToviUI {
namespace {

// Checks the icon set by rendering icons to images and counting pixels by colour, so no reference
// pictures are needed. inksOf turns an image into an Inks tally, and the drawing tests compare its
// counts with one another and with a share of the image's area. The names under test come from the
// settings headers plus a short fixed list, and separately from a text search of the QML held in
// the resources. The last tests cover translucent ink, a missing size and names the set lacks.
struct Inks {
    int painted = 0;
    int inInk = 0;
    int inAccent = 0;
};

// Counts the painted pixels and those of each colour (their alpha aside).
Inks inksOf(const QImage& image, const QColor& ink, const QColor& accent) {
    Inks inks;
    // This format holds colour unmultiplied by alpha, so a half-covered edge pixel still shows its
    // full ink colour and can be matched.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    // Each channel may differ by up to 8: against a red of 40, 48 matches and 49 does not.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
               std::abs(a.blue() - b.blue()) <= 8;
    };
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QColor seen = plain.pixelColor(x, y);
            // Faint edge pixels carry too little colour to judge.
            if (seen.alpha() < 96) continue;
            ++inks.painted;
            // The two checks are independent: a blend of both colours counts only as painted, and
            // two colours close together would count a pixel twice.
            if (near(seen, ink)) ++inks.inInk;
            if (near(seen, accent)) ++inks.inAccent;
        }
    return inks;
}

std::vector<QString> namedSymbols() {
    std::vector<QString> symbols = {"clock.arrow.circlepath", "bookmark", "list.bullet.rectangle"};
    // The length is passed along with the pointer, so the conversion does not rely on a
    // terminating zero.
    for (const auto& header : SettingsPanes::headers())
        symbols.push_back(QString::fromUtf8(header.symbol.data(), static_cast<qsizetype>(header.symbol.size())));
    return symbols;
}

TEST(Icons, EverySymbolThePaneListsNameIsDrawnInItsInkAtEachSize) {
    const QColor ink(40, 90, 200);
    for (const auto& symbol : namedSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        // A missing symbol ends the whole test here, leaving the later ones unchecked.
        ASSERT_TRUE(hasIcon(symbol));
        for (const int side : {16, 32}) {
            const QImage image = drawIcon(symbol, ink, QColor(Qt::red), QSize(side, side));
            ASSERT_EQ(image.size(), QSize(side, side));
            const auto inks = inksOf(image, ink, QColor(Qt::red));
            // The floor is a twentieth of the area, rounded down: at 16 px 256 / 20 gives 12, so
            // 13 pixels pass; at 32 px it takes 52.
            EXPECT_GT(inks.painted, side * side / 20) << side << " px: the icon is drawn";
            EXPECT_EQ(inks.inInk, inks.painted) << side << " px: in the ink only";
        }
    }
}

// A symbol the views name but the set lacks would draw nothing: every
// literal `symbol: "…"` and every `Icon { … name: "…" }` of the views' QML.
TEST(Icons, EverySymbolTheViewsNameIsInTheSet) {
    // The quote must directly follow the colon, so a name chosen by an expression is not matched.
    // Within an Icon block the search crosses line breaks but stops at the first closing brace.
    const QRegularExpression named(QStringLiteral(R"re((?:\bsymbol:\s*|\bIcon\s*\{[^}]*?\bname:\s*)"([^"]*)")re"));
    // The pattern finds both forms, however the block is laid out.
    QStringList planted;
    for (auto match =
             named.globalMatch(QStringLiteral("ToviButton { symbol: \"a.b\" }\nIcon {\n  color: x\n  name: \"c\" }"));
         match.hasNext();)
        planted.push_back(match.next().captured(1));
    EXPECT_EQ(planted, (QStringList{QStringLiteral("a.b"), QStringLiteral("c")}));
    int views = 0;
    int symbols = 0;
    // Without a subdirectories flag, only files directly in this resource folder are visited.
    QDirIterator files(QStringLiteral(":/lanternfly"), {QStringLiteral("*.qml")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++views;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();) {
            const QString symbol = match.next().captured(1);
            // An empty symbol draws nothing on purpose.
            if (symbol.isEmpty()) continue;
            ++symbols;
            EXPECT_TRUE(hasIcon(symbol)) << file.fileName().toStdString() << " names " << symbol.toStdString();
        }
    }
    // These floors keep the test from passing when the folder is empty or the pattern matches
    // nothing.
    EXPECT_GT(views, 20);
    EXPECT_GT(symbols, 10);
}

TEST(Icons, TheAppsMarkTakesBothColours) {
    const QColor ink(Qt::white);
    const QColor accent(230, 110, 50);
    const QImage image = drawIcon(QStringLiteral("AppIcon"), ink, accent, QSize(52, 52));
    ASSERT_EQ(image.size(), QSize(52, 52));
    const auto inks = inksOf(image, ink, accent);
    // Edge pixels may mix the two colours, so the counts are compared with each other and not with
    // the painted total.
    EXPECT_GT(inks.inAccent, inks.inInk) << "a tile of the accent";
    EXPECT_GT(inks.inInk, 52 * 52 / 20) << "the lantern in the ink";
}

TEST(Icons, AFadedInkFadesTheIconAndAnEmptySizeIsTheDrawingsOwn) {
    const QImage faded = drawIcon(QStringLiteral("lock"), QColor(0, 255, 0, 128), QColor(Qt::red), QSize(16, 16));
    int strongest = 0;
    for (int y = 0; y < faded.height(); ++y)
        for (int x = 0; x < faded.width(); ++x) strongest = std::max(strongest, faded.pixelColor(x, y).alpha());
    // Ink of alpha 128 must peak between 101 and 129, which leaves one step for rounding; ignoring
    // its alpha would give 255.
    EXPECT_GT(strongest, 100);
    EXPECT_LE(strongest, 129);
    // A default QSize is invalid, -1 by -1, so the result shows each drawing's own dimensions.
    EXPECT_EQ(drawIcon(QStringLiteral("lock"), Qt::black, Qt::black, QSize()).size(), QSize(16, 16));
    EXPECT_EQ(drawIcon(QStringLiteral("AppIcon"), Qt::black, Qt::black, QSize()).size(), QSize(26, 26));
}

TEST(Icons, ASymbolTheSetLacksDrawsNothing) {
    // The slashed forms of "lock", a name the set does have, show that names are not tidied up
    // like paths.
    for (const char* symbol : {"no.such.symbol", "", "../qml/Main", "/lock", "lock/"}) {
        SCOPED_TRACE(symbol);
        EXPECT_FALSE(hasIcon(QString::fromUtf8(symbol)));
        EXPECT_TRUE(iconDrawing(QString::fromUtf8(symbol), Qt::black, Qt::black).isEmpty());
        EXPECT_TRUE(drawIcon(QString::fromUtf8(symbol), Qt::black, Qt::black, QSize(16, 16)).isNull());
    }
    // One item is reused so that a failed name is seen not to stick once a known one is set.
    IconItem item;
    item.setName(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(item.drawn());
    item.setName(QStringLiteral("lock"));
    EXPECT_TRUE(item.drawn());
}

}  // namespace
}  // namespace ToviUI
