#pragma once
// What the status row shows of the self-hosted model server: indicator,
// title, detail, controls, the sentence announced to assistive technologies
// and the resume tooltip; amended by the server-hours state. Pure.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviUI/Settings/ServerHoursFormat.h"
#include "ToviUI/Values/UIModelServer.h"

namespace ToviUI {

struct ModelServerPresentation {
    using Indicator = UIServerIndicator;
    enum class Control { start, checkAgain, settings, cancel, skipToday, resume };

    Indicator indicator = Indicator::ok;
    std::string title;
    std::string detail;
    int detailLines = 1;
    std::vector<Control> controls;
    std::string announcement;
    std::string resumeHelp;

    bool operator==(const ModelServerPresentation&) const = default;

    // `signedIn`: an account is signed in; without one the account's model
    // that cannot be reached points to another model.
    [[nodiscard]] static std::optional<ModelServerPresentation> make(const UIModelServer& server,
                                                                     std::string_view modelLabel,
                                                                     std::string_view baseURL, UIServerHost host,
                                                                     bool shared, bool signedIn);
    [[nodiscard]] static std::optional<ModelServerPresentation> make(
        const UIModelServer& server, const UIServerHoursState& hours, std::string_view modelLabel,
        std::string_view baseURL, UIServerHost host, bool shared, bool signedIn, ToviPlatform::Date now,
        const UICalendar& calendar, std::string_view locale);

    // "down-startable", "down", "starting", "failed", "notApplicable",
    // "checking", "up".
    [[nodiscard]] static std::string_view kind(const UIModelServer& server);
    [[nodiscard]] static std::string capacityWaitPrefix(UIServerHost host);
    // Whether a status text is the wait written when no machine is free.
    [[nodiscard]] static bool isCapacityWait(std::string_view text);
    [[nodiscard]] static std::string startDetail(UIServerHost host);
    // "host" or "host:port" of an address; empty when it is none.
    [[nodiscard]] static std::string hostPort(std::string_view address);
};

// Lets one request out per interval.
struct RefreshThrottle {
    double interval = 5.0;
    std::optional<ToviPlatform::Date> last;

    // True when a request may go out now (and counts it).
    [[nodiscard]] bool allow(ToviPlatform::Date now);
};

namespace ModelServerRefresh {
// The throttle every caller shares, for the whole run.
RefreshThrottle& throttle();
// Asks for a server check when one is worth making and the throttle allows.
void requestIfDue(const UIModelServer& server, UIProvider provider, ToviPlatform::Date now,
                  const std::function<void()>& refresh, RefreshThrottle& throttle = ModelServerRefresh::throttle());
}  // namespace ModelServerRefresh

}  // namespace ToviUI
