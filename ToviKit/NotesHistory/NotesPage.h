#pragma once
// The notes page: the remembered notes and the learned lessons under ids of
// the window's own, the person's notes added and removed, the history
// cleared. Main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

class NotesPage {
public:
    // What the page needs; a store left out is not read or changed.
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        std::shared_ptr<ToviAgent::MemoryStore> memory;
        std::shared_ptr<ToviAgent::LessonStore> lessons;
        std::shared_ptr<ToviAgent::HistoryStore> history;
        // The calendar date, for the lessons still valid.
        std::function<ToviPlatform::Date()> date;
        // The display name of the installed application with this bundle identifier.
        std::function<std::optional<std::string>(const std::string& bundleID)> appName;
    };
    explicit NotesPage(Parts parts) : parts_(std::move(parts)) {}

    // The remembered notes, then the lessons, into the window.
    void load();
    // A note of the person's, for one app when one is named.
    void add(const std::string& text, const std::string& app);
    void remove(const std::string& windowID);
    void clearHistory();
    // Where a lesson applies, as the page shows it.
    [[nodiscard]] std::string lessonPlace(const std::string& key) const;

private:
    Parts parts_;
    // The window's note ids and the stores' ("lesson:" and the id for a lesson).
    std::map<std::string, std::string> ids_;
};

}  // namespace ToviKit
