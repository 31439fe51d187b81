// Opening things as a Mac's workspace does. A URL goes to the app that
// handles it: a web address to the browser, a settings address to System
// Settings on its pane, a folder to Finder in a window listing its real
// entries, a text file to TextEdit, a picture to Preview showing it; an app
// not running launches with the file loaded. Opening a running app brings it
// forward, and one without a window open reopens: it makes one. Only files
// inside the scene's home are ever read.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;
using Tx = World::Tx;

// The colon is part of the prefix, so showPane can cut the URL by this length and be left with the
// pane identifier and its query.
constexpr std::string_view settingsScheme = "x-apple.systempreferences:";
constexpr std::string_view finderID = "com.apple.finder";

bool isWebURL(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }
bool isFileURL(std::string_view url) { return url.starts_with("file://"); }

// Bytes pass through unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII text.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The name the URL's file or folder shows under.
std::string nameOf(const std::string& url) {
    // A URL that does not decode becomes an empty path, so its name is the empty string.
    fs::path path(FileURLs::path(url).value_or(std::string()));
    // A folder URL ends in a slash and its path then has no last component: "/a/Docs/" becomes
    // "/a/Docs" here and yields "Docs".
    if (!path.has_filename()) path = path.parent_path();
    return path.filename().string();
}

// The file's extension, lower case, without its dot ("" for none).
std::string extensionOf(const std::string& url) {
    const std::string extension = fs::path(nameOf(url)).extension().string();
    // The empty test comes first because substr(1) throws on an empty string. "Photo.JPG" gives
    // ".JPG" and then "jpg"; a name such as ".profile" counts as having no extension.
    return extension.empty() ? extension : lower(extension.substr(1));
}

bool among(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Both lists are compared with what extensionOf returns, so entries must be lower case and carry
// no dot.
const std::vector<std::string> textTypes{"txt", "text", "rtf", "md", "log", "csv"};
// Besides choosing a handler, this list sends a file to showPicture in openIn when the app names
// the type too. showPicture decodes png, jpg and jpeg; the other types here end in its "could not
// be opened" message.
const std::vector<std::string> pictureTypes{"png", "jpg", "jpeg", "gif", "heic", "tiff"};

// The panes of System Settings by their identifiers, and the privacy panes by their anchors.
struct Pane {
    std::string_view identifier;
    std::string_view title;
};
// Several identifiers may share a title. The title is also matched against the text of the
// sidebar's rows in showPane, so it must be spelled exactly as the scene spells the row.
constexpr Pane panes[] = {
    {"com.apple.preference.security", "Privacy & Security"},
    {"com.apple.settings.PrivacySecurity.extension", "Privacy & Security"},
    {"com.apple.preference.sound", "Sound"},
    {"com.apple.Sound-Settings.extension", "Sound"},
    {"com.apple.preference.displays", "Displays"},
    {"com.apple.Displays-Settings.extension", "Displays"},
    {"com.apple.preference.network", "Network"},
    {"com.apple.Network-Settings.extension", "Network"},
    {"com.apple.wifi-settings-extension", "Wi-Fi"},
    {"com.apple.preferences.Bluetooth", "Bluetooth"},
    {"com.apple.BluetoothSettings", "Bluetooth"},
    {"com.apple.preference.notifications", "Notifications"},
    {"com.apple.Notifications-Settings.extension", "Notifications"},
    {"com.apple.preference.keyboard", "Keyboard"},
    {"com.apple.Keyboard-Settings.extension", "Keyboard"},
};
// An anchor is matched against everything after the "?" of a settings URL, so the whole query has
// to equal the identifier.
constexpr Pane anchors[] = {
    {"Privacy_Accessibility", "Accessibility"},
    {"Privacy_ScreenCapture", "Screen & System Audio Recording"},
    {"Privacy_Microphone", "Microphone"},
    {"Privacy_SpeechRecognition", "Speech Recognition"},
    {"Privacy_ListenEvent", "Input Monitoring"},
    {"Privacy_Automation", "Automation"},
    {"Privacy_Camera", "Camera"},
    {"Privacy_AllFiles", "Full Disk Access"},
};
// The result views the table's own literals, so it stays valid after the identifier passed in is
// gone. An empty view means the identifier is unknown.
std::string_view titleIn(const auto& table, std::string_view identifier) {
    for (const Pane& p : table)
        if (p.identifier == identifier) return p.title;
    return {};
}

// The file or folder a file URL names inside the home, or the home itself (none: outside it).
std::optional<fs::path> placeOf(const World& w, const std::string& url) {
    // documentPath is asked first; what follows handles the home folder itself.
    if (auto inside = w.documentPath(url)) return inside;
    if (w.scene.home.empty()) return std::nullopt;
    const auto decoded = FileURLs::path(url);
    std::error_code error;
    // Both paths are made canonical before comparing, so links and ".." do not matter, and equal
    // paths give "." as the relative one. The error_code overload reports a failure as no place
    // rather than throwing.
    const fs::path home = fs::weakly_canonical(w.scene.home, error);
    if (!decoded || error) return std::nullopt;
    const fs::path path = fs::weakly_canonical(*decoded, error);
    if (error || path.lexically_relative(home) != ".") return std::nullopt;
    return home;
}

bool isFolder(const World& w, const std::string& url) {
    const auto path = placeOf(w, url);
    std::error_code error;
    // A place inside the home is checked on disk, where a missing one counts as no folder. For
    // anything else the disk is left alone and a trailing slash decides.
    return path ? fs::is_directory(*path, error) : url.ends_with("/");
}

// Terminated apps are passed over, so opening an app that has quit leads to a new launch. The
// pointer reaches into w.apps; callers keep the pid and look the app up again after steps that may
// change it.
App* runningAt(World& w, const std::string& bundlePath) {
    for (pid_t32 pid : w.appOrder)
        if (App& a = w.apps[pid]; !a.terminated && a.bundlePath == bundlePath) return &a;
    return nullptr;
}

// Where the app's next window goes: a little below and right of the one before.
Point cascade(World& w, const App& a, Point first) {
    // Counts the app's main-level windows that have a node, closed ones included. With two of them
    // and a first corner of 180,110 the next window goes to 228,158.
    double n = 0;
    for (const auto& win : w.windows)
        if (win.pid == a.pid && win.node && win.parentKey.empty() && win.layer == 0) ++n;
    return Point{first.x + 24 * n, first.y + 24 * n};
}

// Node frames share the window's coordinates rather than being relative to it: a window at 180,110
// has its button at 188,118.
NodeSpec closeButton(const Rect& window) {
    return NodeSpec::button("")
        .withSubrole(std::string(AXSubroles::closeButton))
        .withFrame(makeRect(window.minX() + 8, window.minY() + 8, 12, 12));
}

// Adds a window to `a` and shows it in front; nothing of it shows before.
Win* showNewWindow(Tx& tx, World& w, App& a, WindowSpec spec) {
    spec.shown = false;  // shown below, in front, as a new window shows
    spec.appearAfter = 0;
    spec.minimized = false;
    const std::string key = spec.key;
    w.addWindow(a, spec, true);
    Win* win = w.windowByKey(key);
    if (!win) return nullptr;
    w.showWindow(tx, *win);
    return w.windowByKey(key);
}

// Reads the window counter without advancing it, so repeated calls give the same key until the
// counter moves on. An app keyed "notes" with the counter at 7 gives "notes.window7".
std::string newWindowKey(World& w, const App& a) { return a.key + ".window" + std::to_string(w.nextWindowNumber); }

// Node keys of a copied window get the window's key after them, so they name its own nodes.
void rekey(NodeSpec& n, const std::string& suffix) {
    if (!n.key.empty()) n.key += "@" + suffix;
    for (auto& c : n.children) rekey(c, suffix);
}

bool holdsText(const NodeSpec& n) {
    if (n.role == AXRoles::textArea) return true;
    return std::any_of(n.children.begin(), n.children.end(), holdsText);
}

void clearText(NodeSpec& n) {
    // Text areas get an empty string as their value; other nodes, single-line fields among them,
    // keep what the template gave them.
    if (n.role == AXRoles::textArea) n.value = AttributeValue(std::string());
    for (auto& c : n.children) clearText(c);
}

// The first document window an app's scene gives it: a window (not a sheet) with a text view.
const WindowSpec* documentTemplate(const World& w, const App& a) {
    const AppSpec* spec = w.specFor(a.bundleID.empty() ? a.key : a.bundleID);
    if (!spec) return nullptr;
    for (const auto& win : spec->windows)
        if (win.parent.empty() && !win.role.empty() && std::any_of(win.children.begin(), win.children.end(), holdsText))
            return &win;
    return nullptr;
}

// A Finder window on the folder `url` names (inside the home only), its rows the folder's entries
// by name as Finder sorts them, hidden ones left out, each with its file URL.
std::optional<std::string> showFolder(Tx& tx, World& w, App& finder, const std::string& url) {
    // Returns no value on success and the message to show on refusal, as showPicture and openIn
    // do.
    const std::string name = nameOf(url);
    const auto path = placeOf(w, url);
    if (!path)
        return "The folder “" + name + "” can’t be opened because you don’t have permission to see its contents.";
    std::error_code error;
    if (!fs::is_directory(*path, error))
        return "The folder “" + name + "” couldn’t be opened because there is no such folder.";
    // An open window on the same folder is brought up instead of a second one. Places are
    // compared, not URL strings, so two spellings of one folder match; a window whose document has
    // no place cannot match, because path holds a value here.
    for (auto& win : w.windows)
        if (win.pid == finder.pid && win.node && win.open && placeOf(w, win.document) == path) {
            w.showWindow(tx, win);
            return std::nullopt;
        }
    std::vector<Files::Entry> entries;
    try {
        entries = Files::list(*path);
    } catch (const Files::FileError&) {
        return "The folder “" + name + "” can’t be opened because you don’t have permission to see its contents.";
    }
    // Names compare in lower case, so "apple" comes before "Zeta", and the stable sort leaves
    // names that differ just in case in the order they were listed.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Files::Entry& x, const Files::Entry& y) { return lower(x.name) < lower(y.name); });
    const Point at = cascade(w, finder, Point{180, 110});
    const Rect frame = makeRect(at.x, at.y, 760, 460);
    WindowSpec spec = WindowSpec::make(path->filename().string(), frame, newWindowKey(w, finder));
    // The loop above recognises the window by this document the next time the folder is opened.
    spec.document = FileURLs::fileURL(path->string());
    spec.add(closeButton(frame));
    // The list starts 52 below the window's top and is 408 high, which holds 18 whole rows of 22.
    // Later rows still get frames, running on below the list's own.
    const Rect listFrame = makeRect(frame.minX(), frame.minY() + 52, frame.width(), frame.height() - 52);
    auto scroll = NodeSpec::scrollArea().withFrame(listFrame);
    auto outline = NodeSpec::outline().withFrame(listFrame).withDescription("list view");
    outline.drops = "move";  // a file dropped between the rows moves into this folder
    double y = listFrame.minY();
    for (const auto& entry : entries) {
        auto row = NodeSpec::row(entry.name).withFrame(makeRect(listFrame.minX(), y, listFrame.width(), 22));
        // symlink_status does not follow links, so a link to a folder is a plain row that takes no
        // drops. If the status cannot be read, the entry is treated the same way.
        const bool folder = fs::symlink_status(entry.path, error).type() == fs::file_type::directory;
        row.url = FileURLs::fileURL(entry.path.string());
        if (folder) row.drops = "move";
        outline.add(std::move(row));
        y += 22;
    }
    scroll.add(std::move(outline));
    spec.add(std::move(scroll));
    return showNewWindow(tx, w, finder, std::move(spec)) ? std::nullopt
                                                         : std::optional<std::string>("The folder could not be shown.");
}

// A viewer's window on a picture: titled by the file, an AXImage described by its name, as large
// as the picture (smaller when it would not fit the display).
std::optional<std::string> showPicture(Tx& tx, World& w, App& viewer, const std::string& url) {
    const std::string name = nameOf(url);
    const std::string unreadable = "The file “" + name +
                                   "” could not be opened. It may be damaged or use a file format that " + viewer.name +
                                   " doesn’t recognize.";
    const auto path = w.documentPath(url);
    if (!path) return "The file “" + name + "” couldn’t be opened because you don’t have permission to view it.";
    // As with folders, a picture already open in this viewer is brought forward without reading
    // the file again.
    for (auto& win : w.windows)
        if (win.pid == viewer.pid && win.node && win.open && w.documentPath(win.document) == path) {
            w.showWindow(tx, win);
            return std::nullopt;
        }
    const auto file = Files::read(*path);
    if (!file.ok()) return "The file “" + name + "” couldn’t be opened because there is no such file.";
    const std::string extension = extensionOf(url);
    // Starting from an error means an extension that neither branch below handles falls through to
    // the unreadable message.
    DecodedPicture decoded = PictureError{};
    if (extension == "png") decoded = Png::decode(file.data);
    if (extension == "jpg" || extension == "jpeg") decoded = Jpeg::decode(file.data);
    const Picture* picture = std::get_if<Picture>(&decoded);
    // The size check also protects the divisions below from a zero width or height.
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return unreadable;
    // The 1.0 keeps small pictures from being enlarged, and one factor for both sides keeps the
    // proportions. A 4000 by 1000 picture gets min(1, 0.25, 0.7) = 0.25 and shows at 1000 by 250.
    const double scale = std::min({1.0, 1000.0 / picture->width(), 700.0 / picture->height()});
    const double width = picture->width() * scale, height = picture->height() * scale;
    const Point at = cascade(w, viewer, Point{240, 120});
    // The window is at least 240 wide, and a narrower picture is centred in it: one 100 wide
    // starts 70 from the left edge.
    const Rect frame = makeRect(at.x, at.y, std::max(width, 240.0), height + titleBarHeight);
    WindowSpec spec = WindowSpec::make(name, frame, newWindowKey(w, viewer));
    spec.document = url;
    spec.add(closeButton(frame));
    spec.add(NodeSpec::make(std::string(AXRoles::image))
                 .withDescription(name)
                 .withFrame(makeRect(frame.minX() + (frame.width() - width) / 2, frame.minY() + titleBarHeight, width,
                                     height)));
    return showNewWindow(tx, w, viewer, std::move(spec)) ? std::nullopt : std::optional<std::string>(unreadable);
}

// What a row of a sidebar reads as: its title, or the first text inside it.
std::string rowText(World& w, const Node& row) {
    if (!row.spec.title.empty()) return row.spec.title;
    for (NodeId c : row.children)
        if (const Node* child = w.node(c)) {
            if (child->spec.role == AXRoles::staticText) return textOf(child->spec.value);
            if (std::string inner = rowText(w, *child); !inner.empty()) return inner;
        }
    return {};
}

// System Settings switches to the pane a settings URL names: its window takes the pane's
// title (a privacy pane's own under Privacy & Security), its sidebar selects the pane's row.
void showPane(Tx& tx, World& w, App& settings, const std::string& url) {
    // Relies on the caller having checked the scheme. For
    // "com.apple.preference.security?Privacy_Camera" after the scheme, the pane title is "Privacy
    // & Security", the anchor title "Camera", and the window is titled "Camera".
    const std::string rest = url.substr(settingsScheme.size());
    const auto query = rest.find('?');
    // Without a "?", query is npos and substr takes the whole rest.
    const std::string_view paneTitle = titleIn(panes, rest.substr(0, query));
    if (paneTitle.empty()) return;  // a pane it does not know: it stays where it was
    const std::string_view anchorTitle = query == std::string::npos ? "" : titleIn(anchors, rest.substr(query + 1));
    // An unknown or absent anchor leaves the pane's own title.
    const std::string title(anchorTitle.empty() ? paneTitle : anchorTitle);
    // The app's recorded main window is preferred; failing that, its first main-level window with
    // a node is used, whether open or closed.
    Win* win = w.windowByNumber(settings.mainWindow);
    for (auto& candidate : w.windows)
        if (!win && candidate.pid == settings.pid && candidate.node && candidate.layer == 0 &&
            candidate.parentKey.empty())
            win = &candidate;
    if (!win) return;
    if (!win->open) w.showWindow(tx, *win);
    win = w.windowByNumber(win->number);
    if (win->title != title) {
        // The window and its node both hold the title and must change together.
        win->title = w.nodes[win->node].spec.title = title;
        w.notify(tx, win->pid, win->node, AXNotification::titleChanged);
    }
    bool headed = false, sidebar = false;
    // The walk is breadth first, so the heading and the sidebar taken are the ones nearest the
    // window, not ones nested deeper in earlier branches.
    std::vector<NodeId> pending{win->node};
    while (!pending.empty()) {
        Node& n = w.nodes[pending.front()];
        pending.erase(pending.begin());
        if (n.spec.role == AXRoles::heading && !headed) {
            headed = true;
            n.spec.title = title;
            w.notify(tx, n.pid, n.id, AXNotification::titleChanged);
        }
        if ((n.spec.role == AXRoles::outline || n.spec.role == AXRoles::table) && !sidebar) {
            sidebar = true;
            // Rows are all assigned, which clears the old selection as well. The comparison uses
            // the pane's title rather than the window's, since with "Camera" showing the selected
            // row is still "Privacy & Security".
            for (NodeId c : n.children)
                if (Node* row = w.node(c); row && row->spec.role == AXRoles::row)
                    row->spec.selected = rowText(w, *row) == paneTitle;
            w.notify(tx, n.pid, n.id, AXNotification::selectedRowsChanged);
            // Skipping the sidebar's children keeps a heading inside it from being taken for the
            // pane's heading.
            continue;
        }
        pending.insert(pending.end(), n.children.begin(), n.children.end());
    }
}

// Opens one URL in the running app `a`: the error a Mac shows, if any.
std::optional<std::string> openIn(Tx& tx, World& w, App& a, const std::string& url) {
    if (isWebURL(url)) {
        // One web area is navigated, the first of this app's in the order of w.nodes. An app
        // without one reports no error.
        for (auto& [id, n] : w.nodes)
            if (n.pid == a.pid && n.spec.role == AXRoles::webArea) {
                w.applyEffect(tx, Effect::navigate(n.spec.key, url), id, n.pid);
                break;
            }
        return std::nullopt;
    }
    if (url.starts_with(settingsScheme)) {
        showPane(tx, w, a, url);
        return std::nullopt;
    }
    if (!isFileURL(url)) return std::nullopt;
    const bool folder = isFolder(w, url);
    if (folder && a.bundleID == finderID) return showFolder(tx, w, a, url);
    const std::string extension = extensionOf(url);
    const AppSpec* spec = w.specFor(a.bundleID);
    // The app has to name the picture type itself. One with an empty type list, which handlerFor
    // treats as opening anything, gets the picture through openDocument instead.
    if (!folder && among(pictureTypes, extension) && spec && among(spec->documentTypes, extension))
        return showPicture(tx, w, a, url);
    return w.openDocument(tx, a, url);
}

void launchAndOpen(Tx& tx, World& w, const AppSpec& spec, const std::vector<std::string>& urls, bool activates,
                   ActivationWay way, World::OpenDone done) {
    w.launchLocked(tx, spec, std::nullopt);
    // The new app is taken to be the last in appOrder, so its pid must be read straight after the
    // launch, before anything else can be added.
    const pid_t32 pid = w.appOrder.back();
    // This may run after launchAndOpen has returned, so it captures copies, and the pid instead of
    // a pointer. The app is looked up again for each URL, as it may have gone in the meantime.
    auto finish = [pid, urls, activates, way, done, quits = spec.faults.quitsOnLaunch](Tx& t) {
        World& world = t.world();
        std::optional<std::string> refused;
        // The first refusal stops the remaining URLs. The app stays launched and is still
        // activated, but done then receives the message and no pid.
        for (const auto& url : urls)
            if (App* a = world.app(pid); a && !refused) refused = openIn(t, world, *a, url);
        if (activates) world.activateBy(t, pid, way);
        if (done)
            t.later([done, pid, refused] {
                done(refused ? OpenOutcome{std::nullopt, refused} : OpenOutcome{pid, std::nullopt});
            });
        // Quitting comes last, so an app that quits on launch has still been handed its URLs, and
        // done still reports its pid if nothing was refused.
        if (quits) world.terminateLocked(t, pid);
    };
    // With a delay the opening runs in a later transaction; without one it happens within this
    // one.
    if (spec.faults.launchDelay > 0) {
        w.schedule(spec.faults.launchDelay, finish);
    } else {
        finish(tx);
    }
}

// The callback is optional, and it goes through tx.later instead of being called here in the
// middle of the transaction.
void answer(Tx& tx, const World::OpenDone& done, OpenOutcome outcome) {
    if (done) tx.later([done, outcome] { done(outcome); });
}

}  // namespace

std::optional<std::string> World::handlerFor(const std::string& url) {
    auto pathOf = [this](std::string_view bundleID) -> std::optional<std::string> {
        if (const AppSpec* spec = specFor(std::string(bundleID))) return bundlePathOf(*spec);
        return std::nullopt;
    };
    if (isWebURL(url)) {
        // The order is the preference: the first of these browsers that the scene has wins.
        // Failing them, an app qualifies by having a web area directly among a window's children.
        for (const char* id : {"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox"})
            if (auto path = pathOf(id)) return path;
        for (const auto& spec : scene.apps)
            for (const auto& win : spec.windows)
                for (const auto& n : win.children)
                    if (n.role == AXRoles::webArea) return bundlePathOf(spec);
        return std::nullopt;
    }
    if (url.starts_with(settingsScheme)) return pathOf("com.apple.systempreferences");
    if (!isFileURL(url)) return std::nullopt;
    // Folders are settled before extensions, so a folder named "shots.png" goes to Finder.
    if (isFolder(*this, url)) return pathOf(finderID);
    const std::string extension = extensionOf(url);
    // The empty string means no preference; *preferred below is then the terminating zero, so no
    // app is looked up for it.
    const char* preferred = among(textTypes, extension)      ? "com.apple.TextEdit"
                            : among(pictureTypes, extension) ? "com.apple.Preview"
                                                             : "";
    // The preferred app takes the file if it names no types or names this one. Otherwise, as for
    // "scan.pdf", which has no preference, the first app in scene order that lists the extension
    // gets it.
    if (const AppSpec* spec = *preferred ? specFor(preferred) : nullptr;
        spec && (spec->documentTypes.empty() || among(spec->documentTypes, extension)))
        return bundlePathOf(*spec);
    for (const auto& spec : scene.apps)
        if (among(spec.documentTypes, extension)) return bundlePathOf(spec);
    // A TextEdit that names no types of its own opens anything.
    if (const AppSpec* editor = specFor("com.apple.TextEdit"); editor && editor->documentTypes.empty())
        return bundlePathOf(*editor);
    return std::nullopt;
}

void World::openURLsLocked(Tx& tx, const std::vector<std::string>& urls, std::optional<std::string> appPath,
                           bool activates, ActivationWay way, OpenDone done) {
    std::optional<std::string> handler = appPath;
    // The first URL picks the app for the whole list; the others are handed to that same app
    // whatever their kind.
    if (!handler && !urls.empty()) handler = handlerFor(urls.front());
    if (!handler) {
        const bool file = !urls.empty() && isFileURL(urls.front());
        answer(tx, done,
               {std::nullopt, file ? "There is no application set to open the document “" + nameOf(urls.front()) + "”."
                                   : std::string("There is no application set to open the URL.")});
        return;
    }
    if (App* running = runningAt(*this, *handler)) {
        const pid_t32 pid = running->pid;
        // A refusal ends the request at once: URLs opened before it stay open, and the app is not
        // brought forward. The launch path differs there, as it activates even after a refusal.
        for (const auto& url : urls)
            if (App* a = app(pid))
                if (auto refused = openIn(tx, *this, *a, url)) {
                    answer(tx, done, {std::nullopt, refused});
                    return;
                }
        if (activates) activateBy(tx, pid, way);
        answer(tx, done, {pid, std::nullopt});
        return;
    }
    if (const AppSpec* spec = specFor(*handler)) {
        launchAndOpen(tx, *this, *spec, urls, activates, way, std::move(done));
        return;
    }
    answer(tx, done, {std::nullopt, "The application could not be found."});
}

void World::openApplicationLocked(Tx& tx, const std::string& path, bool activates, ActivationWay way, OpenDone done) {
    if (App* running = runningAt(*this, path)) {
        const pid_t32 pid = running->pid;
        if (activates) activateBy(tx, pid, way);
        // The app is looked up again by pid because activation has run in between. A freshly
        // launched app is not reopened.
        if (App* a = app(pid)) reopen(tx, *a);
        answer(tx, done, {pid, std::nullopt});
        return;
    }
    if (const AppSpec* spec = specFor(path)) {
        launchAndOpen(tx, *this, *spec, {}, activates, way, std::move(done));
        return;
    }
    // For a path without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is the name.
    answer(tx, done,
           {std::nullopt, "The application “" + path.substr(path.find_last_of('/') + 1) + "” could not be found."});
}

void World::reopen(Tx& tx, App& a) {
    if (a.policy != ActivationPolicy::regular || !a.finishedLaunching || a.terminated || a.faults.ignoresReopen) return;
    Win* minimized = nullptr;
    // The loop has to reach the end before a minimized window is restored, because a later window
    // may be showing, and then nothing is to be done. Sheets and windows on other layers do not
    // count.
    for (auto& w : windows) {
        if (w.pid != a.pid || !w.node || !w.open || w.layer != 0 || !w.parentKey.empty()) continue;
        if (!w.minimized) return;  // it has a window
        if (!minimized) minimized = &w;
    }
    if (minimized) {
        minimizeWindow(tx, *minimized, false);
        return;
    }
    // showFolder returns no value when it succeeds, so the negation below means the home is
    // showing. A refusal falls through to the Recents window.
    if (a.bundleID == finderID) {
        // A window on the home folder, or on Recents (nothing in it) without one.
        if (!scene.home.empty() && !showFolder(tx, *this, a, FileURLs::fileURL(scene.home) + "/")) return;
        const Point at = cascade(*this, a, Point{180, 110});
        WindowSpec recents = WindowSpec::make("Recents", makeRect(at.x, at.y, 760, 460), newWindowKey(*this, a));
        recents.add(closeButton(recents.frame));
        showNewWindow(tx, *this, a, std::move(recents));
        return;
    }
    const AppSpec* spec = specFor(a.bundleID);
    // An app counts as a document app by a window with a text view or by the types it names; it
    // gets an empty untitled document.
    if (documentTemplate(*this, a) || (spec && !spec->documentTypes.empty())) {
        newDocumentWindow(tx, a, "");
        return;
    }
    // Any other app shows its first main window again.
    for (auto& w : windows)
        if (w.pid == a.pid && w.node && w.layer == 0 && w.parentKey.empty()) {
            // Open windows were dealt with above, so a window reached here is a closed one.
            showWindow(tx, w);
            return;
        }
}

Win* World::newDocumentWindow(Tx& tx, App& a, const std::string& url) {
    const std::string key = newWindowKey(*this, a);
    WindowSpec spec;
    // The template is copied whole and then moved. With its frame at 100,80 and one window already
    // there, the copy goes to 124,104 and by is 24,24, which is added to every node frame so the
    // contents keep their place in the window.
    if (const WindowSpec* like = documentTemplate(*this, a)) {
        spec = *like;
        const Point at = cascade(*this, a, Point{like->frame.minX(), like->frame.minY()});
        const Point by{at.x - like->frame.minX(), at.y - like->frame.minY()};
        spec.frame = makeRect(at.x, at.y, like->frame.width(), like->frame.height());
        // The copy must not carry the template's window number, which belongs to another window.
        spec.number.reset();
        spec.fullScreen = false;
        std::function<void(NodeSpec&)> move = [&](NodeSpec& n) {
            if (n.frame)
                n.frame = makeRect(n.frame->minX() + by.x, n.frame->minY() + by.y, n.frame->width(), n.frame->height());
            for (auto& c : n.children) move(c);
        };
        for (auto& n : spec.children) {
            move(n);
            rekey(n, key);
            clearText(n);
        }
    } else {
        const Point at = cascade(*this, a, Point{200, 120});
        spec = WindowSpec::make("", makeRect(at.x, at.y, 700, 500));
        spec.add(closeButton(spec.frame));
        spec.add(NodeSpec::textArea("")
                     .withDescription("Document")
                     .withFrame(makeRect(at.x, at.y + titleBarHeight, 700, 500 - titleBarHeight))
                     .focusedNode());
    }
    // Set after both branches, since the copy still has the template's key, and before
    // showNewWindow, which finds the window by it.
    spec.key = key;
    spec.title = url.empty() ? "Untitled" : nameOf(url);
    spec.document = url;
    return showNewWindow(tx, *this, a, std::move(spec));
}

}  // namespace ToviSim
