// The browser command as real children of shell scripts: how each way it
// ends reads, the command found on PATH, and a command still running when
// the wait ends left to run on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviKit/Account/BrowserOpener.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {
namespace {

using ToviPlatform::Process::ExitStatus;

const std::string address = "http://127.0.0.1:8642/oauth2/authorize?client_id=ToviDemo&state=abc";

// A command that runs the shell script with the address as its $1.
BrowserCommand script(const std::string& text) { return {.program = "/bin/sh", .arguments = {"-c", text, "sh"}}; }

TEST(BrowserOpener, EachWayTheCommandEndsReadsAsItsReason) {
    const struct {
        const char* name;
        BrowserCommand command;
        std::optional<std::string> expected;
    } cases[] = {
        {"it ends well", script("exit 0"), std::nullopt},
        {"it says why, naming the address",
         script("echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3"),
         "xdg-open: no method available for opening 'the link'"},
        {"its last line counts", script("echo 'Opening in the browser' ; echo 'Error: no display' >&2; echo; exit 4"),
         "Error: no display"},
        {"it says nothing", script("exit 4"), "sh ended with status 4"},
        {"it is killed", script("kill -KILL $$"), "sh was ended by signal 9"},
        {"it cannot start",
         {.program = "/nonexistent/xdg-open"},
         "xdg-open could not start (No such file or directory)"},
        {"there is none", {}, "there is no xdg-open on this computer to open it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto never = ToviCore::CancelToken::make();
        EXPECT_EQ(BrowserOpener(c.command).open(address, *never), c.expected);
    }
}

TEST(BrowserOpener, AReasonIsOnePlainLineOfAtMostTwoHundredCharacters) {
    const ExitStatus failed{.code = 1};
    EXPECT_EQ(BrowserOpener::reason("opener", "\x1b[31mError:\x1b[0m cannot\tstart\x07\r\n", failed, address),
              "Error: cannot start");
    EXPECT_EQ(BrowserOpener::reason("opener", "bad \xff byte\n", failed, address), "bad \xEF\xBF\xBD byte");
    const std::string reason = BrowserOpener::reason("opener", std::string(300, 'e') + "\n", failed, address);
    EXPECT_EQ(ToviPlatform::Text::clusterCount(reason), 200u);
    EXPECT_TRUE(reason.ends_with("e…"));
    EXPECT_EQ(BrowserOpener::reason("opener", " \n\n", ExitStatus{}, address), "opener ended without opening it");
}

TEST(BrowserOpener, TheDesktopsCommandIsXdgOpenFromAnAbsoluteFolderOfPath) {
    ToviPlatform::Testing::TemporaryFolder folder("tovi-browser");
    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* before = std::getenv("PATH");
    const std::string kept = before ? before : "";
    ::setenv("PATH", ("relative/bin:" + folder.path().string() + "/empty:" + bin.string()).c_str(), 1);
    EXPECT_EQ(BrowserCommand::desktopDefault().program, bin / "xdg-open");
    // A relative folder names whatever the working folder holds: never taken.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ::setenv("PATH", "bin", 1);
    EXPECT_TRUE(BrowserCommand::desktopDefault().program.empty());
    ::setenv("PATH", kept.c_str(), 1);
    std::filesystem::current_path(here);
}

// Reads one line from a FIFO, bounded by a guard only a failing test reaches.
std::string lineFrom(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "[cannot open]";
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
        pollfd ready{.fd = fd, .events = POLLIN};
        if (::poll(&ready, 1, 30000) <= 0) break;
        if (::read(fd, &c, 1) != 1) break;
        line += c;
    }
    ::close(fd);
    return line;
}

// A browser that stays in the foreground outlives the wait: the command is
// left running when the caller stops waiting, and it goes on to its end.
TEST(BrowserOpener, ACommandStillRunningWhenTheWaitEndsRunsOn) {
    ToviPlatform::Testing::TemporaryFolder folder("tovi-browser");
    const auto in = folder.path() / "in", out = folder.path() / "out";
    ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    const BrowserOpener opener(
        {.program = "/bin/sh",
         .arguments = {"-c", "echo ready > \"$0/out\"; read line < \"$0/in\"; echo \"$line\" > \"$0/out\"",
                       folder.path().string()}});
    const auto stop = ToviCore::CancelToken::make();
    auto waited = std::async(std::launch::async, [&] { return opener.open(address, *stop); });
    ASSERT_EQ(lineFrom(out), "ready\n");
    stop->cancel("the sign-in ended");
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waited.get(), std::nullopt);
    // Still there: it reads what comes and answers.
    const int writer = ::open(in.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "still here\n", 11), 11);
    EXPECT_EQ(lineFrom(out), "still here\n");
    ::close(writer);
}

}  // namespace
}  // namespace ToviKit
