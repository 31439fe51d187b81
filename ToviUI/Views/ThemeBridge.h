#pragma once
// The look as QML reads it: one object, `theme` in every window's context,
// whose colours follow the desktop's scheme and contrast as they change and
// whose durations shorten under reduced motion. The application's palette
// (what the stock controls draw with) follows it too.
#include <QColor>
#include <QObject>
#include <QPalette>

#include "ToviUI/Look/Theme.h"
#include "ToviUI/ViewLogic/PresenceOrb.h"

class QQmlContext;
class QWindow;

namespace ToviUI {

class ThemeBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(int spring READ spring NOTIFY changed)
    Q_PROPERTY(int snap READ snap NOTIFY changed)
    Q_PROPERTY(int press READ press NOTIFY changed)
    Q_PROPERTY(QColor window READ window NOTIFY changed)
    Q_PROPERTY(QColor sidebar READ sidebar NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY changed)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
    Q_PROPERTY(QColor hoverFill READ hoverFill NOTIFY changed)
    Q_PROPERTY(QColor selectionFill READ selectionFill NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor emberText READ emberText NOTIFY changed)
    Q_PROPERTY(QColor fail READ fail NOTIFY changed)
    Q_PROPERTY(QColor okText READ okText NOTIFY changed)
    Q_PROPERTY(QColor tealText READ tealText NOTIFY changed)
    Q_PROPERTY(QColor warnText READ warnText NOTIFY changed)
    Q_PROPERTY(QColor indigoText READ indigoText NOTIFY changed)
    Q_PROPERTY(QColor link READ link NOTIFY changed)
    Q_PROPERTY(QColor ember READ ember NOTIFY changed)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY changed)
    Q_PROPERTY(QColor teal READ teal NOTIFY changed)
    Q_PROPERTY(QColor ok READ ok NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    Q_PROPERTY(QColor stopFill READ stopFill NOTIFY changed)
    Q_PROPERTY(QColor affirmFill READ affirmFill NOTIFY changed)
    Q_PROPERTY(QColor affirmFillEnd READ affirmFillEnd NOTIFY changed)
    Q_PROPERTY(QColor neutralFill READ neutralFill NOTIFY changed)
    Q_PROPERTY(QColor onFill READ onFill NOTIFY changed)
    Q_PROPERTY(int display READ display CONSTANT)
    Q_PROPERTY(int title READ title CONSTANT)
    Q_PROPERTY(int request READ request CONSTANT)
    Q_PROPERTY(int reply READ reply CONSTANT)
    Q_PROPERTY(int body READ body CONSTANT)
    Q_PROPERTY(int label READ label CONSTANT)
    Q_PROPERTY(int caption READ caption CONSTANT)
    Q_PROPERTY(int spaceLarge READ spaceLarge CONSTANT)
    Q_PROPERTY(int radiusCard READ radiusCard CONSTANT)

public:
    explicit ThemeBridge(QObject* parent = nullptr);

    // The one look of the process's windows (made on the main thread at first use).
    [[nodiscard]] static ThemeBridge& shared();
    // Puts the shared look in a window's context as `theme`.
    static void expose(QQmlContext& context);
    // After a window's QML has loaded: its stock controls start in their own
    // style's colours (the controls' theme starts with the first QML that
    // uses them, after the palette was set), so the window is told to take
    // the application's palette, as on a change of look.
    static void windowLoaded(QWindow* window);

    void apply(const Appearance& appearance);
    [[nodiscard]] const Appearance& appearance() const { return appearance_; }
    [[nodiscard]] const Palette& colours() const { return palette_; }
    // The stock controls' palette from the theme's colours.
    [[nodiscard]] QPalette controlPalette() const;

    // How long an animation of `milliseconds` runs.
    Q_INVOKABLE int duration(int milliseconds) const;
    // The text colour a view model names: "ok", "ember", "teal", "orange",
    // "fail" or "secondary"; anything else is the plain text colour.
    Q_INVOKABLE QColor tint(const QString& name) const;
    // A fill as it is drawn pressed: its brightness lowered by 0.08.
    Q_INVOKABLE QColor pressed(const QColor& colour) const;
    // `colour` at `alpha` (for a tint of a theme colour).
    Q_INVOKABLE QColor faded(const QColor& colour, double alpha) const;
    // Whether a spinner turns: `still` is the view's `theme.reduceMotion`
    // (an argument, so that its binding follows it), `drawn` that it is
    // visible and not wholly transparent, `windowVisibility` its window's
    // (a QWindow::Visibility).
    Q_INVOKABLE bool spinnerTurns(bool still, bool drawn, int windowVisibility) const;
    // A key's name as its cap shows it, in every window's key caps.
    Q_INVOKABLE QString keyCap(const QString& key) const;
    // Where an item so drawn, in a window of that visibility, would move.
    [[nodiscard]] static MotionPlace motionPlace(bool drawn, int windowVisibility);

    [[nodiscard]] bool dark() const { return appearance_.scheme == ColourScheme::dark; }
    [[nodiscard]] bool increasedContrast() const { return appearance_.contrast == ColourContrast::increased; }
    [[nodiscard]] bool reduceMotion() const { return appearance_.reduceMotion; }
    [[nodiscard]] double borderWidth() const { return palette_.cardBorderWidth; }
    [[nodiscard]] int spring() const { return duration(motion.spring); }
    [[nodiscard]] int snap() const { return duration(motion.snap); }
    [[nodiscard]] int press() const { return duration(motion.press); }
    [[nodiscard]] QColor window() const { return qt(palette_.window); }
    [[nodiscard]] QColor sidebar() const { return qt(palette_.sidebar); }
    [[nodiscard]] QColor panel() const { return qt(palette_.panel); }
    [[nodiscard]] QColor cardFill() const { return qt(palette_.cardFill); }
    [[nodiscard]] QColor cardBorder() const { return qt(palette_.cardBorder); }
    [[nodiscard]] QColor hoverFill() const { return qt(palette_.hoverFill); }
    [[nodiscard]] QColor selectionFill() const { return qt(palette_.selectionFill); }
    [[nodiscard]] QColor divider() const { return qt(palette_.divider); }
    [[nodiscard]] QColor fieldBorder() const { return qt(palette_.fieldBorder); }
    [[nodiscard]] QColor focusRing() const { return qt(palette_.focusRing); }
    [[nodiscard]] QColor text() const { return qt(palette_.text); }
    [[nodiscard]] QColor secondaryText() const { return qt(palette_.secondaryText); }
    [[nodiscard]] QColor emberText() const { return qt(palette_.emberText); }
    [[nodiscard]] QColor fail() const { return qt(palette_.fail); }
    [[nodiscard]] QColor okText() const { return qt(palette_.okText); }
    [[nodiscard]] QColor tealText() const { return qt(palette_.tealText); }
    [[nodiscard]] QColor warnText() const { return qt(palette_.warnText); }
    [[nodiscard]] QColor indigoText() const { return qt(palette_.indigoText); }
    [[nodiscard]] QColor link() const { return qt(palette_.link); }
    [[nodiscard]] QColor ember() const { return qt(palette_.ember); }
    [[nodiscard]] QColor indigo() const { return qt(palette_.indigo); }
    [[nodiscard]] QColor teal() const { return qt(palette_.teal); }
    [[nodiscard]] QColor ok() const { return qt(palette_.ok); }
    [[nodiscard]] QColor warn() const { return qt(palette_.warn); }
    [[nodiscard]] QColor stopFill() const { return qt(palette_.stopFill); }
    [[nodiscard]] QColor affirmFill() const { return qt(palette_.affirmFill); }
    [[nodiscard]] QColor affirmFillEnd() const { return qt(palette_.affirmFillEnd); }
    [[nodiscard]] QColor neutralFill() const { return qt(palette_.neutralFill); }
    [[nodiscard]] QColor onFill() const { return qt(palette_.onFill); }
    [[nodiscard]] int display() const { return typeSizes.display; }
    [[nodiscard]] int title() const { return typeSizes.title; }
    [[nodiscard]] int request() const { return typeSizes.request; }
    [[nodiscard]] int reply() const { return typeSizes.reply; }
    [[nodiscard]] int body() const { return typeSizes.body; }
    [[nodiscard]] int label() const { return typeSizes.label; }
    [[nodiscard]] int caption() const { return typeSizes.caption; }
    [[nodiscard]] int spaceLarge() const { return spacing.large; }
    [[nodiscard]] int radiusCard() const { return radii.card; }

    [[nodiscard]] static QColor qt(const Colour& colour);

Q_SIGNALS:
    void changed();

private:
    Appearance appearance_;
    Palette palette_;
};

}  // namespace ToviUI
