#pragma once
// The server-hours section of the model pane: whether it shows, its
// summary line, and the editor's working copy of the schedule with the
// confirmation that turns it on or changes it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Settings/ServerHoursFormat.h"

namespace ToviUI {

class ServerHoursEditor {
public:
    enum class Confirm { turnOn, update };
    struct Hooks {
        // The app model's settings as they stand.
        std::function<UISettings()> settings;
        // Asks the app to store a schedule.
        std::function<void(const UIServerHours&)> apply;
    };

    explicit ServerHoursEditor(Hooks hooks);

    UIServerHours draft;
    std::optional<Confirm> confirming;

    // Start, end or repeats differ from the stored schedule.
    [[nodiscard]] bool draftDiffers() const;
    [[nodiscard]] bool isEmptyWindow() const { return draft.startMinutes == draft.endMinutes; }
    void requestTurnOn();
    void requestUpdate();
    // Applies the working copy, turned on, unless its window is empty.
    void confirm();
    // The alert's Cancel or dismissal.
    void dismiss() { confirming.reset(); }
    // The working copy back to the stored schedule.
    void revert();
    // The stored schedule, turned off.
    void turnOff();

    [[nodiscard]] std::string confirmMessage(ToviPlatform::Date now, const UICalendar& calendar,
                                             std::string_view locale) const;
    // "Change server hours?" or "Turn on server hours?", and its button.
    [[nodiscard]] std::string_view confirmTitle() const;
    [[nodiscard]] std::string_view confirmButton() const;
    // The line under the times: the problem, or what the window needs.
    [[nodiscard]] std::string note() const;

    // Buttons: "Turn on server hours" while off; "Revert" and "Update
    // hours" while on.
    [[nodiscard]] bool canTurnOn() const { return !isEmptyWindow(); }
    [[nodiscard]] bool canRevert() const { return draftDiffers(); }
    [[nodiscard]] bool canUpdate() const { return !isEmptyWindow() && draftDiffers(); }

    // Whether the model pane shows the section; `draft` is the provider
    // form's unsaved copy, if any.
    [[nodiscard]] static bool showsSection(const UISettings& settings, const UIModelSettings& model,
                                           const std::optional<UIModelSettings>& draft);

private:
    [[nodiscard]] UIServerHours stored() const { return hooks_.settings().serverHours; }
    Hooks hooks_;
};

// The section row: its editor, made when it first shows, and whether the
// editor is open.
class ServerHoursSection {
public:
    std::optional<ServerHoursEditor> editor;
    bool expanded = false;

    void appear(ServerHoursEditor::Hooks hooks);
    // The stored schedule changed from `before` to `after`.
    void storedChanged(const UIServerHours& before, const UIServerHours& after);

    // "Hide hours", "Edit hours" or "Set hours".
    [[nodiscard]] std::string_view toggleTitle(bool hoursOn) const;
    [[nodiscard]] static std::string summary(const UISettings& settings, const UIModelSettings& model,
                                             const UIServerHoursState& live, ToviPlatform::Date now,
                                             const UICalendar& calendar, std::string_view locale);
};

}  // namespace ToviUI
