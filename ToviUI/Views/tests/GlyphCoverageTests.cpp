// Every symbol the views draw has a glyph in the window's font (DejaVu
// Sans, as on this host): none shows as a missing-glyph box.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <set>

namespace ToviUI {
namespace {

// The characters past general punctuation a source spells, literally or as \uXXXX (pairs joined).
std::set<char32_t> symbolsIn(const QString& text) {
    std::set<char32_t> out;
    QString decoded = text;
    static const QRegularExpression escape(QStringLiteral(R"(\\u([0-9A-Fa-f]{4}))"));
    QString joined;
    qsizetype last = 0;
    for (auto match = escape.globalMatch(decoded); match.hasNext();) {
        const auto m = match.next();
        joined += decoded.mid(last, m.capturedStart() - last);
        joined += QChar(static_cast<char16_t>(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    joined += decoded.mid(last);
    for (const char32_t c : joined.toUcs4())
        if (c >= 0x2000 && c != 0x2019 && c != 0x201C && c != 0x201D && c != 0x2026 && c != 0x2013 && c != 0x2014)
            out.insert(c);
    return out;
}

TEST(GlyphCoverage, EverySymbolOfTheViewsIsInTheWindowsFont) {
    const QFont font(QStringLiteral("DejaVu Sans"));
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    const QFontMetrics metrics(font);
    const QString root = QStringLiteral(TOVI_SOURCE_ROOT "/ToviUI/Views");
    QStringList files;
    for (const auto& name : QDir(root + "/qml").entryList({QStringLiteral("*.qml")})) files << root + "/qml/" + name;
    files << root + "/SymbolGlyphs.cpp";
    ASSERT_GT(files.size(), 10);
    for (const auto& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const char32_t c : symbolsIn(QString::fromUtf8(file.readAll())))
            EXPECT_TRUE(metrics.inFontUcs4(c))
                << "U+" << std::hex << static_cast<unsigned>(c) << " in " << path.toStdString();
    }
}

}  // namespace
}  // namespace ToviUI
