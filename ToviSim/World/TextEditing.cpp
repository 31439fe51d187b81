// Text editing in a text input as a Mac text field and text view do it: the
// caret and selection moved by the arrows (Shift extends, Option goes by
// word, Command to the line's and the document's ends), Delete and forward
// delete by grapheme cluster, the Edit menu's commands through the general
// pasteboard, and undo and redo with typing grouped.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/TextMotion.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

namespace Key {
// Turns key presses, clicks and Edit menu commands into changes of a node's text and selection.
// Selections and undo steps count in UTF-16 units while the text and its motions work in UTF-8
// bytes, so the methods convert on the way in and again on the way out. Typing, deleting, cutting
// and pasting go through replaceText, which records an undo step and empties redo; undo and redo
// write the value themselves and pass the step between the two stacks. Control keys are first
// rewritten as arrows or deletes, so editKey handles both in one path.
constexpr std::uint16_t a = 0, d = 2, f = 3, h = 4, b = 11, e = 14, p = 35, k = 40, n = 45;
constexpr std::uint16_t deleteBackward = 51, deleteForward = 117, home = 115, end = 119;
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
}  // namespace Key

std::int64_t units(std::string_view text) { return static_cast<std::int64_t>(Text::utf16Length(text)); }

// UTF-16 offsets ↔ byte offsets of the node's text.
std::size_t byteAt(std::string_view text, std::int64_t unit) {
    // A negative offset counts as 0; cast straight to an unsigned size it would become a huge one.
    return Text::utf16ToUTF8Offset(text, static_cast<std::size_t>(std::max<std::int64_t>(0, unit)));
}
std::int64_t unitAt(std::string_view text, std::size_t byte) {
    return static_cast<std::int64_t>(Text::utf8ToUTF16Offset(text, byte));
}

bool isSecure(const Node& n) { return n.spec.subrole == AXSubroles::secureTextField; }

// The emacs keys of the Mac text system: Control+A, E, F, B, N, P, D, H, K.
std::optional<std::pair<std::uint16_t, std::uint32_t>> controlBinding(std::uint16_t code, std::uint32_t mods) {
    // Shift is carried over to the motions, so Control+Shift+F extends the selection as
    // Shift+Right does. The two deletes drop it. Control+K is absent because what it removes
    // depends on where the caret is; editKey handles it.
    const std::uint32_t shift = mods & CarbonModifier::shiftKey;
    switch (code) {
        case Key::a:
            return std::pair{Key::left, shift | CarbonModifier::cmdKey};
        case Key::e:
            return std::pair{Key::right, shift | CarbonModifier::cmdKey};
        case Key::f:
            return std::pair{Key::right, shift};
        case Key::b:
            return std::pair{Key::left, shift};
        case Key::n:
            return std::pair{Key::down, shift};
        case Key::p:
            return std::pair{Key::up, shift};
        case Key::d:
            return std::pair{Key::deleteForward, 0u};
        case Key::h:
            return std::pair{Key::deleteBackward, 0u};
        default:
            return std::nullopt;
    }
}

// Where a caret at `from` goes for an arrow (or Home/End) with these modifiers.
std::size_t motion(std::string_view text, std::size_t from, std::uint16_t code, std::uint32_t mods, bool multiline) {
    using namespace TextMotion;
    // Where both are held, Command wins over Option.
    const bool cmd = mods & CarbonModifier::cmdKey, option = mods & CarbonModifier::optionKey;
    switch (code) {
        case Key::left:
            return cmd ? lineStart(text, from) : option ? wordStartBefore(text, from) : previousCluster(text, from);
        case Key::right:
            return cmd ? lineEnd(text, from) : option ? wordEndAfter(text, from) : nextCluster(text, from);
        case Key::up:
            // A single-line field has no line above, so Up goes to the start of the text, and
            // likewise Down to its end.
            if (cmd || !multiline) return 0;
            // Option+Up goes to the line's start, or from there to the start of the line before.
            // In "ab\ncd" a caret at 3 looks up the line holding byte 2, the line feed, and lands
            // on 0.
            if (option)
                return from == lineStart(text, from) && from > 0 ? lineStart(text, from - 1) : lineStart(text, from);
            return lineAbove(text, from);
        case Key::down:
            if (cmd || !multiline) return text.size();
            if (option) {
                const std::size_t end = lineEnd(text, from);
                // An end short of the text's end sits before a line feed, which nextCluster steps
                // over. In "ab\ncd" a caret at 2 goes on to 3 and then to that line's end, 5.
                return from == end && end < text.size() ? lineEnd(text, nextCluster(text, end)) : end;
            }
            return lineBelow(text, from);
        case Key::home:
            return 0;
        default:
            return text.size();  // End
    }
}

}  // namespace

const std::vector<TextLayout::Line>& World::viewLines(const Node& n) const {
    // Without a frame there is no width to wrap to, so the lines are laid out as if it were
    // unlimited.
    const double width =
        n.spec.frame ? n.spec.frame->width() - 2 * TextLayout::viewInset : std::numeric_limits<double>::infinity();
    return n.layout.lines(textOf(n.spec.value), width);
}

std::int64_t World::lineAt(const Node& n, std::int64_t at) const {
    const std::string value = textOf(n.spec.value);
    const std::size_t byte = byteAt(value, at);
    if (n.spec.role != AXRoles::textArea) return std::count(value.begin(), value.begin() + byte, '\n');
    return static_cast<std::int64_t>(TextLayout::lineOf(viewLines(n), byte));
}

TextRange World::visibleCharacters(Node& n) {
    const std::string value = textOf(n.spec.value);
    const auto frame = frameOf(n);
    // A field, or a node that has no frame, reports its whole text as visible.
    if (n.spec.role != AXRoles::textArea || !frame) return {0, units(value)};
    // What shows of the frame: inside every scrolling area above it and its window.
    const auto shows = visibleFrame(n);
    if (!shows) return {0, 0};
    const double top = shows->minY(), bottom = shows->maxY();
    if (bottom <= top) return {0, 0};
    // The lines that show, whole or in part.
    std::size_t from = value.size(), to = 0;
    // The walk uses the node's full frame, which moves with scrolling, while top and bottom bound
    // the part that shows. Lines scrolled off above therefore have a y less than top.
    double y = frame->minY() + TextLayout::topInset;
    for (const TextLayout::Line& line : viewLines(n)) {
        // Lines run downwards, so none after this one can show either.
        if (y >= bottom) break;
        if (y + TextLayout::lineHeight > top) {
            from = std::min(from, line.start);
            to = line.end;
        }
        y += TextLayout::lineHeight;
    }
    // Still true when no line of a non-empty text showed, since from began at the text's size and
    // to at 0.
    if (from > to) return {0, 0};
    const std::int64_t first = unitAt(value, from);
    return {first, unitAt(value, to) - first};
}

void World::clickText(Tx& tx, Node& n, Point at, std::int64_t clicks) {
    if (!frameOf(n)) return;
    const std::string value = textOf(n.spec.value);
    const std::size_t byte = byteAt(value, textIndexAt(n, at));
    // Two clicks take the word around the point; every other count takes the line.
    const auto [from, to] = clicks == 2 ? TextMotion::wordAround(value, byte) : TextMotion::lineAround(value, byte);
    const std::int64_t start = unitAt(value, from);
    selectText(tx, n, {start, unitAt(value, to) - start});
}

std::int64_t World::textIndexAt(const Node& n, Point at) {
    const auto frame = frameOf(n);
    const std::string value = textOf(n.spec.value);
    // With no frame to measure from, the place is the end of the text.
    if (!frame) return units(value);
    if (n.spec.role == AXRoles::textArea) {
        // The line under the point (the first above the text, the last below it), then the place in it.
        const auto& lines = viewLines(n);
        const double row = std::floor((at.y - frame->minY() - TextLayout::topInset) / TextLayout::lineHeight);
        // Clamped while still a double, as a negative row could not be cast to an unsigned index.
        // This relies on viewLines giving at least one line, for size() - 1 would wrap round on an
        // empty list.
        const auto index = static_cast<std::size_t>(std::clamp(row, 0.0, static_cast<double>(lines.size() - 1)));
        const TextLayout::Line& line = lines[index];
        const std::string_view text = std::string_view(value).substr(line.start, line.end - line.start);
        // The boundary is measured within the line's own text, so the line's start is added to
        // make it an offset into the whole value.
        return unitAt(value,
                      line.start + TextLayout::nearestBoundary(text, at.x - frame->minX() - TextLayout::viewInset));
    }
    const double inset =
        n.spec.subrole == AXSubroles::searchField ? TextLayout::searchFieldInset : TextLayout::fieldInset;
    const std::string shown = TextLayout::fieldText(value, isSecure(n));
    const std::size_t byte = TextLayout::nearestBoundary(shown, at.x - frame->minX() - inset);
    if (!isSecure(n)) return unitAt(value, byte);
    // The dot under the point stands for the cluster of the same place.
    const std::vector<std::size_t> clusters = Text::clusterBoundaries(value);
    // The bullet takes three bytes in UTF-8, so byte 6 of the dots is place 2 and picks
    // clusters[2]. The result is an offset into the real text, whose characters may differ in
    // length from a dot; the min holds it to the last boundary.
    return unitAt(value, clusters[std::min(byte / std::string_view("•").size(), clusters.size() - 1)]);
}

bool isEditCommand(std::string_view command) {
    // These are the commands editCommand has a branch for; a new one needs adding in both places.
    for (std::string_view known : {"copy", "cut", "paste", "selectAll", "undo", "redo", "delete"})
        if (command == known) return true;
    return false;
}

void World::selectText(Tx& tx, Node& n, TextRange range) {
    // Setting the same range again sends no notification.
    if (n.selection == range) return;
    n.selection = range;
    notify(tx, n.pid, n.id, AXNotification::selectedTextChanged);
}

void World::replaceText(Tx& tx, Node& n, TextRange range, std::string_view text, EditKind kind) {
    std::string value = textOf(n.spec.value);
    const std::size_t from = byteAt(value, range.location);
    const std::size_t to = std::max(from, byteAt(value, range.location + range.length));
    // The location is read back from the byte offset, so the undo step records where the text
    // really changed even if the range began below 0.
    const std::int64_t location = unitAt(value, from);
    TextEdit edit{.location = location,
                  .removed = value.substr(from, to - from),
                  .inserted = std::string(text),
                  .selectionBefore = n.selection,
                  .kind = kind};
    value.replace(from, to - from, text);
    n.spec.value = AttributeValue(std::move(value));
    // The caret lands after the new text, with nothing selected.
    n.selection = {location + units(text), 0};

    // Runs of typing and of deleting undo as one.
    auto& undo = n.editing.undo;
    TextEdit* last = undo.empty() ? nullptr : &undo.back();
    // Typing joins the last step if it begins where that step's text ends: "a" at 4 and then "b"
    // at 5 become "ab" at 4. Typing over a selection removes text and so starts a step of its own,
    // which later typing can still join.
    if (last && last->kind == kind && kind == EditKind::typing && edit.removed.empty() &&
        last->location + units(last->inserted) == location) {
        last->inserted += edit.inserted;
    } else if (last && last->kind == kind && kind == EditKind::deleteBackward && last->inserted.empty() &&
               edit.inserted.empty() && last->location == location + units(edit.removed)) {
        // Deleting backwards moves the step's start down and puts the new piece in front. In
        // "abc", removing "c" at 2 and then "b" at 1 leaves one step at 1 that holds "bc".
        last->location = location;
        last->removed = edit.removed + last->removed;
    } else if (last && last->kind == kind && kind == EditKind::deleteForward && last->inserted.empty() &&
               edit.inserted.empty() && last->location == location) {
        // Deleting forwards leaves the caret in place, so the location stays the same and the new
        // piece goes at the end.
        last->removed += edit.removed;
    } else {
        undo.push_back(std::move(edit));
    }
    // The steps in redo hold offsets into the text as it was before this edit, so they can't be
    // applied any more.
    n.editing.redo.clear();
    textChanged(tx, n);
    notify(tx, n.pid, n.id, AXNotification::valueChanged);
    notify(tx, n.pid, n.id, AXNotification::selectedTextChanged);
}

void World::insertText(Tx& tx, Node& n, std::string_view text) {
    // The selection is replaced; an empty one inserts at the caret.
    replaceText(tx, n, n.selection, text, EditKind::typing);
}

bool World::editKey(Tx& tx, Node& n, std::uint16_t code, std::uint32_t mods) {
    // With Command also held, the key is not an emacs binding and goes on unchanged.
    if ((mods & CarbonModifier::controlKey) && !(mods & CarbonModifier::cmdKey)) {
        if (code == Key::k) {
            // Control+K: to the line's end (its line feed when the caret is at the end).
            const std::string value = textOf(n.spec.value);
            const std::size_t at = byteAt(value, n.selection.location);
            std::size_t end = TextMotion::lineEnd(value, at);
            // In "ab\ncd" a caret at 0 removes "ab", and the next press, now at the line's end,
            // removes the line feed.
            if (end == at) end = TextMotion::nextCluster(value, at);
            // Recorded as a forward delete, so repeated presses at one place undo together.
            replaceText(tx, n, {unitAt(value, at), unitAt(value, end) - unitAt(value, at)}, "",
                        EditKind::deleteForward);
            return true;
        }
        auto bound = controlBinding(code, mods);
        if (!bound) return false;
        code = bound->first;
        mods = bound->second;
    }
    // False tells the caller that the key was not handled. This filter also lets motion treat its
    // default case as End.
    if (code != Key::deleteBackward && code != Key::deleteForward && code != Key::left && code != Key::right &&
        code != Key::up && code != Key::down && code != Key::home && code != Key::end)
        return false;
    const bool shift = mods & CarbonModifier::shiftKey;
    const bool multiline = n.spec.role == AXRoles::textArea;
    const std::string value = textOf(n.spec.value);
    const std::size_t start = byteAt(value, n.selection.location);
    const std::size_t end = std::max(start, byteAt(value, n.selection.location + n.selection.length));

    if (code == Key::deleteBackward || code == Key::deleteForward) {
        const bool back = code == Key::deleteBackward;
        std::size_t from = start, to = end;
        // A selection is deleted as it stands, whatever the modifiers; they choose the reach only
        // from a bare caret, with Option tested before Command.
        if (from == to) {
            if (back)
                from = (mods & CarbonModifier::optionKey) ? TextMotion::wordStartBefore(value, start)
                       : (mods & CarbonModifier::cmdKey)  ? TextMotion::lineStart(value, start)
                                                          : TextMotion::previousCluster(value, start);
            else
                to = (mods & CarbonModifier::optionKey) ? TextMotion::wordEndAfter(value, start)
                     : (mods & CarbonModifier::cmdKey)  ? TextMotion::lineEnd(value, start)
                                                        : TextMotion::nextCluster(value, start);
            // Going on would record an empty undo step and throw away redo.
            if (from == to) return true;  // nothing there: the text view beeps
        }
        const std::int64_t at = unitAt(value, from);
        // Deleting a selection gets the kind that never merges, so it undoes apart from the single
        // deletes around it.
        replaceText(tx, n, {at, unitAt(value, to) - at}, "",
                    n.selection.length ? EditKind::other
                    : back             ? EditKind::deleteBackward
                                       : EditKind::deleteForward);
        return true;
    }

    auto& state = n.editing;
    // A selection is a plain range with no direction, so the last one made with Shift is
    // remembered beside it. If the selection has since become another range, the memory no longer
    // applies and Shift moves its end.
    const bool continues = state.extended == n.selection && n.selection.length > 0;
    const bool movesStart = continues && state.movingStart;
    const bool plainSideways =
        !(mods & (CarbonModifier::cmdKey | CarbonModifier::optionKey)) && (code == Key::left || code == Key::right);
    std::size_t from, anchor;
    if (shift) {
        // One edge moves and the other is the anchor. From a caret at 3, Shift+Left selects 2 to 3
        // and notes that the start moves; a second press moves the start again and selects 1 to 3,
        // where moving the end would have shrunk the selection.
        from = movesStart ? start : end;
        anchor = movesStart ? end : start;
    } else if (start != end && plainSideways) {
        // ← and → put a caret at the selection's start or end.
        const std::size_t to = code == Key::left ? start : end;
        // This collapse is the whole move: with 2 to 5 selected, Left gives a caret at 2 and not
        // at 1.
        selectText(tx, n, {unitAt(value, to), 0});
        return true;
    } else {
        // Other moves start from the selection's edge on the side they head for, so Up leaves from
        // its start and Down from its end.
        from = code == Key::left || code == Key::up ? start : end;
        anchor = 0;
    }
    const std::size_t to = motion(value, from, code, mods, multiline);
    if (!shift) {
        selectText(tx, n, {unitAt(value, to), 0});
        return true;
    }
    // The moving edge may cross the anchor, so the two are put in order before the range is made.
    const std::int64_t lo = unitAt(value, std::min(anchor, to)), hi = unitAt(value, std::max(anchor, to));
    selectText(tx, n, {lo, hi - lo});
    state.extended = n.selection;
    // Worked out afresh each time, because crossing swaps the roles: with 2 to 5 selected and the
    // end moving, Command+Shift+Left in a one-line text gives 0 to 2, and from then on the start
    // moves.
    state.movingStart = to < anchor;
    return true;
}

void World::editCommand(Tx& tx, Node& n, std::string_view command) {
    const std::string value = textOf(n.spec.value);
    const TextRange sel = n.selection;
    Board& board = boards[""];
    if (command == "selectAll") {
        selectText(tx, n, {0, units(value)});
    } else if (command == "copy" || command == "cut") {
        // A password field gives nothing away.
        if (sel.length == 0 || isSecure(n)) return;
        const std::size_t from = byteAt(value, sel.location);
        const std::size_t to = byteAt(value, sel.location + sel.length);
        // The whole list of items is replaced, so nothing from an earlier copy is left to paste.
        board.items = {PasteboardItem{{{std::string(PasteboardType::string), value.substr(from, to - from)}}}};
        ++board.changeCount;
        // Cutting comes after the copy is stored and is a step of its own in undo.
        if (command == "cut") replaceText(tx, n, sel, "", EditKind::other);
    } else if (command == "paste") {
        // The plain text of the first item that has some; other types (the
        // transient marker of a paste) go with it and are not text.
        for (const PasteboardItem& item : board.items)
            if (const std::string* text = item.data(PasteboardType::string)) {
                replaceText(tx, n, sel, *text, EditKind::other);
                // Stops at the first item with text. If no item has any, the selection stays as it
                // was.
                return;
            }
    } else if (command == "delete") {
        // Unlike the Delete key, the menu's command does nothing at a bare caret.
        if (sel.length > 0) replaceText(tx, n, sel, "", EditKind::other);
    } else if (command == "undo" || command == "redo") {
        // Undo and redo are one operation with the two stacks swapped.
        auto& from = command == "undo" ? n.editing.undo : n.editing.redo;
        auto& to = command == "undo" ? n.editing.redo : n.editing.undo;
        if (from.empty()) return;
        TextEdit edit = std::move(from.back());
        from.pop_back();
        const bool undoing = command == "undo";
        // gone is the text now in the value and back is what takes its place. For a step that put
        // "dog" over "cat", undo swaps "dog" for "cat" and redo does the reverse.
        const std::string& gone = undoing ? edit.inserted : edit.removed;
        const std::string& back = undoing ? edit.removed : edit.inserted;
        std::string next = value;
        const std::size_t at = byteAt(next, edit.location);
        next.replace(at, byteAt(next, edit.location + units(gone)) - at, back);
        // Written directly, because replaceText would record a new step and clear the redo stack.
        n.spec.value = AttributeValue(std::move(next));
        // Undo selects what it brought back; redo leaves the caret after it.
        n.selection = undoing && !back.empty() ? TextRange{edit.location, units(back)}
                                               : TextRange{edit.location + units(back), 0};
        if (undoing && back.empty()) n.selection = {edit.location, 0};
        // Moved only now, since gone and back refer to strings inside edit.
        to.push_back(std::move(edit));
        textChanged(tx, n);
        notify(tx, n.pid, n.id, AXNotification::valueChanged);
        notify(tx, n.pid, n.id, AXNotification::selectedTextChanged);
    }
}

}  // namespace ToviSim
