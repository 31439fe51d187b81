#pragma once
// What the main window tells assistive technologies when the model server
// or the server hours move to another case: the server's announcement at
// high priority, "Server hours: " and the summary at medium priority.
// Changes inside a case (progress while starting, another failure message)
// and the values the window starts with announce nothing.
#include <functional>
#include <string>
#include <vector>

#include "ToviUI/Settings/ServerHoursFormat.h"
#include "ToviUI/State/AppModel.h"

namespace ToviUI {

struct Announcement {
    static constexpr int medium = 50;
    static constexpr int high = 90;

    std::string text;
    int priority = medium;
    bool operator==(const Announcement&) const = default;
};

class ServerAnnouncements {
public:
    struct Setup {
        std::function<ToviPlatform::Date()> now;
        UICalendar calendar;
        std::string locale = "en_US";
        std::function<void(const Announcement&)> post;
    };

    // `model` outlives this watcher.
    ServerAnnouncements(AppModel& model, Setup setup);

private:
    void hoursChanged();
    void serverChanged();

    AppModel& model_;
    Setup setup_;
    std::string hoursKind_;
    std::string serverKind_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
