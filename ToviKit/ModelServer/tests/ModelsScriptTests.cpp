/*
 * Checks the two steps that locate the models script. resourceFolder chooses a folder from the
 * variable's value, the program's path or a configured prefix, and bundledScript then yields the
 * script inside that folder if a file is there. The last test chains both steps on the source
 * tree, and no test here runs the script.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit::ModelsScript {
namespace {

namespace Files = ToviPlatform::Files;

TEST(ModelsScript, ResourceFolderFromTheVariableElseBesideTheProgram) {
    EXPECT_EQ(resourceFolder("/opt/res"), Files::Path("/opt/res"));
    EXPECT_EQ(resourceFolder("/opt/res", Files::Path("/home/sam/.local/bin/lanternfly")), Files::Path("/opt/res"));
    // Wherever the program was installed, its resources are beside its bin folder.
    EXPECT_EQ(resourceFolder(std::nullopt, Files::Path("/home/sam/.local/bin/lanternfly")),
              Files::Path("/home/sam/.local/share/lanternfly"));
    // An empty variable counts as unset. The program's own name plays no part: only the folder
    // above bin is kept.
    EXPECT_EQ(resourceFolder("", Files::Path("/srv/a prefix/bin/lanternfly-app")),
              Files::Path("/srv/a prefix/share/lanternfly"));
    // A program whose path is unknown, or not absolute, falls back to the configured prefix.
    const auto configured = resourceFolder(std::nullopt, std::nullopt);
    // The prefix depends on the build, so only the shape of the path is checked.
    EXPECT_TRUE(configured.is_absolute());
    EXPECT_EQ(configured.filename(), "lanternfly");
    EXPECT_EQ(configured.parent_path().filename(), "share");
    EXPECT_EQ(resourceFolder(std::nullopt, Files::Path("bin/lanternfly")), configured);
    // The running test program's own.
    const auto own = std::filesystem::read_symlink("/proc/self/exe");
    // Without a second argument the function looks up the running program itself.
    EXPECT_EQ(resourceFolder(std::nullopt), own.parent_path().parent_path() / "share" / "lanternfly");
    EXPECT_EQ(resourceFolder(""), resourceFolder(std::nullopt));
}

TEST(ModelsScript, BundledScriptOnlyWhenAFileIsThere) {
    const ToviPlatform::Testing::TemporaryFolder temporary("models-script-lookup");
    const auto& folder = temporary.path();
    EXPECT_EQ(bundledScript(folder), std::nullopt);
    // A folder of the right name must not pass for the script.
    std::filesystem::create_directories(folder / "models.sh");
    EXPECT_EQ(bundledScript(folder), std::nullopt);
    std::filesystem::remove(folder / "models.sh");
    // Mode 0600 shows that the file need not be executable to be found.
    Files::writeAtomic(folder / "real.sh", "exit 0\n", 0600);
    std::filesystem::create_symlink(folder / "real.sh", folder / "models.sh");
    // The link's own path comes back, not its target's.
    EXPECT_EQ(bundledScript(folder), folder / "models.sh");
}

TEST(ModelsScript, TheRepositorysScriptIsFoundThroughTheVariable) {
    const auto shared = Files::Path(TOVI_SOURCE_ROOT) / "share/lanternfly";
    EXPECT_EQ(bundledScript(resourceFolder(shared.string())), shared / "models.sh");
}

}  // namespace
}  // namespace ToviKit::ModelsScript
