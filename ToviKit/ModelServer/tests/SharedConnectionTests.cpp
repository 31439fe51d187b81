// The shared server's credentials are found only where an installer put
// them: both files in the resource folder's "shared" subfolder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ToviKit/ModelServer/SharedConnection.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

namespace fs = std::filesystem;

// Lays credential files in a temporary resource folder and compares what SharedConnection::load
// makes of them with the expected key, or with nothing. One test runs a table of contents and file
// kinds through the same steps; the other puts well-formed files where load must not look. The
// helper writes in binary mode so that bytes such as \r and \xff arrive unchanged, and its stream
// closes at the end of the statement, before load reads the file.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(SharedConnection, LoadsOnlyBothCredentials) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& shared)> lay;
        std::optional<std::string> key;  // nothing: no shared connection
    };
    const Case cases[] = {
        {"both, the key trimmed",
         [](const fs::path& shared) {
             write(shared / "runpod-key", " \trpa_THROWAWAY0123456789\r\n\n");
             write(shared / "tunnel-key", "key");
         },
         "rpa_THROWAWAY0123456789"},
        {"a key of white space only",
         [](const fs::path& shared) {
             write(shared / "runpod-key", "  \n\t\r\n");
             write(shared / "tunnel-key", "key");
         },
         std::nullopt},
        {"no tunnel key", [](const fs::path& shared) { write(shared / "runpod-key", "rpa_X"); }, std::nullopt},
        {"no runpod key", [](const fs::path& shared) { write(shared / "tunnel-key", "key"); }, std::nullopt},
        {"a folder for the tunnel key",
         [](const fs::path& shared) {
             write(shared / "runpod-key", "rpa_X");
             // An entry named tunnel-key does exist here, so load can't settle for the name being
             // present.
             fs::create_directory(shared / "tunnel-key");
         },
         std::nullopt},
        {"a key that is not text",
         [](const fs::path& shared) {
             // The bytes 0xFF and 0xFE never occur in UTF-8, so the key is refused although it
             // isn't blank.
             write(shared / "runpod-key", "rpa_\xff\xfe");
             write(shared / "tunnel-key", "key");
         },
         std::nullopt},
        {"links to the files, as a package manager may leave them",
         [](const fs::path& shared) {
             write(shared / "real-runpod", "rpa_LINKED");
             write(shared / "real-tunnel", "key");
             fs::create_symlink(shared / "real-runpod", shared / "runpod-key");
             fs::create_symlink(shared / "real-tunnel", shared / "tunnel-key");
         },
         "rpa_LINKED"},
    };
    for (const Case& c : cases) {
        ToviPlatform::Testing::TemporaryFolder resources("tovi-shared");
        fs::create_directory(resources.path() / "shared");
        c.lay(resources.path() / "shared");
        const auto found = SharedConnection::load(resources.path());
        // A mismatch ends the test here, so past the next line both optionals hold a value.
        ASSERT_EQ(found.has_value(), c.key.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->runpodKey, *c.key) << c.name;
        // The tunnel key is handed on as a path, not as its contents; in the case with links this
        // is the link's own path, not that of real-tunnel.
        EXPECT_EQ(found->tunnelKey, resources.path() / "shared" / "tunnel-key") << c.name;
    }
}

TEST(SharedConnection, NothingWithoutTheSharedFolder) {
    ToviPlatform::Testing::TemporaryFolder resources("tovi-shared");
    write(resources.path() / "runpod-key", "rpa_X");
    write(resources.path() / "tunnel-key", "key");
    EXPECT_FALSE(SharedConnection::load(resources.path()));
    EXPECT_FALSE(SharedConnection::load(resources.path() / "missing"));
}

}  // namespace
}  // namespace ToviKit
