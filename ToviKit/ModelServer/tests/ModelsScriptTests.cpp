#include <gtest/gtest.h>

#include <filesystem>

#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit::ModelsScript {
namespace {

namespace Files = ToviPlatform::Files;

TEST(ModelsScript, ResourceFolderFromTheVariableElseTheInstallPrefix) {
    EXPECT_EQ(resourceFolder("/opt/res"), Files::Path("/opt/res"));
    const auto installed = resourceFolder(std::nullopt);
    EXPECT_EQ(installed.filename(), "lanternfly");
    EXPECT_EQ(installed.parent_path().filename(), "share");
    EXPECT_EQ(resourceFolder(""), installed);
}

TEST(ModelsScript, BundledScriptOnlyWhenAFileIsThere) {
    const ToviPlatform::Testing::TemporaryFolder temporary("models-script-lookup");
    const auto& folder = temporary.path();
    EXPECT_EQ(bundledScript(folder), std::nullopt);
    std::filesystem::create_directories(folder / "models.sh");
    EXPECT_EQ(bundledScript(folder), std::nullopt);
    std::filesystem::remove(folder / "models.sh");
    Files::writeAtomic(folder / "real.sh", "exit 0\n", 0600);
    std::filesystem::create_symlink(folder / "real.sh", folder / "models.sh");
    EXPECT_EQ(bundledScript(folder), folder / "models.sh");
}

TEST(ModelsScript, TheRepositorysScriptIsFoundThroughTheVariable) {
    const auto shared = Files::Path(TOVI_SOURCE_ROOT) / "share/lanternfly";
    EXPECT_EQ(bundledScript(resourceFolder(shared.string())), shared / "models.sh");
}

}  // namespace
}  // namespace ToviKit::ModelsScript
