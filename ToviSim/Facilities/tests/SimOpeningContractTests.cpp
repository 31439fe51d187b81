// The opening contract on the simulated desktop, and what the simulation
// adds: nothing outside the scene's home is ever listed or shown.
#include <filesystem>
#include <fstream>

#include "ToviPlatform/Pictures/PngCodec.h"

#include "ToviPlatform/Desktop/tests/OpeningContract.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;

// The folder must already exist, since an ofstream creates only the file. The temporary stream
// closes at the end of the statement, so the bytes are on disk before the function returns, and
// binary mode keeps PNG data unchanged.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The title of the frontmost ordinary window.
std::string frontTitle(const SimDesktop& sim) {
    for (const auto& w : sim.windowsFrontToBack())
        if (w.layer == 0) return w.title;
    return "<none>";
}

// The contract's stage: Finder in front with no window, Calculator behind it, TextEdit, Preview and
// System Settings installed and not running, the home at `home`.
Scene openingScene(const fs::path& home) {
    Scene scene = Scene::standard();
    scene.home = home.string();
    auto& calculator = scene.addApp(AppSpec::make("Calculator", "com.apple.calculator", "calculator"));
    calculator.addWindow(WindowSpec::make("Calculator", makeRect(600, 200, 240, 360), "calculator.window"));
    auto& editor = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit", "textedit"));
    editor.running = false;
    // The types decide which app a file goes to: txt comes here, while png, jpg and jpeg go to
    // Preview. An extension in neither list, such as xyz, has no app, and the last test relies on
    // that.
    editor.documentTypes = {"txt"};
    auto& doc = editor.addWindow(WindowSpec::make("Untitled", makeRect(200, 100, 700, 500), "textedit.doc"));
    doc.shown = false;  // a pattern for its documents
    doc.add(
        NodeSpec::button("").withSubrole(std::string(AXSubroles::closeButton)).withFrame(makeRect(208, 108, 12, 12)));
    doc.add(NodeSpec::textArea("textedit.body").withFrame(makeRect(200, 128, 700, 472)).focusedNode());
    auto& viewer = scene.addApp(AppSpec::make("Preview", "com.apple.Preview", "preview"));
    viewer.running = false;
    viewer.documentTypes = {"png", "jpg", "jpeg"};
    auto& settings = scene.addApp(AppSpec::make("System Settings", "com.apple.systempreferences", "settings"));
    settings.running = false;
    auto& pane = settings.addWindow(WindowSpec::make("Sound", makeRect(240, 100, 720, 560), "settings.window"));
    auto sidebar = NodeSpec::outline("settings.panes").withFrame(makeRect(240, 128, 200, 532));
    // Rows are 26 points high and 28 apart, which leaves a gap of 2: their tops are at 136, 164
    // and 192.
    double y = 136;
    for (const char* name : {"Wi-Fi", "Sound", "Privacy & Security"}) {
        auto row = NodeSpec::row(name).withFrame(makeRect(244, y, 192, 26));
        // Exactly one row is selected, the one whose name is also the settings window's title.
        row.selected = std::string(name) == "Sound";
        sidebar.add(std::move(row));
        y += 28;
    }
    pane.add(std::move(sidebar));
    return scene;
}

}  // namespace

std::unique_ptr<Contract::OpeningHarness> makeOpeningHarness() {
    // The folder is held by pointer so that it can be handed to the harness and outlive this
    // function. The scene keeps only its path as text, which would lead nowhere once the folder
    // was removed.
    auto home = std::make_unique<ToviPlatform::Testing::TemporaryFolder>("opening");
    const fs::path documents = home->path() / "Documents";
    fs::create_directories(documents / "Trip");
    write(documents / "Notes.txt", "alpha\n");
    // The extension says picture but the bytes are not PNG data, so an app chosen by extension
    // still cannot decode it.
    write(documents / "broken.png", "not a picture");
    // Mixed case, unsorted creation order and a leading dot give a listing something to sort and
    // to hide. Each file holds its own name, so its text tells which one was opened.
    for (const char* name : {"b.txt", "A.txt", ".trip"}) write(documents / "Trip" / name, name);
    write(documents / "Trip" / "photo.png", *Png::encode(Picture(40, 30, Colour{200, 120, 40, 255})));
    // The path is read here, before the next statement moves the folder into the harness.
    Scene scene = openingScene(home->path());
    return std::make_unique<HomeSimHarness<Contract::OpeningHarness>>(std::move(home), std::move(scene), "finder");
}

namespace {

// A folder or picture outside the home (also through a link inside it) is neither listed nor shown.
TEST(SimOpening, NothingOutsideTheHomeIsListedOrShown) {
    // The two folders are separate, so nothing in one can be reached from the other except through
    // the link made below.
    ToviPlatform::Testing::TemporaryFolder outside("outside"), home("home");
    write(outside.path() / "secret.txt", "keep");
    write(outside.path() / "secret.png", *Png::encode(Picture(4, 4)));
    fs::create_symlink(outside.path(), home.path() / "away");
    // Four ways out: the outside folder directly and through the link, then the picture inside it
    // by the same two routes. The folder addresses end in a slash. The linked ones begin with the
    // home's own path, so comparing prefixes without resolving the link would let them through.
    for (const std::string& url :
         {"file://" + outside.path().string() + "/", "file://" + (home.path() / "away").string() + "/",
          "file://" + (outside.path() / "secret.png").string(),
          "file://" + (home.path() / "away" / "secret.png").string()}) {
        SCOPED_TRACE(url);
        ToviTesting::ManualClock clock;
        // A new desktop for each address, so a window or app left by one attempt cannot affect the
        // next.
        SimDesktop sim(clock, openingScene(home.path()));
        std::optional<OpenOutcome> answer;
        sim.desktop()->workspace().openURLs({url}, std::nullopt, OpenConfiguration{},
                                            [&](OpenOutcome o) { answer = o; });
        // The clock is not moved, so the answer must have come by the time openURLs returns. These
        // two checks stop the test before the message is read from an empty optional.
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->error);
        EXPECT_NE(answer->error->find("permission"), std::string::npos) << *answer->error;
        // A refusal must also leave nothing on screen: a shown picture would carry "secret" in its
        // title, and a listed folder its own name.
        for (const auto& w : sim.windowsFrontToBack()) EXPECT_EQ(w.title.find("secret"), std::string::npos);
        for (const auto& w : sim.windowsFrontToBack()) EXPECT_NE(w.title, outside.path().filename().string());
    }
}

// The open program hands a file to its app as the workspace does, `-a` naming the app.
TEST(SimOpening, TheOpenProgramOpensFilesInTheirApps) {
    ToviPlatform::Testing::TemporaryFolder home("home");
    write(home.path() / "Notes.txt", "from disk");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, openingScene(home.path()));
    auto& programs = sim.desktop()->systemPrograms();
    const std::string open(SystemProgram::open);
    // The bare name means something only together with the working folder, so this also covers how
    // a relative file is resolved.
    EXPECT_EQ(programs.run({.program = open, .arguments = {"Notes.txt"}, .workingDirectory = home.path().string()})
                  ->exitStatus,
              0);
    // TextEdit is not running in the scene, so having a pid at all shows that opening the file
    // launched it.
    ASSERT_TRUE(sim.pidOf("textedit"));
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("textedit"));
    EXPECT_EQ(frontTitle(sim), "Notes.txt");
    // The home is a folder given by its full path, so no working folder is needed. Finder must
    // come in front of TextEdit, with a window titled by the last part of the path.
    EXPECT_EQ(programs.run({.program = open, .arguments = {"-a", "Finder", home.path().string()}})->exitStatus, 0);
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("finder"));
    EXPECT_EQ(frontTitle(sim), home.path().filename().string());
    // A file no app opens fails as the program does.
    write(home.path() / "data.xyz", "?");
    // The failure is reported in the outcome, with status 1 and the file's name on standard error.
    const auto unknown = programs.run({.program = open, .arguments = {(home.path() / "data.xyz").string()}});
    EXPECT_EQ(unknown->exitStatus, 1);
    EXPECT_NE(unknown->standardError.find("data.xyz"), std::string::npos);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
// GoogleTest expects a suite to be instantiated in the namespace that defines it, hence the return
// to the contract's namespace here.
INSTANTIATE_TEST_SUITE_P(Sim, OpeningContract, ::testing::Values(OpeningFactory(ToviSim::makeOpeningHarness)));
}  // namespace ToviPlatform::Contract
