/*
 * Checks the line splitter alone, then runs the process transport against `/bin/sh` children. The
 * transport tests hand the transport two handlers from a `Collected`, which gathers lines and
 * counts exits under one mutex. The test thread then polls a copy of the lines or waits on a
 * promise set at the first exit. The waits are bounded, so a child that hangs fails its test
 * instead of blocking the run.
 */
#include "ToviModels/Codex/CodexTransport.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels {
namespace {

using ToviCore::LLMError;

TEST(CodexLineSplitter, LinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> lines;
        // What `pending()` must report once every read is fed: 1 for "x\ny", whose "y" still lacks
        // a line feed.
        std::size_t left;
    };
    // The literals break after \xFF and \xBD because "b" is a hex digit and would otherwise join
    // the escape. The last case needs ill-formed bytes judged per line, not per read: \xC3 ends
    // one read and \xA9 opens the next, yet together they are one character.
    const std::vector<Case> cases{
        {"two reads, an empty line skipped", {"ab", "c\n\nd\n"}, {"abc", "d"}, 0},
        {"a carriage return stays", {"a\r\nb\r\n"}, {"a\r", "b\r"}, 0},
        {"an unfinished line waits", {"x\ny"}, {"x"}, 1},
        {"ill-formed UTF-8 reads as U+FFFD",
         {"a\xFF"
          "b\n"},
         {"a\xEF\xBF\xBD"
          "b"},
         0},
        {"a sequence cut between reads", {"\xC3", "\xA9\n"}, {"\xC3\xA9"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter(1024);
        std::vector<std::string> lines;
        for (const auto& read : c.reads)
            for (auto& line : splitter.feed(read)) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(splitter.pending(), c.left);
        EXPECT_FALSE(splitter.overflowed());
    }
}

TEST(CodexLineSplitter, ALineOverTheLimitEndsTheSplitting) {
    LineSplitter splitter(8);
    // "12345" is within the limit of 8 and is still handed out, although the nine digits after it
    // in the same read go over.
    EXPECT_EQ(splitter.feed("12345\n123456789"), std::vector<std::string>{"12345"});
    EXPECT_TRUE(splitter.overflowed());
    // An overflow is final: neither the line feed nor the short line "more" starts the splitting
    // again.
    EXPECT_TRUE(splitter.feed("\nmore\n").empty());
}

TEST(CodexLineSplitter, ALongLineInSmallReadsIsSearchedOnce) {
    // A quadratic search would take minutes here; linear takes milliseconds.
    LineSplitter splitter(std::size_t{64} << 20);
    const std::string piece(64, 'x');
    // 200000 pieces of 64 bytes make 12,800,000 bytes, well below the 64 MiB limit, so no overflow
    // cuts the search short.
    for (int i = 0; i < 200000; ++i) ASSERT_TRUE(splitter.feed(piece).empty());
    auto lines = splitter.feed("\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 64u * 200000u);
}

// The handlers capture a plain pointer to this object, so it must stay alive and in place for as
// long as they can be called.
struct Collected {
    std::mutex lock;
    std::vector<std::string> lines;
    int exits = 0;
    std::promise<void> ended;
    CodexTransport::LineHandler onLine() {
        return [this](std::string line) {
            std::lock_guard guard(lock);
            lines.push_back(std::move(line));
        };
    }
    CodexTransport::ExitHandler onExit() {
        return [this] {
            std::lock_guard guard(lock);
            // A promise can be set only once and throws the second time. Counting every exit but
            // setting it at the first lets a test see a duplicate call in `exits`.
            if (++exits == 1) ended.set_value();
        };
    }
    std::vector<std::string> taken() {
        // Copies under the lock, so a test can compare the result while further lines arrive.
        std::lock_guard guard(lock);
        return lines;
    }
};

// Scripts that start with `exec` replace the shell, so the child process is then the program
// itself, with no shell in between.
ProcessTransport::Options shell(const std::string& script) {
    return ProcessTransport::Options{.executable = "/bin/sh",
                                     .arguments = {"-c", script},
                                     .environment = {{"PATH", "/usr/bin:/bin"}},
                                     .folder = "/"};
}

TEST(CodexProcessTransport, EchoesLinesBackInOrderAcrossAFullPipe) {
    ProcessTransport transport(shell("exec cat"));
    Collected got;
    transport.start(got.onLine(), got.onExit());
    const std::string big(std::size_t{1} << 20, 'b');  // far past a pipe's capacity
    transport.send("first");
    // `cat` stops reading once its own output pipe is full, so a transport that wrote all of this
    // before reading anything back would stall here.
    transport.send(big);
    transport.send("last");
    ASSERT_TRUE(ToviTesting::eventually([&] { return got.taken().size() == 3; }));
    EXPECT_EQ(got.taken(), (std::vector<std::string>{"first", big, "last"}));
    transport.close();
    ASSERT_EQ(got.ended.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    // A second close must be harmless and must not report another exit.
    transport.close();
    EXPECT_EQ(got.exits, 1);
    EXPECT_THROW(transport.send("late"), LLMError);
}

TEST(CodexProcessTransport, AChildThatExitsEndsItOnceAndRefusesSends) {
    // The last piece has no line feed, so it is not expected as a line. The two whole lines must
    // have arrived by the time the exit is reported.
    ProcessTransport transport(shell("printf 'one\\ntwo\\nunfinished'"));
    Collected got;
    transport.start(got.onLine(), got.onExit());
    ASSERT_EQ(got.ended.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    EXPECT_EQ(got.taken(), (std::vector<std::string>{"one", "two"}));
    try {
        transport.send("x");
        FAIL() << "sent to an ended child";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::network, "Codex is not running."));
    }
    EXPECT_EQ(got.exits, 1);
}

TEST(CodexProcessTransport, AProgramThatCannotStartIsNotConfigured) {
    ProcessTransport transport(ProcessTransport::Options{.executable = "/nonexistent/codex", .folder = "/"});
    Collected got;
    // A failed start is told by the exception alone; the exit handler must stay silent, hence zero
    // exits below.
    try {
        transport.start(got.onLine(), got.onExit());
        FAIL() << "started";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::notConfigured,
                                  "Lanternfly could not start Codex: No such file or directory."));
    }
    EXPECT_EQ(got.exits, 0);
}

TEST(CodexProcessTransport, ALineWithoutEndOrAChildThatStoppedReadingEndsIt) {
    {
        // Sends 5000 letters without a line feed against a limit of 1000. The sleep keeps the
        // child alive afterwards, so the end must come from the overlong line and not from the
        // child's own exit.
        auto options = shell("head -c 5000 /dev/zero | tr '\\0' a; exec sleep 600");
        options.maxLine = 1000;
        ProcessTransport transport(options);
        Collected got;
        transport.start(got.onLine(), got.onExit());
        ASSERT_EQ(got.ended.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    }
    {
        auto options = shell("exec sleep 600");  // never reads its input
        options.maxOutgoing = 1 << 20;
        ProcessTransport transport(options);
        Collected got;
        transport.start(got.onLine(), got.onExit());
        const std::string chunk(std::size_t{1} << 16, 'z');
        bool refused = false;
        // The limit of 1,048,576 bytes equals 16 chunks of 65,536. Offering up to 64 leaves ample
        // room for what the pipe itself takes in before the queue fills.
        for (int i = 0; i < 64 && !refused; ++i) {
            try {
                transport.send(chunk);
            } catch (const LLMError&) {
                refused = true;
            }
        }
        EXPECT_TRUE(refused);
        ASSERT_EQ(got.ended.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    }
}

TEST(CodexProcessTransport, AChildIgnoringTermIsKilledWhenTheTransportGoes) {
    // Declared outside the block so the process can be probed after the transport is gone. Signal
    // 0 delivers nothing and still succeeds for a zombie, so the probe fails only once the child
    // is reaped.
    int pid = -1;
    {
        // "ready" is printed after the trap is set, so waiting for that line guarantees that TERM
        // is already ignored when the transport closes.
        ProcessTransport transport(shell("trap '' TERM; echo ready; while :; do sleep 1; done"));
        Collected got;
        transport.start(got.onLine(), got.onExit());
        ASSERT_TRUE(ToviTesting::eventually([&] { return got.taken().size() == 1; }));
        pid = transport.pid();
        transport.close();
        ASSERT_EQ(got.ended.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    }
    // The group was killed and reaped with the transport.
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace ToviModels
