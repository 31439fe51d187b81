#pragma once
// What the model-server status row shows and offers, in the main window's
// dock (full) and in the model settings form (compact). The view draws it.
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/State/AppActions.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {

namespace ModelServerStatusRow {

struct Inputs {
    UIModelServer server;
    UIServerHoursState hours;
    std::string modelLabel;
    UIModelSettings modelSettings;
    UISettings settings;
    bool sharedServer = false;
    bool compact = false;
    bool signedIn = false;  // an account is signed in
};

// Nothing when the row shows nothing. In the main window an own server the
// person would have to start, with no server hours, points to Model
// settings instead.
[[nodiscard]] std::optional<ModelServerPresentation> presentation(const Inputs& inputs, ToviPlatform::Date now,
                                                                  const UICalendar& calendar, std::string_view locale);

// "Start server", "Check again", "Model settings", "Cancel", "Skip today",
// "Resume server hours".
[[nodiscard]] std::string_view title(ModelServerPresentation::Control control);
// Does what a control of the row offers: the server's start, check,
// cancel and the server hours' skip and resume through the actions, the
// settings link by turning to the Model pane.
void perform(ModelServerPresentation::Control control, const AppActions& actions, ToviRouter& router);
// The settings link is left out of the compact row.
[[nodiscard]] bool shows(ModelServerPresentation::Control control, bool compact);
// The detail line is left out when empty, and in the compact row when it
// only repeats the model label.
[[nodiscard]] bool showsDetail(const ModelServerPresentation& presentation, bool compact, std::string_view modelLabel);
// "Starts the server on AWS".
[[nodiscard]] std::string startHelp(UIServerHost host);
inline constexpr std::string_view cancelLabel = "Cancel starting the model server";
// The split start control's button is neutral beside a resume control.
enum class StartKind { affirm, neutral };
[[nodiscard]] StartKind startKind(const ModelServerPresentation& presentation);

}  // namespace ModelServerStatusRow

}  // namespace ToviUI
