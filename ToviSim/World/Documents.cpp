// Documents on real files. A window whose AXDocument is a file URL inside
// the scene's home shows the file's text in its first text area; the
// person's edits mark it edited (AXEdited, "— Edited" after the title);
// Save writes exactly the text's UTF-8 bytes back, a save sheet to the name
// and folder it shows; opening the file again shows what was written. No
// file outside the home is ever read or written.
#include <cctype>
#include <system_error>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view editedMark = " — Edited";
constexpr std::string_view fileScheme = "file://";

// The name a document's title shows: its file's name.
std::string titleFor(const std::string& url) {
    return fs::path(FileURLs::path(url).value_or(std::string())).filename().string();
}

}  // namespace

std::optional<fs::path> World::documentPath(const std::string& url) const {
    if (scene.home.empty() || !url.starts_with(fileScheme)) return std::nullopt;
    std::error_code error;
    // Links are followed before the check, so none leads out of the home.
    const fs::path home = fs::weakly_canonical(scene.home, error);
    if (error) return std::nullopt;
    const auto decoded = FileURLs::path(url);
    if (!decoded) return std::nullopt;
    const fs::path path = fs::weakly_canonical(*decoded, error);
    if (error) return std::nullopt;
    const fs::path inside = path.lexically_relative(home);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
    return path;
}

NodeId World::documentBody(const Win& w) const {
    std::vector<NodeId> pending{w.node};
    while (!pending.empty()) {
        const NodeId id = pending.front();
        pending.erase(pending.begin());
        auto it = nodes.find(id);
        if (it == nodes.end()) continue;
        if (it->second.spec.role == AXRoles::textArea) return id;
        pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
    }
    return 0;
}

void World::loadDocument(Win& w) {
    const auto path = documentPath(w.document);
    Node* body = node(documentBody(w));
    if (!path || !body) return;
    const auto file = Files::read(*path);
    if (!file.ok()) return;
    body->selection = {static_cast<std::int64_t>(Text::utf16Length(file.data)), 0};  // the caret at its end
    body->spec.value = AttributeValue(file.data);
    body->editing = {};
    w.edited = false;
    Node& window = nodes[w.node];
    window.spec.attributes[std::string(AXAttr::edited)] = AttributeValue(false);
    w.title = window.spec.title = titleFor(w.document);
}

void World::textChanged(Tx& tx, const Node& n) {
    Win* w = windowOfNode(n.id);
    if (w && !w->document.empty() && documentBody(*w) == n.id) setEdited(tx, *w, true);
    // Typing changes the value as much as a value set in one go does.
    fire(tx, n.id, "valueChanged");
}

void World::setEdited(Tx& tx, Win& w, bool edited) {
    if (w.edited == edited && nodes[w.node].spec.attributes.contains(std::string(AXAttr::edited))) return;
    w.edited = edited;
    Node& window = nodes[w.node];
    window.spec.attributes[std::string(AXAttr::edited)] = AttributeValue(edited);
    std::string title = w.title;
    if (title.ends_with(editedMark)) title.resize(title.size() - editedMark.size());
    if (edited) title += editedMark;
    if (title == w.title) return;
    w.title = window.spec.title = title;
    notify(tx, w.pid, w.node, AXNotification::titleChanged);
}

bool World::saveDocument(Tx& tx, Win& w, std::optional<fs::path> to) {
    Node* body = node(documentBody(w));
    if (!body) return false;
    const std::string url = to ? FileURLs::fileURL(to->string()) : w.document;
    const auto path = documentPath(url);
    if (scene.home.empty()) {
        // No home: documents are text only, kept as they are; one saved under a new name takes it.
        if (to && titleFor(url) != w.title) {
            w.title = nodes[w.node].spec.title = titleFor(url) + (w.edited ? std::string(editedMark) : "");
            notify(tx, w.pid, w.node, AXNotification::titleChanged);
        }
        setEdited(tx, w, false);
        return true;
    }
    if (!path) return false;
    try {
        // The simulated home is the person's own: its files are theirs alone.
        Files::writeAtomic(*path, textOf(body->spec.value), 0600);
    } catch (const Files::FileError&) {
        return false;  // a failed save keeps the document edited
    }
    if (url != w.document) {
        w.document = url;
        nodes[w.node].spec.attributes[std::string(AXAttr::document)] = AttributeValue(url);
        w.title = nodes[w.node].spec.title = titleFor(url) + (w.edited ? std::string(editedMark) : "");
        notify(tx, w.pid, w.node, AXNotification::titleChanged);
    }
    setEdited(tx, w, false);
    return true;
}

Win* World::sheetParentFor(NodeId owner, pid_t32 pid) {
    Win* w = windowOfNode(owner);
    if (!w)
        if (App* a = app(pid)) w = windowByNumber(keyWindowOf(*a));
    // A sheet (or a panel attached to a window) asks for the window it belongs to.
    for (int depth = 0; w && !w->parentKey.empty() && depth < 8; ++depth) w = windowByKey(w->parentKey);
    if (!w || !w->node || !w->open) return nullptr;
    const NodeSpec& spec = nodes[w->node].spec;
    if (spec.role == AXRoles::sheet || spec.subrole == AXSubroles::dialog) return nullptr;
    return w;
}

void World::showSheetOn(Tx& tx, Win& sheet, Win* parent) {
    const std::uint32_t number = sheet.number;
    if (parent && sheet.parentKey != parent->key) {
        sheet.parentKey = parent->key;
        placeWindow(sheet, makeRect(parent->frame.minX() + (parent->frame.width() - sheet.frame.width()) / 2,
                                    parent->frame.minY() + titleBarHeight, sheet.frame.width(), sheet.frame.height()));
    }
    // The window it hangs from comes forward with it, the sheet in front.
    if (Win* own = windowByKey(sheet.parentKey); own && own->open) raiseWindow(tx, *own);
    if (Win* live = windowByNumber(number)) showWindow(tx, *live);
}

void World::saveFrom(Tx& tx, Win& w) {
    Win* document = w.parentKey.empty() ? &w : windowByKey(w.parentKey);
    if (!document) return;
    if (w.parentKey.empty()) {
        // An untitled document asks where to go: its save sheet, or the app's (a new document's).
        if (w.document.empty()) {
            Win* sheet = nullptr;
            for (auto& candidate : windows)
                if (candidate.pid == w.pid && candidate.node && candidate.parentKey == w.key) sheet = &candidate;
            for (auto& candidate : windows)
                if (!sheet && candidate.pid == w.pid && candidate.node && !candidate.open &&
                    !candidate.parentKey.empty() && nodes[candidate.node].spec.role == AXRoles::sheet)
                    sheet = &candidate;
            if (sheet) {
                showSheetOn(tx, *sheet, &w);
                return;
            }
        }
        saveDocument(tx, w);
        return;
    }
    // The sheet names the file: its first text field, in the folder its pop-up shows.
    std::string name, where;
    std::vector<NodeId> pending{w.node};
    while (!pending.empty()) {
        const Node& n = *node(pending.front());
        pending.erase(pending.begin());
        if (n.spec.role == AXRoles::textField && name.empty()) name = textOf(n.spec.value);
        if (n.spec.role == AXRoles::popUpButton && where.empty()) where = textOf(n.spec.value);
        pending.insert(pending.end(), n.children.begin(), n.children.end());
    }
    if (name.empty()) return;
    fs::path file = fs::path(scene.home.empty() ? "/" : scene.home) / where / name;
    if (!file.has_extension()) {
        const std::string current = fs::path(titleFor(document->document)).extension().string();
        file += current.empty() ? ".txt" : current;
    }
    saveDocument(tx, *document, file);
}

bool World::asksBeforeQuitting(Tx& tx, const App& a) {
    const AppSpec* spec = specFor(a.bundleID);
    if (!spec || spec->unsavedDialog.empty()) return false;
    Win* dialog = windowByKey(spec->unsavedDialog);
    if (!dialog) return false;
    for (const auto& w : windows)
        if (w.pid == a.pid && w.open && w.edited) {
            showWindow(tx, *dialog);
            if (App* quitting = app(a.pid)) quitting->quitting = true;
            return true;
        }
    return false;
}

void World::quitGoesOn(Tx& tx, pid_t32 pid) {
    App* a = app(pid);
    if (!a || !a->quitting || a->terminated) return;
    const AppSpec* spec = specFor(a->bundleID);
    if (const Win* dialog = spec ? windowByKey(spec->unsavedDialog) : nullptr; dialog && dialog->open) return;
    for (const auto& w : windows)
        if (w.pid == pid && w.open && !w.parentKey.empty()) return;  // a save sheet is under way
    a->quitting = false;
    for (const auto& w : windows)
        if (w.pid == pid && w.open && w.edited) return;  // cancelled
    terminateLocked(tx, pid);
}

std::optional<std::string> World::openDocument(Tx& tx, App& a, const std::string& url) {
    const std::string name = titleFor(url);
    const std::string extension = fs::path(name).extension().string();
    const AppSpec* spec = specFor(a.bundleID);
    if (spec && !spec->documentTypes.empty() &&
        std::find(spec->documentTypes.begin(), spec->documentTypes.end(),
                  extension.empty() ? "" : extension.substr(1)) == spec->documentTypes.end())
        return "The document “" + name + "” could not be opened. " + a.name + " cannot open files in the “" +
               (extension.empty() ? name : extension.substr(1)) + "” format.";
    const auto path = documentPath(url);
    if (!path || !Files::exists(*path))
        return "The file “" + name + "” couldn’t be opened because there is no such file.";
    // The window showing it, or else a closed document window of the app, takes the file.
    Win* target = nullptr;
    for (auto& w : windows)
        if (w.pid == a.pid && w.node && documentPath(w.document) == path) target = &w;
    for (auto& w : windows)
        if (!target && w.pid == a.pid && w.node && !w.open && !w.document.empty() && w.parentKey.empty()) target = &w;
    if (!target) target = newDocumentWindow(tx, a, url);
    if (!target) return "The document “" + name + "” could not be opened.";
    if (!target->edited) {
        target->document = url;
        nodes[target->node].spec.attributes[std::string(AXAttr::document)] = AttributeValue(url);
        loadDocument(*target);
        notify(tx, target->pid, target->node, AXNotification::titleChanged);
    }
    showWindow(tx, *target);
    return std::nullopt;
}

}  // namespace ToviSim
