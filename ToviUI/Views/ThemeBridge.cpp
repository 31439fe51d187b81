/*
 * Holds the colours for the current appearance and hands them to the QML as the context property
 * theme, and to the stock controls as the application's palette. apply() is the way in for a new
 * appearance: it recomputes the palette, passes it to the controls if this is the shared theme,
 * and then raises changed. The remaining methods answer from that state or adjust a colour they
 * are given, without changing anything.
 */
#include "ToviUI/Views/ThemeBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <QQmlContext>

#include "ToviUI/ViewLogic/DockRules.h"

namespace ToviUI {

// palette_ is computed from appearance_, so appearance_ must be declared before it in the class:
// members are initialised in declaration order.
ThemeBridge::ThemeBridge(QObject* parent)
    : QObject(parent), palette_(palette(appearance_.scheme, appearance_.contrast)) {}

namespace {

ThemeBridge* sharedTheme = nullptr;

// The controls' palette is the application's, where there is a GUI application.
void setControlPalette(const ThemeBridge& theme) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setPalette(theme.controlPalette());
}

}  // namespace

ThemeBridge& ThemeBridge::shared() {
    // Made once and never destroyed: windows read it until the process ends.
    static auto* theme = [] {
        // Set before any apply() on it, which compares itself with this pointer.
        sharedTheme = new ThemeBridge;
        setControlPalette(*sharedTheme);
        return sharedTheme;
    }();
    return *theme;
}

void ThemeBridge::expose(QQmlContext& context) { context.setContextProperty(QStringLiteral("theme"), &shared()); }

void ThemeBridge::windowLoaded(QWindow* window) {
    if (!window) return;
    // Sent to this one window and handled before sendEvent returns, which is why the event can
    // live on the stack.
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(window, &change);
}

void ThemeBridge::apply(const Appearance& appearance) {
    // An equal appearance stops here, so nothing is recomputed and no binding runs again.
    if (appearance == appearance_) return;
    appearance_ = appearance;
    palette_ = palette(appearance.scheme, appearance.contrast);
    // Another instance changes its own colours only, not the application's. The controls get
    // theirs before changed is raised, so its handlers meet both up to date.
    if (this == sharedTheme) setControlPalette(*this);
    Q_EMIT changed();
}

QColor ThemeBridge::qt(const Colour& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

QPalette ThemeBridge::controlPalette() const {
    const auto& p = palette_;
    // Lays a fill over the window's colour, since a control may paint these roles with nothing of
    // the window behind them.
    const auto opaque = [&](const Colour& c) { return qt(over(c, p.window)); };
    QPalette out;
    out.setColor(QPalette::Window, qt(p.window));
    out.setColor(QPalette::WindowText, qt(p.text));
    out.setColor(QPalette::Base, qt(p.window));
    out.setColor(QPalette::AlternateBase, opaque(p.cardFill));
    out.setColor(QPalette::Text, qt(p.text));
    out.setColor(QPalette::PlaceholderText, qt(p.secondaryText));
    out.setColor(QPalette::Button, opaque(p.neutralFill));
    out.setColor(QPalette::ButtonText, qt(p.text));
    out.setColor(QPalette::BrightText, qt(p.onFill));
    out.setColor(QPalette::Highlight, qt(p.affirmFill));
    out.setColor(QPalette::HighlightedText, qt(p.onFill));
    out.setColor(QPalette::Link, qt(p.link));
    out.setColor(QPalette::LinkVisited, qt(p.link));
    out.setColor(QPalette::ToolTipBase, qt(p.panel));
    out.setColor(QPalette::ToolTipText, qt(p.text));
    out.setColor(QPalette::Light, opaque(p.hoverFill));
    out.setColor(QPalette::Midlight, opaque(p.divider));
    out.setColor(QPalette::Mid, opaque(p.fieldBorder));
    // The stock controls fill a highlighted button, a switch's track and a
    // slider's groove with it, and write white (BrightText) on the button:
    // the affirm fill, which white reaches the text contrast on.
    out.setColor(QPalette::Dark, qt(p.affirmFill));
    out.setColor(QPalette::Shadow, qt(p.text));
    // Disabled texts stay readable as disabled: the secondary colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        out.setColor(QPalette::Disabled, role, qt(p.secondaryText));
    return out;
}

int ThemeBridge::duration(int milliseconds) const { return animationDuration(milliseconds, appearance_); }

bool ThemeBridge::spinnerTurns(bool still, bool drawn, int windowVisibility) const {
    return ToviUI::spinnerTurns(still, motionPlace(drawn, windowVisibility));
}

QString ThemeBridge::keyCap(const QString& key) const { return QString::fromStdString(keyCapText(key.toStdString())); }

MotionPlace ThemeBridge::motionPlace(bool drawn, int windowVisibility) {
    const auto visibility = static_cast<QWindow::Visibility>(windowVisibility);
    // Every visibility but these two counts as shown, full screen and maximized included.
    return {.drawn = drawn, .windowShown = visibility != QWindow::Hidden && visibility != QWindow::Minimized};
}

QColor ThemeBridge::tint(const QString& name) const {
    const struct {
        const char* name;
        const Colour Palette::*colour;
    } tints[] = {{"ok", &Palette::okText},     {"ember", &Palette::emberText},
                 {"teal", &Palette::tealText}, {"orange", &Palette::warnText},
                 {"fail", &Palette::fail},     {"secondary", &Palette::secondaryText}};
    // Names match exactly, case included; an unknown one gets the plain text colour below.
    for (const auto& t : tints)
        if (name == QLatin1String(t.name)) return qt(palette_.*t.colour);
    return qt(palette_.text);
}

QColor ThemeBridge::pressed(const QColor& colour) const {
    float hue = 0, saturation = 0, value = 0, alpha = 0;
    colour.getHsvF(&hue, &saturation, &value, &alpha);
    // Darkens by a fixed step: a value of 0.50 becomes 0.42, and 0.05 stops at 0 instead of going
    // negative. Greys have no hue and report -1, which fromHsvF accepts.
    return QColor::fromHsvF(hue, saturation, std::max(0.0F, value - 0.08F), alpha);
}

QColor ThemeBridge::faded(const QColor& colour, double alpha) const {
    QColor out = colour;
    // Replaces the colour's own alpha and does not multiply it: a half-transparent colour faded to
    // 0.5 stays at 0.5.
    out.setAlphaF(static_cast<float>(alpha));
    return out;
}

}  // namespace ToviUI
