/*
 * Turns the model's state into the values the orb is drawn from. The look is not cached: each read
 * works it out from the current mood and stillness, and the watches only signal that it should be
 * read again. With a fixed mood the model is not watched at all, and only theme changes signal.
 */
#include "ToviUI/Views/PresenceOrbBridge.h"

#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {

PresenceOrbBridge::PresenceOrbBridge(AppModel& model, bool still, bool animated, std::optional<PresenceMood> shown,
                                     QObject* parent)
    : QObject(parent), model_(model), still_(still), animated_(animated), shown_(shown) {
    // haloAlpha and still() read the theme, so its signal is passed on, for a fixed mood too.
    connect(&ThemeBridge::shared(), &ThemeBridge::changed, this, &PresenceOrbBridge::changed);
    if (shown_) return;
    // A mood change signals the level as well: leaving `hearing` drops level() to 0 even when the
    // microphone's value has not moved.
    auto mood = [this] {
        Q_EMIT changed();
        Q_EMIT levelChanged();
    };
    watches_.push_back(model_.confirm.observe(mood));
    watches_.push_back(model_.question.observe(mood));
    watches_.push_back(model_.listener.observe(mood));
    watches_.push_back(model_.talkHeld.observe(mood));
    watches_.push_back(model_.phase.observe(mood));
    watches_.push_back(model_.isRunning.observe(mood));
    watches_.push_back(model_.micLevel.observe([this] { Q_EMIT levelChanged(); }));
    watches_.push_back(model_.pointerTick.observe([this] { Q_EMIT tickChanged(); }));
}

bool PresenceOrbBridge::still() const { return still_ || ThemeBridge::shared().reduceMotion(); }

OrbLook PresenceOrbBridge::look() const { return orbLook(mood(), still()); }

double PresenceOrbBridge::haloAlpha() const { return ToviUI::haloAlpha(ThemeBridge::shared().dark()); }
double PresenceOrbBridge::pulseScale() const { return ToviUI::pulseScale(still()); }

QString PresenceOrbBridge::motion() const {
    switch (look().motion) {
        case OrbMotion::breathe:
            return QStringLiteral("breathe");
        case OrbMotion::spin:
            return QStringLiteral("spin");
        case OrbMotion::none:
            break;
    }
    return QStringLiteral("none");
}

bool PresenceOrbBridge::moves(bool drawn, int windowVisibility) const {
    return animated_ && orbMoves(look(), ThemeBridge::motionPlace(drawn, windowVisibility));
}

QString PresenceOrbBridge::value() const { return qtext(look().accessibilityValue); }

double PresenceOrbBridge::level() const {
    // A microphone level of 0.5 comes through as 0.5 while the model's mood is hearing and as 0 in
    // other moods; a fixed mood gives 0 even if it is hearing.
    return !shown_ && mood() == PresenceMood::hearing ? static_cast<double>(model_.micLevel.get()) : 0.0;
}

double PresenceOrbBridge::ringScale() const { return ToviUI::ringScale(level()); }
double PresenceOrbBridge::coreScale() const { return ToviUI::coreScale(level()); }

}  // namespace ToviUI
