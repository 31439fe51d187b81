#pragma once
// The settings panes' working copy and its saving: no Save button, a save a
// quarter of a second after the last edit (at once for a few fields), and a
// three-way merge in which the person's own edits win field by field.
#include <functional>
#include <optional>

#include "ToviUI/State/UIScheduler.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviUI {

namespace SettingsMerge {
// The result is `incoming`, except that every field the person changed
// (edited differs from base) takes the person's value. The server hours of
// UISettings and hasKey of UIModelSettings always come from incoming.
[[nodiscard]] UISettings merge(const UISettings& base, const UISettings& edited, const UISettings& incoming);
[[nodiscard]] UIModelSettings merge(const UIModelSettings& base, const UIModelSettings& edited,
                                    const UIModelSettings& incoming);
}  // namespace SettingsMerge

// One per settings view, on the main thread. `current` reads the app
// model's settings; `save` asks the app to store new ones.
class SettingsAutosave {
public:
    struct Hooks {
        std::function<UISettings()> current;
        std::function<void(const UISettings&)> save;
        // A real change of the draft or the base (views redraw).
        std::function<void()> changed = [] {};
    };

    SettingsAutosave(UIScheduler& scheduler, Hooks hooks);
    // Drops a pending delayed save; the host flushes before letting go.
    ~SettingsAutosave();
    SettingsAutosave(const SettingsAutosave&) = delete;
    SettingsAutosave& operator=(const SettingsAutosave&) = delete;

    static constexpr double delay = 0.25;

    [[nodiscard]] const UISettings& draft() const { return draft_; }
    [[nodiscard]] const UISettings& base() const { return base_; }
    [[nodiscard]] bool isWaiting() const { return task_ != nullptr; }

    // A pane's edit of the working copy; a real change runs edited().
    void setDraft(UISettings value);
    // Decides after a change of the draft: nothing, a save now, or a save
    // after `delay` that a later edit restarts.
    void edited();
    // Saves now if anything is unsaved. Also for a window closing, the app
    // quitting and the settings view going away.
    void flush();
    // The app model's settings changed to `incoming` (not saved here).
    void incoming(const UISettings& incoming);

private:
    void cancelTask();
    // Stores and tells whether the value was new.
    bool store(UISettings& field, const UISettings& value);

    UIScheduler& scheduler_;
    Hooks hooks_;
    UISettings draft_;
    UISettings base_;
    CancelTimer task_;
};

}  // namespace ToviUI
