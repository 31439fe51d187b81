/*
 * Watches two model values and posts an announcement when the kind of either one changes. Each
 * handler compares the new kind with the last one recorded, stores it, then builds the text and
 * passes it to the post callback if one is set.
 */
#include "ToviUI/Settings/ServerAnnouncements.h"

#include "ToviUI/Settings/ModelServerPresentation.h"

namespace ToviUI {

// The kinds are read before the observers are registered, so the first notification is compared
// with the starting state.
ServerAnnouncements::ServerAnnouncements(AppModel& model, Setup setup)
    : model_(model),
      setup_(std::move(setup)),
      hoursKind_(ServerHoursFormat::kind(model.serverHours.get())),
      serverKind_(ModelServerPresentation::kind(model.modelServer.get())) {
    watches_.push_back(model_.serverHours.observe([this] { hoursChanged(); }));
    watches_.push_back(model_.modelServer.observe([this] { serverChanged(); }));
}

void ServerAnnouncements::hoursChanged() {
    std::string kind(ServerHoursFormat::kind(model_.serverHours.get()));
    if (kind == hoursKind_) return;
    // Recorded even when no text follows: going from holding to off posts nothing, but a later
    // return to holding is then announced.
    hoursKind_ = std::move(kind);
    const auto summary =
        ServerHoursFormat::summary(model_.serverHours.get(), setup_.now(), setup_.calendar, setup_.locale);
    if (summary && setup_.post) setup_.post({.text = "Server hours: " + *summary, .priority = Announcement::medium});
}

void ServerAnnouncements::serverChanged() {
    std::string kind(ModelServerPresentation::kind(model_.modelServer.get()));
    if (kind == serverKind_) return;
    serverKind_ = std::move(kind);
    // The host changes only detail lines, never the announcement.
    const auto presentation = ModelServerPresentation::make(
        model_.modelServer.get(), model_.modelLabel.get(), model_.modelSettings.get().baseURL, UIServerHost::aws,
        model_.sharedServer.get(), !model_.accountEmail.get().empty());
    if (presentation && setup_.post) setup_.post({.text = presentation->announcement, .priority = Announcement::high});
}

}  // namespace ToviUI
