/*
 * Runs the shared drops contract on a simulated Mail message and Finder windows that show real
 * temporary folders. The factory fills a home and an outside folder on disk, the scene is then
 * built from them, and the harness takes both folders along with the scene. Two extra rows in the
 * Documents window stand for things outside the home, so that drags from and onto them can be
 * tried.
 */
#include <filesystem>
#include <fstream>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/tests/DropsContract.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/tests/SimHarness.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;
using ToviPlatform::Testing::TemporaryFolder;

// Owns both folders, so the paths it hands out and the URLs in the scene stay good for as long as
// the harness lives.
class SimDropsHarness : public BasicSimHarness<Contract::DropsHarness> {
public:
    // The base is built first, from a scene that already points into the folders; until the
    // members take them over, the parameters keep the folders alive.
    SimDropsHarness(std::unique_ptr<TemporaryFolder> home, std::unique_ptr<TemporaryFolder> outside, Scene scene)
        : BasicSimHarness(std::move(scene), "mail"), home_(std::move(home)), outside_(std::move(outside)) {}
    fs::path home() override { return home_->path(); }
    fs::path outside() override { return outside_->path(); }

private:
    std::unique_ptr<TemporaryFolder> home_, outside_;
};

// Mail's message in front of Finder's windows on Documents and Desktop, as the library builds them.
Scene dropsScene(const fs::path& home, const fs::path& outside) {
    Scene scene = Scene::standard();
    scene.home = home.string();
    Library::addFolderWindow(scene, "Documents", makeRect(1080, 90, 340, 400));
    Library::addFolderWindow(scene, "Desktop", makeRect(1080, 500, 340, 300));
    // Two rows for what lies outside the home.
    for (AppSpec& app : scene.apps)
        for (WindowSpec& w : app.windows) {
            if (w.key != "finder.folder.Documents") continue;
            // Counts on the file list being the window's last child and having at least one row
            // with a frame, since the new rows are placed by the last one.
            NodeSpec& files = w.children.back();
            // Leaves a gap of 2 points; with rows 24 high the step is 26. If the last row ended at
            // 200, the new ones would start at 202 and 228.
            double y = files.children.back().frame->maxY() + 2;
            for (const auto& [name, path] :
                 {std::pair{"secret.txt", outside / "secret.txt"}, std::pair{"Elsewhere", outside}}) {
                auto row = NodeSpec::row(name).withFrame(makeRect(1084, y, 332, 24));
                row.url = FileURLs::fileURL(path.string());
                // Asks the disk, so the folder must exist by now. Only "Elsewhere" becomes a drop
                // target; "secret.txt" can merely be dragged.
                if (fs::is_directory(path)) row.drops = "move";
                files.add(std::move(row));
                y += 26;
            }
        }
    Library::addMailComposer(scene);
    return scene;
}

}  // namespace

std::unique_ptr<Contract::DropsHarness> makeDropsHarness() {
    auto home = std::make_unique<TemporaryFolder>("drops");
    auto outside = std::make_unique<TemporaryFolder>("outside");
    // Makes Documents on the way to Archive, so the files below have a folder to go into.
    fs::create_directories(home->path() / "Documents" / "Archive");
    fs::create_directory(home->path() / "Desktop");
    std::ofstream(home->path() / "Documents" / "report.txt", std::ios::binary) << "numbers\n";
    std::ofstream(home->path() / "Documents" / "notes.txt", std::ios::binary) << "notes\n";
    std::ofstream(outside->path() / "secret.txt", std::ios::binary) << "keep";
    // Comes after the files are written, because building the scene looks at the disk.
    Scene scene = dropsScene(home->path(), outside->path());
    return std::make_unique<SimDropsHarness>(std::move(home), std::move(outside), std::move(scene));
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, DropsContract, ::testing::Values(DropsFactory(ToviSim::makeDropsHarness)));
}  // namespace ToviPlatform::Contract
