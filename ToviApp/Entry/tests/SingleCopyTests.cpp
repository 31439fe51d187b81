/*
 * Plays several copies of the app inside one process, each a SingleCopy on the same temporary
 * folder. The tests follow the roles they get, a request going from the second copy to the first
 * through the socket, and what is left in the folder for the next copy. Each test has a fresh
 * folder, removed afterwards.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ToviApp/Entry/SingleCopy.h"

namespace ToviApp {
namespace {

class SingleCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array. It creates the
        // folder with mode 0700, closed to others as SingleCopy requires.
        char pattern[] = "/tmp/single-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Whether the first copy's socket has a connection waiting, within a bound.
    static bool requestArrives(const SingleCopy& copy) {
        // Waits at most 5000 milliseconds; a timeout gives 0 and an error -1, and both count as no
        // request.
        pollfd watch{.fd = copy.listenFD(), .events = POLLIN, .revents = 0};
        return ::poll(&watch, 1, 5000) == 1;
    }

    std::filesystem::path folder;
};

TEST_F(SingleCopyTest, TheSecondCopyRaisesTheFirstAndALaterOneAfterTheFirstEndsIsFirst) {
    auto first = std::make_unique<SingleCopy>(folder);
    ASSERT_EQ(first->role(), SingleCopy::Role::first) << first->problem();
    EXPECT_EQ(first->takeRequests(), 0);
    {
        // An flock belongs to the open file, not the process, so a second open here is refused
        // just as another process's would be.
        SingleCopy second(folder);
        ASSERT_EQ(second.role(), SingleCopy::Role::second) << second.problem();
        EXPECT_EQ(second.listenFD(), -1);
        ASSERT_TRUE(second.raiseFirst());
        ASSERT_TRUE(requestArrives(*first));
        EXPECT_EQ(first->takeRequests(), 1);
        EXPECT_EQ(first->takeRequests(), 0);
    }
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / "lanternfly.sock"));
    SingleCopy next(folder);
    EXPECT_EQ(next.role(), SingleCopy::Role::first) << next.problem();
}

TEST_F(SingleCopyTest, ASocketFileLeftByACopyThatDiedIsReplaced) {
    { std::ofstream(folder / "lanternfly.sock") << "stale"; }
    // Only the socket file is left over and nobody holds the lock, so this copy must become first
    // and listen in its place.
    SingleCopy copy(folder);
    ASSERT_EQ(copy.role(), SingleCopy::Role::first) << copy.problem();
    SingleCopy second(folder);
    EXPECT_TRUE(second.raiseFirst());
    EXPECT_TRUE(requestArrives(copy));
}

TEST_F(SingleCopyTest, AFolderOthersMayWriteInOrAMissingOneFails) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    SingleCopy open(folder);
    EXPECT_EQ(open.role(), SingleCopy::Role::failed);
    EXPECT_NE(open.problem().find("open to other users"), std::string::npos) << open.problem();
    EXPECT_FALSE(open.raiseFirst());
    SingleCopy missing(folder / "absent");
    EXPECT_EQ(missing.role(), SingleCopy::Role::failed);
}

}  // namespace
}  // namespace ToviApp
