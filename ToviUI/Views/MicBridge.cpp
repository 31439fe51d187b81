/*
 * Gives QML the talk button's look and forwards its presses to press_. Apart from the press, the
 * values are worked out from the model on each read; the observers only signal that they should be
 * read again. Mode changes are requested through the model's actions, and the shown mode follows
 * when the settings change.
 */
#include "ToviUI/Views/MicBridge.h"

#include <array>

#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

namespace {
// The context menu's modes, in its order.
constexpr std::array<UIListenMode, 3> menuModes = {UIListenMode::off, UIListenMode::continuous, UIListenMode::wakeWord};
}  // namespace

MicBridge::MicBridge(AppModel& model, std::shared_ptr<UIScheduler> scheduler, QObject* parent)
    : QObject(parent), model_(model), press_(model, std::move(scheduler)) {
    // The arc's values come from micLook as well, so a change of settings, listener or held talk
    // must refresh both groups of properties.
    auto announce = [this] {
        Q_EMIT changed();
        Q_EMIT levelChanged();
    };
    watches_.push_back(model_.settings.observe(announce));
    watches_.push_back(model_.listener.observe(announce));
    watches_.push_back(model_.talkHeld.observe(announce));
    // The level by itself refreshes only the arc, which spares the labels and the menu a new
    // reading at each step.
    watches_.push_back(model_.micLevel.observe([this] { Q_EMIT levelChanged(); }));
}

QString MicBridge::symbol() const { return qtext(micLook(model_).symbol); }
QString MicBridge::label() const { return QString::fromStdString(micLook(model_).label); }
QString MicBridge::help() const { return QString::fromStdString(micLook(model_).help); }
QString MicBridge::modeName() const { return QString::fromStdString(listenModeName(model_.settings.get().listenMode)); }

// The place of the current mode in menuModes: wakeWord gives 2. A mode not listed there gives 0,
// the same as off.
int MicBridge::modeIndex() const {
    for (std::size_t i = 0; i < menuModes.size(); ++i)
        if (menuModes[i] == model_.settings.get().listenMode) return static_cast<int>(i);
    return 0;
}

QStringList MicBridge::modeNames() const {
    QStringList names;
    for (const auto mode : menuModes) names.push_back(QString::fromStdString(listenModeName(mode)));
    return names;
}

template <typename Act>
void MicBridge::pressed(Act act) {
    // QML hears of the press only when pressing() really changed, so a move that leaves it as it
    // was sends no signal.
    const bool was = press_.pressing();
    act();
    if (was != press_.pressing()) Q_EMIT pressingChanged();
}

void MicBridge::down() {
    pressed([this] { press_.down(); });
}
void MicBridge::moved(double dx, double dy) {
    pressed([this, dx, dy] { press_.moved(dx, dy); });
}
void MicBridge::up() {
    pressed([this] { press_.up(); });
}
void MicBridge::focusLost() {
    pressed([this] { press_.focusLost(); });
}
void MicBridge::disappeared() {
    pressed([this] { press_.disappeared(); });
}

void MicBridge::stepMode() { model_.actions.get().setListenMode(nextListenMode(model_.settings.get().listenMode)); }

void MicBridge::pickMode(int index) {
    // An index outside 0 to 2 is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= menuModes.size()) return;
    model_.actions.get().setListenMode(menuModes[static_cast<std::size_t>(index)]);
}

}  // namespace ToviUI
