/*
 * Moves between screens by setting observable fields; a focus request is a counter raised after
 * the destination is set, so asking twice announces twice.
 */
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {

ToviRouter& ToviRouter::shared() {
    // Not deleted, so no destructor at exit can pull it from under other static objects.
    static auto* router = new ToviRouter();
    return *router;
}

void ToviRouter::go(const ToviDestination& to) {
    destination.set(to);
    if (const auto* settings = to.asSettings(); settings && settings->pane != lastSettingsPane.get())
        lastSettingsPane.set(settings->pane);
}

void ToviRouter::focusComposer() {
    if (!destination.get().isHome()) destination.set(ToviDestination::home());
    focusComposerTick.modify([](std::int64_t& tick) { ++tick; });
}

void ToviRouter::focusKeyField() {
    go(ToviDestination::settings(SettingsPane::model));
    focusKeyFieldTick.modify([](std::int64_t& tick) { ++tick; });
}

}  // namespace ToviUI
