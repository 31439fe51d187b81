/*
 * Decides what the row for the model server shows and carries out its controls, keeping no state
 * between calls. The presentation is worked out from the inputs and the time passed in: one case
 * is settled here and the rest go to ModelServerPresentation::make. Its controls and detail come
 * back unfiltered, so the drawing side has to ask shows and showsDetail about them. A chosen
 * control goes to perform, which passes it to the app's actions or to the router.
 */
#include "ToviUI/Settings/ModelServerStatusRow.h"

#include <algorithm>
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviUI::ModelServerStatusRow {

using Control = ModelServerPresentation::Control;

std::optional<ModelServerPresentation> presentation(const Inputs& in, ToviPlatform::Date now,
                                                    const UICalendar& calendar, std::string_view locale) {
    const auto* down = in.server.asDown();
    // A server that is down with canStart false does not count, so its row still comes from make.
    const bool wouldStart = in.server.asFailed() || (down && down->canStart);
    // Every condition must hold; with server hours enabled, for example, the usual row appears.
    // The settings link is the only control here, so this row offers no start.
    if (!in.compact && !in.sharedServer && in.modelSettings.provider == UIProvider::selfHosted &&
        UIModelSettings::isToviServer(in.modelSettings.baseURL) && !in.settings.serverHours.enabled && wouldStart)
        return ModelServerPresentation{
            .indicator = ModelServerPresentation::Indicator::warning,
            .title = "Connect a model",
            .detail = in.signedIn ? ToviPlatform::AssistantName::named("Choose @NAME@ Fast in Model settings.")
                                  : "Choose a model in Model settings.",
            .detailLines = 2,
            .controls = {Control::settings},
            .announcement = "Connect a model",
            .resumeHelp = ""};
    return ModelServerPresentation::make(in.server, in.hours, in.modelLabel, in.modelSettings.baseURL,
                                         in.settings.serverHost, in.sharedServer, in.signedIn, now, calendar, locale);
}

std::string_view title(Control control) {
    switch (control) {
        case Control::start:
            return "Start server";
        case Control::checkAgain:
            return "Check again";
        case Control::settings:
            return "Model settings";
        case Control::cancel:
            return "Cancel";
        case Control::skipToday:
            return "Skip today";
        case Control::resume:
            return "Resume server hours";
    }
    return "";
}

// The compact row sits in the model settings form, where the link would lead back to the same
// place.
bool shows(Control control, bool compact) { return !(compact && control == Control::settings); }

bool showsDetail(const ModelServerPresentation& presentation, bool compact, std::string_view modelLabel) {
    // An empty detail is refused first, so an empty model label cannot matter in the comparison
    // below.
    if (presentation.detail.empty()) return false;
    return !compact || presentation.detail != modelLabel;
}

std::string startHelp(UIServerHost host) { return "Starts the server on " + std::string(displayTitle(host)); }

StartKind startKind(const ModelServerPresentation& presentation) {
    const auto& c = presentation.controls;
    // Looks only for resume, wherever it stands in the list; a row without it, even one with no
    // controls, gives affirm.
    return std::find(c.begin(), c.end(), Control::resume) != c.end() ? StartKind::neutral : StartKind::affirm;
}

void perform(ModelServerPresentation::Control control, const AppActions& actions, ToviRouter& router) {
    using Control = ModelServerPresentation::Control;
    switch (control) {
        case Control::start:
            return actions.startModelServer();
        case Control::checkAgain:
            return actions.refreshModelServer();
        case Control::settings:
            return router.go(ToviDestination::settings(SettingsPane::model));
        case Control::cancel:
            return actions.cancelModelServerStart();
        case Control::skipToday:
            return actions.skipServerHoursNow();
        case Control::resume:
            return actions.resumeServerHoursNow();
    }
}

}  // namespace ToviUI::ModelServerStatusRow
