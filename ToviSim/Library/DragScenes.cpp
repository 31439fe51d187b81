// Library apps that take drags: Freeform's board, whose canvas keeps every
// stroke, and Finder's window on a folder of the scene's home, a row per
// real entry, whose folder rows take the files dropped on them.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviSim::Library {

namespace fs = std::filesystem;

AppSpec& addSketchBoard(Scene& scene) {
    // Cleared before the new app is added, so that Freeform ends as the only frontmost one. Each
    // call adds an app without looking for an existing freeform key, so call it once a scene.
    for (AppSpec& a : scene.apps) a.frontmost = false;
    AppSpec& app = scene.addApp(AppSpec::make("Freeform", "com.apple.freeform", "freeform"));
    app.bundlePath = "/System/Applications/Freeform.app";
    app.frontmost = true;
    WindowSpec& w = app.addWindow(WindowSpec::make("Board", makeRect(160, 70, 1000, 720), "freeform.board"));
    w.minSize = Size{480, 320};
    w.add(NodeSpec::button("")
              .withSubrole(std::string(AXSubroles::closeButton))
              .withKey("freeform.board.close")
              .withDescription("close button")
              .withFrame(makeRect(168, 78, 12, 12)));
    auto toolbar = NodeSpec::make(std::string(AXRoles::toolbar)).withFrame(makeRect(160, 98, 1000, 40));
    // The tools, and the board's name.
    const std::pair<const char*, const char*> tools[] = {{"Pen", "freeform.pen"},
                                                         {"Shapes", "freeform.shapes"},
                                                         {"Text", "freeform.text"},
                                                         {"Sticky note", "freeform.note"}};
    // Four buttons 30 wide at a step of 36, so their left edges are at 520, 556, 592 and 628.
    for (std::size_t i = 0; i < std::size(tools); ++i)
        toolbar.add(NodeSpec::button("")
                        .withDescription(tools[i].first)
                        .withKey(tools[i].second)
                        .withFrame(makeRect(520 + 36.0 * static_cast<double>(i), 104, 30, 28)));
    toolbar.add(NodeSpec::staticText("Board").withFrame(makeRect(240, 108, 120, 20)));
    w.add(std::move(toolbar));
    // The canvas fills the window below the toolbar: 138 + 652 is 790, the window's bottom edge
    // (70 + 720).
    auto canvas = NodeSpec::group()
                      .withDescription("Board canvas")
                      .withKey("freeform.canvas")
                      .withFrame(makeRect(160, 138, 1000, 652));
    canvas.canvas = true;
    w.add(std::move(canvas));
    app.menu("File").add(NodeSpec::menuItem("New Board", "n"));
    app.menu("Edit").add(NodeSpec::menuItem("Undo", "z"));
    return app;
}

// Adds the window to the scene's Finder when it has one, else to a new one. The frontmost flags of
// the apps already there are not touched, so the caller decides what is in front.
AppSpec& addFolderWindow(Scene& scene, const std::string& folder, Rect frame) {
    AppSpec* found = nullptr;
    for (AppSpec& a : scene.apps)
        if (a.key == "finder") found = &a;
    if (!found) {
        AppSpec finder = AppSpec::make("Finder", "com.apple.finder", "finder");
        finder.bundlePath = "/System/Library/CoreServices/Finder.app";
        found = &scene.addApp(std::move(finder));
    }
    AppSpec& app = *found;
    // Without a home the path is only text for the title and the document's URL; a folder such as
    // Documents gives /Users/sam/Documents.
    const fs::path path = fs::path(scene.home.empty() ? "/Users/sam" : scene.home) / folder;
    // The start of the keys below, so that windows on different folders don't clash.
    const std::string key = "finder.folder." + folder;
    WindowSpec& w = app.addWindow(WindowSpec::make(path.filename().string(), frame, key));
    w.document = FileURLs::fileURL(path.string());
    w.minSize = Size{300, 200};
    w.add(NodeSpec::button("")
              .withSubrole(std::string(AXSubroles::closeButton))
              .withKey(key + ".close")
              .withDescription("close button")
              .withFrame(makeRect(frame.minX() + 8, frame.minY() + 8, 12, 12)));
    // The entries as they are on disk, by name; none without a home (nothing outside it is read).
    std::vector<fs::directory_entry> entries;
    // With the error code, a folder that can't be opened gives an empty loop and so a window
    // without rows, where the other constructor would throw.
    std::error_code error;
    if (!scene.home.empty())
        for (const auto& e : fs::directory_iterator(path, error)) entries.push_back(e);
    // Directory iteration has no fixed order; sorting gives the same entries the same rows on
    // every run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    auto files = NodeSpec::outline(key + ".files")
                     .withKey(key + ".files")
                     .withFrame(makeRect(frame.minX(), frame.minY() + 28, frame.width(), frame.height() - 28));
    files.drops = "move";  // dropped between the rows: into this folder
    // The first row sits 4 below the top of the list and each next one 26 further: a frame whose
    // top is 100 puts rows at 132, 158 and 184.
    double y = frame.minY() + 32;
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        auto row = NodeSpec::row(name)
                       .withKey(key + ".row." + name)
                       .withFrame(makeRect(frame.minX() + 4, y, frame.width() - 8, 24));
        row.url = FileURLs::fileURL(e.path().string());
        // Among the rows only folders take a drop. A failed type check counts as not a folder
        // instead of throwing.
        if (e.is_directory(error)) row.drops = "move";
        files.add(std::move(row));
        y += 26;
    }
    w.add(std::move(files));
    return app;
}

}  // namespace ToviSim::Library
