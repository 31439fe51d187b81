// The notes page: the remembered notes and the learned lessons under ids of
// the window's own, the person's notes added and removed, the history
// cleared.
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;

// Lists the person's notes and the learned lessons together under window ids, and turns such an id
// back into the stored one when an entry is deleted. loadNotes rebuilds both the shown list and
// noteIDs_, so addNote and deleteNote end by calling it. The prefixes here mark a note tied to an
// app and tell a lesson's id from a note's.
constexpr std::string_view appSource = "app:";
constexpr std::string_view lessonPrefix = "lesson:";

// The store's id when it is a UUID, else a fresh one for this listing.
std::string windowID(const std::string& id) {
    // An id that is no UUID gets a new one at each listing, so such a window id is good only until
    // the next loadNotes.
    return ToviPlatform::Crypto::isUUID(id) ? Text::uppercased(id) : ToviPlatform::Crypto::uuid();
}

}  // namespace

// Turns a lesson's scope into words for the window: the part after the first bar if there is one,
// else the app's name without its ending ("Mail.app" gives "Mail"), else the key itself.
std::string Coordinator::lessonPlace(const std::string& key) const {
    if (key.empty()) return "";
    if (const auto bar = key.find('|'); bar != std::string::npos) return key.substr(bar + 1);
    if (auto name = deps_.appName(key)) {
        if (name->ends_with(".app")) name->resize(name->size() - 4);
        return *name;
    }
    return key;
}

void Coordinator::loadNotes() {
    std::map<std::string, std::string> ids;
    std::vector<ToviUI::UINote> notes;
    if (deps_.memory) {
        for (const auto& note : deps_.memory->notes()) {
            const auto id = windowID(note.id);
            ids[id] = note.id;
            std::string app;
            std::string text = note.text;
            if (note.source.starts_with(appSource)) {
                app = note.source.substr(appSource.size());
                // Undoes what addNote wrote: "In Mail: be brief" with source "app:Mail" shows as
                // "be brief" under Mail. Text without that exact prefix is shown whole.
                const std::string prefix = "In " + app + ": ";
                if (text.starts_with(prefix)) text = text.substr(prefix.size());
            }
            notes.push_back({.id = id, .text = text, .app = app});
        }
    }
    if (deps_.lessons) {
        for (const auto& lesson : deps_.lessons->all(deps_.date())) {
            const auto id = windowID(lesson.id);
            ids[id] = std::string(lessonPrefix) + lesson.id;
            notes.push_back({.id = id, .text = lesson.text, .app = lessonPlace(lesson.scope)});
        }
    }
    model_->notes.set(std::move(notes));
    noteIDs_ = std::move(ids);
}

void Coordinator::addNote(const std::string& text, const std::string& app) {
    const std::string note = Text::trimmed(text);
    const std::string place = Text::trimmed(app);
    if (note.empty() || !deps_.memory) return;
    if (place.empty()) {
        (void)deps_.memory->add(note, "user");
    } else {
        (void)deps_.memory->add("In " + place + ": " + note, std::string(appSource) + place);
    }
    loadNotes();
}

// An id missing from the current listing deletes nothing; the page is just loaded afresh.
void Coordinator::deleteNote(const std::string& id) {
    if (const auto found = noteIDs_.find(id); found != noteIDs_.end()) {
        const std::string& stored = found->second;
        if (stored.starts_with(lessonPrefix)) {
            if (deps_.lessons) deps_.lessons->remove(stored.substr(lessonPrefix.size()));
        } else if (deps_.memory) {
            deps_.memory->remove(stored);
        }
    }
    loadNotes();
}

void Coordinator::clearHistory() {
    if (deps_.history) deps_.history->clear();
    model_->history.set({});
}

}  // namespace ToviKit
