/*
 * Keeps an editable copy of a server schedule and exchanges it with the app through two hooks, one
 * reading the settings and one storing a schedule. Edits stay in the draft until confirm passes
 * them on, and confirm acts only while a request is pending. The section creates the editor on
 * first appearance and relies on storedChanged to keep the draft in step with later changes.
 */
#include "ToviUI/Settings/ServerHoursEditor.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <utility>

namespace ToviUI {

namespace {

// Leaves enabled out on purpose, so switching hours on or off does not count as an edit of the
// times.
bool sameWindow(const UIServerHours& a, const UIServerHours& b) {
    return a.startMinutes == b.startMinutes && a.endMinutes == b.endMinutes && a.repeats == b.repeats;
}

bool ownServer(const UIModelSettings& model) {
    return model.provider == UIProvider::selfHosted && UIModelSettings::isToviServer(model.baseURL);
}

}  // namespace

// The draft is filled in the body because it is declared before hooks_ and so is initialised
// first; stored() needs hooks_ to be ready.
ServerHoursEditor::ServerHoursEditor(Hooks hooks) : hooks_(std::move(hooks)) { draft = stored(); }

bool ServerHoursEditor::draftDiffers() const { return !sameWindow(draft, stored()); }

void ServerHoursEditor::requestTurnOn() {
    if (!isEmptyWindow() && confirming != Confirm::turnOn) confirming = Confirm::turnOn;
}

void ServerHoursEditor::requestUpdate() {
    if (!isEmptyWindow() && draftDiffers() && confirming != Confirm::update) confirming = Confirm::update;
}

void ServerHoursEditor::confirm() {
    if (!confirming) return;
    // Cleared before the hook runs, so a second confirm does nothing. The empty-window test is
    // repeated below because the draft is public and can change after the request.
    confirming.reset();
    if (isEmptyWindow()) return;
    UIServerHours hours = draft;
    hours.enabled = true;
    hooks_.apply(hours);
}

void ServerHoursEditor::revert() { draft = stored(); }

void ServerHoursEditor::turnOff() {
    // Starts from the stored schedule, not the draft, so unsaved edits are not stored along with
    // the switch-off.
    UIServerHours hours = stored();
    hours.enabled = false;
    hooks_.apply(hours);
}

std::string ServerHoursEditor::confirmMessage(ToviPlatform::Date now, const UICalendar& calendar,
                                              std::string_view locale) const {
    namespace F = ServerHoursFormat;
    std::string text = F::windowWords(draft.startMinutes, draft.endMinutes, draft.repeats, now, calendar, locale) +
                       "\n\n" +
                       F::costLine(draft.startMinutes, draft.endMinutes, draft.repeats, hooks_.settings().serverHost);
    // Judged on the draft, since that is the schedule about to take effect.
    if (!isEmptyWindow() && F::isInside(draft.startMinutes, draft.endMinutes, draft.repeats, now, calendar))
        text += ToviPlatform::AssistantName::named("\n\n@NAME@ will start the server right away.");
    return text;
}

std::string_view ServerHoursEditor::confirmTitle() const {
    return confirming == Confirm::update ? "Change server hours?" : "Turn on server hours?";
}

std::string_view ServerHoursEditor::confirmButton() const {
    return confirming == Confirm::update ? "Update" : "Turn on";
}

std::string ServerHoursEditor::note() const {
    if (auto problem = ServerHoursFormat::problem(draft.startMinutes, draft.endMinutes)) return *problem;
    std::string text = ToviPlatform::AssistantName::named("@NAME@ must be open and this Mac awake.");
    if (ServerHoursFormat::crossesMidnight(draft.startMinutes, draft.endMinutes))
        text += " The schedule runs past midnight.";
    return text;
}

bool ServerHoursEditor::showsSection(const UISettings& settings, const UIModelSettings& model,
                                     const std::optional<UIModelSettings>& draft) {
    // Hours that are on keep the section visible whatever the provider, so they can still be
    // turned off. Otherwise both the saved model and any unsaved form must point to the app's own
    // server.
    if (settings.serverHours.enabled) return true;
    if (!ownServer(model)) return false;
    return ownServer(draft.value_or(model));
}

void ServerHoursSection::appear(ServerHoursEditor::Hooks hooks) {
    // Appearing again keeps the existing editor, with its edits and pending confirmation.
    if (editor) return;
    editor.emplace(std::move(hooks));
    expanded = editor->draftDiffers() || editor->confirming.has_value();
}

void ServerHoursSection::storedChanged(const UIServerHours& before, const UIServerHours& after) {
    if (!editor) return;
    // A draft that still matches the old schedule was not edited, so it follows the new one. If
    // the store moves from 540–1020 to 600–1020, a draft at 540–1020 moves too, while one at
    // 480–1020 keeps its times and takes only the enabled flag.
    if (sameWindow(editor->draft, before)) editor->draft = after;
    editor->draft.enabled = after.enabled;
    // draftDiffers compares with what the settings hook returns now, not with the after argument,
    // so the hook must already give the new schedule.
    const bool keepOpen = before.enabled == after.enabled && editor->draftDiffers();
    if (!keepOpen) expanded = false;
}

std::string_view ServerHoursSection::toggleTitle(bool hoursOn) const {
    if (expanded) return "Hide hours";
    return hoursOn ? "Edit hours" : "Set hours";
}

std::string ServerHoursSection::summary(const UISettings& settings, const UIModelSettings& model,
                                        const UIServerHoursState& live, ToviPlatform::Date now,
                                        const UICalendar& calendar, std::string_view locale) {
    const UIServerHours& hours = settings.serverHours;
    if (!hours.enabled)
        return ToviPlatform::AssistantName::named("Off. Schedule when @NAME@ keeps the server running.");
    if (!ownServer(model))
        return ToviPlatform::AssistantName::named("Hours are on but only apply to @NAME@\u2019s own server.");
    std::string text =
        ServerHoursFormat::windowWords(hours.startMinutes, hours.endMinutes, hours.repeats, now, calendar, locale);
    if (auto state = ServerHoursFormat::summary(live, now, calendar, locale)) text += " \u00B7 " + *state;
    return text;
}

}  // namespace ToviUI
