#pragma once
// What a text input remembers as it is edited: which end of the selection
// the Shift keys move, and its undo and redo stacks. The editing itself
// (World::editKey, World::editCommand, World::replaceText) is in
// TextEditing.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviSim {

// How an edit joins the one before it for undo: typing runs and Delete runs
// undo as one, as a Mac text view groups them.
enum class EditKind { typing, deleteBackward, deleteForward, other };

struct TextEdit {
    std::int64_t location = 0;  // UTF-16 units
    std::string removed;        // the text it replaced
    std::string inserted;       // the text it put there
    ToviPlatform::TextRange selectionBefore;
    EditKind kind = EditKind::other;
};

struct TextEditState {
    // The selection Shift+arrows extend, and whether they move its start.
    ToviPlatform::TextRange extended{-1, 0};
    bool movingStart = false;
    std::vector<TextEdit> undo;
    std::vector<TextEdit> redo;
};

// The edit commands of an app's Edit menu ("copy", "cut", "paste",
// "selectAll", "undo", "redo", "delete"); false for other words.
[[nodiscard]] bool isEditCommand(std::string_view command);

}  // namespace ToviSim
