#pragma once
// The memory page's add row and note rows: when Add is enabled, what an add
// sends and clears, and the app tag of a note.
#include <string>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI {

class MemoryAddRow {
public:
    explicit MemoryAddRow(const AppModel& model) : model_(model) {}

    std::string text;
    std::string app;
    // The note field holds the focus.
    bool noteFocused = false;

    // The button's test trims spaces and tabs only.
    [[nodiscard]] bool addEnabled() const;
    // Return in either field or the button: sends the note and its app,
    // trimmed of white space and line breaks (an empty app is every app),
    // then empties both fields and focuses the note field. Nothing for a
    // blank note, the fields kept.
    void add();

private:
    const AppModel& model_;
};

struct NoteTag {
    std::string text;
    // A named app is drawn on a faint capsule; "Everywhere" on none.
    bool named = false;
    bool operator==(const NoteTag&) const = default;
};
[[nodiscard]] NoteTag noteTag(const UINote& note);

// Forgetting a row, from its button, menu or accessibility action.
void forgetNote(const AppModel& model, const UINote& note);

}  // namespace ToviUI
