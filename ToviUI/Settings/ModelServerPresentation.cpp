/*
 * Turns the model server's state into what the settings show: an indicator, a title, a detail, the
 * controls on offer and an announcement. The first make picks the words from the server state, the
 * address and the account. The second starts from that result and rewrites parts of it for the
 * server hours. Separately, a throttle shared across calls limits how often a refresh is asked
 * for.
 */
#include "ToviUI/Settings/ModelServerPresentation.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>

#include "ToviUI/Settings/ServerAddress.h"

namespace ToviUI {

namespace {

using Indicator = ModelServerPresentation::Indicator;
using Control = ModelServerPresentation::Control;

ModelServerPresentation shown(Indicator indicator, std::string title, std::string detail, int lines,
                              std::vector<Control> controls, std::string announcement = {}) {
    // Has to run before the title is moved from below, or it would copy an emptied string.
    if (announcement.empty()) announcement = title;
    return {.indicator = indicator,
            .title = std::move(title),
            .detail = std::move(detail),
            .detailLines = lines,
            .controls = std::move(controls),
            .announcement = std::move(announcement),
            .resumeHelp = {}};
}

// A text shorter than the start is simply unequal, as substr stops at the end.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Takes the list by value, so the caller's own list changes only if the result is assigned back.
std::vector<Control> without(std::vector<Control> controls, std::initializer_list<Control> dropped) {
    std::erase_if(controls, [&](Control c) { return std::find(dropped.begin(), dropped.end(), c) != dropped.end(); });
    return controls;
}

}  // namespace

// The first match wins, so the order carries meaning: the shared model's address, then a shared
// Tovi server, then the general wording. A state that a special case does not handle falls through
// to the general lines.
std::optional<ModelServerPresentation> ModelServerPresentation::make(const UIModelServer& server,
                                                                     std::string_view modelLabel,
                                                                     std::string_view baseURL, UIServerHost host,
                                                                     bool shared, bool signedIn) {
    const auto* down = server.asDown();
    if (baseURL == UIModelSettings::sharedModelURL()) {
        // Comes before the plain down and failed cases, because checking again would not help
        // someone who is signed out.
        if (!signedIn && (down || server.asFailed()))
            return shown(Indicator::warning, ToviPlatform::AssistantName::named("@NAME@ Fast needs an account"),
                         "Choose another model in Model settings.", 2, {Control::settings});
        if (down)
            return shown(Indicator::warning, "Shared model unavailable",
                         "Check your connection or ask your admin to check the server.", 2, {Control::checkAgain});
        if (server.asFailed())
            return shown(Indicator::problem, "Shared model access denied",
                         ToviPlatform::AssistantName::named("Sign out from the @NAME@ menu, then sign in again."), 2,
                         {Control::checkAgain});
        if (server.isUp()) return shown(Indicator::ok, "Signed in", std::string(modelLabel), 1, {});
    }
    // Failed and unstartable servers are caught here so that no start is offered for them. A
    // server that is down but can start goes on to the general case, which does offer it.
    if (shared && UIModelSettings::isToviServer(baseURL)) {
        if (const auto* failed = server.asFailed())
            return shown(Indicator::problem, "Can't connect to the model server", failed->message, 2,
                         {Control::checkAgain});
        if (down && !down->canStart)
            return shown(Indicator::warning, "Model server is off",
                         ToviPlatform::AssistantName::named("@NAME@ connects by itself when it is back on."), 2,
                         {Control::checkAgain});
    }
    if (const auto* failed = server.asFailed())
        return shown(Indicator::problem, "Couldn't start the model server", failed->message, 2,
                     {Control::start, Control::checkAgain});
    if (down && down->canStart)
        return shown(Indicator::warning, "Model server is off", startDetail(host), 2, {Control::start});
    // Only servers that cannot be started from here are left, hence checking again or the
    // settings.
    if (down) {
        const std::string place = hostPort(baseURL);
        const std::string bare = "Can't reach the model server";
        // The address is shown but not announced. With "localhost:8000" the title ends in "at
        // localhost:8000", while the announcement stays the bare sentence. An address that cannot
        // be parsed leaves the title bare too.
        return shown(Indicator::warning, place.empty() ? bare : bare + " at " + place, "", 1,
                     {Control::checkAgain, Control::settings}, bare);
    }
    if (const auto* starting = server.asStarting()) {
        // Waiting for capacity is not a state of its own. It is recognised from the progress text,
        // so that text must keep the form isCapacityWait looks for.
        if (isCapacityWait(starting->progress))
            return shown(Indicator::warning, "Waiting for a free GPU", starting->progress, 1, {Control::cancel});
        // The announcement is given separately to leave out the ellipsis.
        return shown(Indicator::busy, "Starting the model server\u2026", starting->progress, 1, {Control::cancel},
                     "Starting the model server");
    }
    if (server.isChecking())
        return shown(Indicator::busy, "Checking the model server\u2026", "", 1, {}, "Checking the model server");
    if (server.isUp()) return shown(Indicator::ok, "Model server is up", std::string(modelLabel), 1, {});
    return std::nullopt;
}

// Server hours only adjust a presentation that exists: if the server state alone gives nothing,
// neither does this.
std::optional<ModelServerPresentation> ModelServerPresentation::make(
    const UIModelServer& server, const UIServerHoursState& hours, std::string_view modelLabel, std::string_view baseURL,
    UIServerHost host, bool shared, bool signedIn, ToviPlatform::Date now, const UICalendar& calendar,
    std::string_view locale) {
    auto presentation = make(server, modelLabel, baseURL, host, shared, signedIn);
    if (!presentation) return presentation;
    // A reference into the optional, so the edits below change what is returned.
    auto& p = *presentation;
    const auto timeOf = [&](ToviPlatform::Date date) { return ServerHoursFormat::time(date, calendar, locale); };
    const auto* down = server.asDown();

    if (const auto* waiting = hours.asWaiting()) {
        // The next start is told only while the server is down. In any other state the plain
        // wording stands.
        if (!down) return presentation;
        std::string w = ServerHoursFormat::when(waiting->next, now, calendar, locale);
        // A day other than today or tomorrow needs "on": "Monday" would become "Next on Monday."
        if (!startsWith(w, "today") && !startsWith(w, "tomorrow")) w = "on " + w;
        p.detail = "Next " + w + "." + (p.detail.empty() ? "" : " " + p.detail);
        p.detailLines = 2;
    } else if (const auto* acquiring = hours.asAcquiring()) {
        // A failure during acquiring is not final, as attempts go on until the stated time. It is
        // therefore toned down to a warning, and skipping today is the only control.
        if (const auto* failed = server.asFailed()) {
            p.indicator = Indicator::warning;
            p.title = p.announcement = "Getting a GPU for your server hours";
            p.detail = failed->message + "\nTrying until " + timeOf(acquiring->until) + ".";
            p.detailLines = 2;
            p.controls = {Control::skipToday};
        } else if (!server.isUp()) {
            const std::string line = "For your server hours, until " + timeOf(acquiring->until);
            // The general start advice is replaced, since the hours do the starting. Any other
            // detail is kept, with the new line below it.
            p.detail = p.detail.empty() || startsWith(p.detail, "Starting takes") ? line : p.detail + "\n" + line;
            p.detailLines = 2;
            // Start and cancel make way for skipping today, while controls such as checking again
            // stay.
            p.controls = without(p.controls, {Control::start, Control::cancel});
            p.controls.push_back(Control::skipToday);
        }
    } else if (const auto* holding = hours.asHolding()) {
        // Holding matters only once the server is up. Until then its own state is shown unchanged.
        if (!server.isUp()) return presentation;
        p.detail = "On until " + timeOf(holding->until);
        p.detailLines = 1;
        p.controls = {Control::skipToday};
    } else if (const auto* paused = hours.asPaused()) {
        if (server.isUp()) return presentation;
        const std::string until = timeOf(paused->until);
        // An empty reason marks a skip and a given one a pause, which also decides the detail
        // below.
        p.title = (paused->reason.empty() ? "Server hours skipped until " : "Server hours paused until ") + until;
        p.detail = paused->reason.empty() ? "Resume keeps the server on until " + until +
                                                ". Start server turns itself off after 30 minutes without use."
                                          : paused->reason;
        p.resumeHelp = "Keeps the server on until " + until;
        p.indicator = Indicator::warning;
        p.detailLines = 2;
        // Where a start is possible, the list is replaced with resume ahead of start. Otherwise
        // the existing controls stay and resume goes last, removed first so that it cannot appear
        // twice. A starting server thus ends up with cancel, then resume.
        if (server.asFailed() || (down && down->canStart)) {
            p.controls = {Control::resume, Control::start};
        } else {
            p.controls = without(p.controls, {Control::resume});
            p.controls.push_back(Control::resume);
        }
    }
    return presentation;
}

std::string_view ModelServerPresentation::kind(const UIModelServer& server) {
    if (const auto* down = server.asDown()) return down->canStart ? "down-startable" : "down";
    if (server.asStarting()) return "starting";
    if (server.asFailed()) return "failed";
    if (server.isChecking()) return "checking";
    if (server.isUp()) return "up";
    return "notApplicable";
}

std::string ModelServerPresentation::capacityWaitPrefix(UIServerHost host) { return ToviUI::capacityWaitPrefix(host); }

bool ModelServerPresentation::isCapacityWait(std::string_view text) { return ToviUI::isCapacityWait(text); }

// Both texts must go on beginning with "Starting takes", because the server hours code matches
// those words to replace them.
std::string ModelServerPresentation::startDetail(UIServerHost host) {
    return host == UIServerHost::runpod
               ? "Starting takes about 20 minutes. It turns itself off after 30 minutes without use."
               : "Starting takes a few minutes. It turns itself off after 30 minutes without use.";
}

// An address that does not parse gives an empty string, which the caller takes as no place to
// name. The port is added only when the address has one.
std::string ModelServerPresentation::hostPort(std::string_view address) {
    const auto parts = parseServerAddress(address);
    if (!parts) return {};
    return parts->port ? parts->host + ":" + std::to_string(*parts->port) : parts->host;
}

// The time is stored only when a call is allowed, so refused calls do not push the next one back.
// With an interval of 5, calls at 0, 3 and 5 seconds give yes, no, yes.
bool RefreshThrottle::allow(ToviPlatform::Date now) {
    if (last && now.secondsSince(*last) < interval) return false;
    last = now;
    return true;
}

// Built on the first call and kept for the life of the program, so callers using it share one
// limit.
RefreshThrottle& ModelServerRefresh::throttle() {
    static RefreshThrottle shared{.interval = 5.0};
    return shared;
}

void ModelServerRefresh::requestIfDue(const UIModelServer& server, UIProvider provider, ToviPlatform::Date now,
                                      const std::function<void()>& refresh, RefreshThrottle& throttle) {
    // Returns before asking the throttle, so a call with nothing to refresh does not use up the
    // interval.
    if (server.isNotApplicable() && provider != UIProvider::selfHosted) return;
    if (throttle.allow(now)) refresh();
}

}  // namespace ToviUI
