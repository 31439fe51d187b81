// The notes page: the remembered notes and the learned lessons under ids of
// the window's own, the person's notes added and removed, the history
// cleared.
#include "ToviKit/NotesHistory/NotesPage.h"

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;

// Turns the two stores' entries into one list for the window and takes the window's edits back to
// the right store. load rebuilds both the list and ids_, the map from window ids to stored ids,
// and remove can act only on ids found in that map. add and remove therefore finish by loading
// again, which keeps the list and the map in step with the stores.
constexpr std::string_view appSource = "app:";
constexpr std::string_view lessonPrefix = "lesson:";

// The store's id when it is a UUID, else a fresh one for this listing.
std::string windowID(const std::string& id) {
    // A UUID keeps the same window id across loads, in upper case whatever the store's spelling;
    // any other id gets a new one at each load.
    return ToviPlatform::Crypto::isUUID(id) ? Text::uppercased(id) : ToviPlatform::Crypto::uuid();
}

}  // namespace

std::string NotesPage::lessonPlace(const std::string& key) const {
    if (key.empty()) return "";
    // Only the first bar splits: "mail|The inbox" gives "The inbox", and "a|b|c" would give "b|c".
    if (const auto bar = key.find('|'); bar != std::string::npos) return key.substr(bar + 1);
    if (auto name = parts_.appName(key)) {
        if (name->ends_with(".app")) name->resize(name->size() - 4);
        return *name;
    }
    return key;
}

void NotesPage::load() {
    std::map<std::string, std::string> ids;
    std::vector<ToviUI::UINote> notes;
    if (parts_.memory) {
        for (const auto& note : parts_.memory->notes()) {
            const auto id = windowID(note.id);
            ids[id] = note.id;
            std::string app;
            std::string text = note.text;
            if (note.source.starts_with(appSource)) {
                app = note.source.substr(appSource.size());
                // Undoes what add puts in front: "In Notes: buy milk" from "app:Notes" is shown as
                // "buy milk" with the app "Notes". Text without that prefix stays whole.
                const std::string prefix = "In " + app + ": ";
                if (text.starts_with(prefix)) text = text.substr(prefix.size());
            }
            notes.push_back({.id = id, .text = text, .app = app});
        }
    }
    if (parts_.lessons) {
        for (const auto& lesson : parts_.lessons->all(parts_.date())) {
            const auto id = windowID(lesson.id);
            ids[id] = std::string(lessonPrefix) + lesson.id;
            notes.push_back({.id = id, .text = lesson.text, .app = lessonPlace(lesson.scope)});
        }
    }
    parts_.model->notes.set(std::move(notes));
    ids_ = std::move(ids);
}

void NotesPage::add(const std::string& text, const std::string& app) {
    const std::string note = Text::trimmed(text);
    const std::string place = Text::trimmed(app);
    if (note.empty() || !parts_.memory) return;
    if (place.empty()) {
        (void)parts_.memory->add(note, "user");
    } else {
        (void)parts_.memory->add("In " + place + ": " + note, std::string(appSource) + place);
    }
    load();
}

void NotesPage::remove(const std::string& id) {
    if (const auto found = ids_.find(id); found != ids_.end()) {
        // A reference into ids_, so it must not be used after load, which replaces the map.
        const std::string& stored = found->second;
        if (stored.starts_with(lessonPrefix)) {
            if (parts_.lessons) parts_.lessons->remove(stored.substr(lessonPrefix.size()));
        } else if (parts_.memory) {
            parts_.memory->remove(stored);
        }
    }
    load();
}

void NotesPage::clearHistory() {
    if (parts_.history) parts_.history->clear();
    // The window's history is emptied even when there is no store to clear.
    parts_.model->history.set({});
}

}  // namespace ToviKit
