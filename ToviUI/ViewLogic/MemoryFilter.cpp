/*
 * Trims new notes and sends them through the model's actions, and words each note's app tag.
 */
#include "ToviUI/ViewLogic/MemoryFilter.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

bool MemoryAddRow::addEnabled() const { return !Text::trimmed(text, Text::CharSet::whitespaces).empty(); }

void MemoryAddRow::add() {
    const std::string note = Text::trimmed(text, Text::CharSet::whitespacesAndNewlines);
    // Tested again here because Return does not pass through the button, and a text of line breaks
    // alone passes addEnabled() yet trims to nothing.
    if (note.empty()) return;
    model_.actions.get().addNote(note, Text::trimmed(app, Text::CharSet::whitespacesAndNewlines));
    text.clear();
    app.clear();
    noteFocused = true;
}

NoteTag noteTag(const UINote& note) {
    if (note.app.empty()) return {.text = "Everywhere", .named = false};
    return {.text = note.app, .named = true};
}

void forgetNote(const AppModel& model, const UINote& note) { model.actions.get().deleteNote(note.id); }

}  // namespace ToviUI
