/*
 * Runs readHiddenLine against two kinds of input: a pipe filled and closed beforehand, and a
 * pseudo-terminal whose master end the test types into and reads as the screen. The pipe cases pin
 * which bytes become the line and which stay for the next reader. The terminal cases run the read
 * on a second thread, wait for its prompt, then type a line or send SIGINT, and ask the slave's
 * own settings whether echo is back once the read has ended.
 */
#include "tools/lanternfly/HiddenLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <string>

#include "ToviTesting/BoundedWaits.h"

namespace Lanternfly {
namespace {

struct PipeCase {
    const char* name;
    std::string written;
    // Empty text and no text differ: a lone "\n" gives "", an input that ends before any byte
    // gives nullopt.
    std::optional<std::string> line;
    std::string left;  // what the next reader finds
};

class HiddenLineFromAPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(HiddenLineFromAPipe, IsTheFirstLine) {
    const auto& c = GetParam();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    ::close(ends[1]);
    // With the write end closed, a text without a line break meets the end of the input instead of
    // blocking the read.
    const auto read = readHiddenLine(ends[0], -1, "never shown: ");
    EXPECT_EQ(read.text, c.line);
    EXPECT_FALSE(read.interrupted);
    // "  sk-abc \nsecond\n" must leave "second\n" in the pipe, so the reader may take nothing past
    // the first line break. A read at the end returns 0 and leaves `rest` empty.
    std::string rest(256, '\0');
    const ssize_t n = ::read(ends[0], rest.data(), rest.size());
    rest.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(rest, c.left);
    ::close(ends[0]);
}

// Spaces around the line belong to it, while a carriage return before the break does not:
// "sk-abc\r\n" gives "sk-abc".
INSTANTIATE_TEST_SUITE_P(Lines, HiddenLineFromAPipe,
                         ::testing::Values(PipeCase{"OneOfTwo", "  sk-abc \nsecond\n", "  sk-abc ", "second\n"},
                                           PipeCase{"CarriageReturn", "sk-abc\r\n", "sk-abc", ""},
                                           PipeCase{"NoLineBreak", "sk-abc", "sk-abc", ""},
                                           PipeCase{"AnEmptyLine", "\n", "", ""},
                                           PipeCase{"Nothing", "", std::nullopt, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal of the test's own; the master side is the person's keyboard and screen.
class Terminal {
public:
    Terminal() { ok = ::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0; }
    ~Terminal() {
        if (ok) {
            ::close(master);
            ::close(slave);
        }
    }
    // What the screen shows until `until` appears (bounded).
    std::string screenUntil(const std::string& until) {
        std::string seen;
        // The text can come in pieces, so the search covers all that was gathered. On a timeout or
        // a failed read the loop ends with what came so far, and a caller that needs `until`
        // checks for it. Bytes that followed it in the same read are returned too and do not come
        // again.
        while (seen.find(until) == std::string::npos) {
            pollfd p{.fd = master, .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, static_cast<int>(ToviTesting::kGuard.count() * 1000)) != 1) break;
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen;
    }
    [[nodiscard]] bool echoes() const {
        termios t{};
        return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
    }
    int master = -1;
    int slave = -1;
    bool ok = false;
};

TEST(HiddenLine, AtATerminalTheKeyIsNotShownAndEchoComesBack) {
    Terminal terminal;
    ASSERT_TRUE(terminal.ok);
    ASSERT_TRUE(terminal.echoes());
    auto reading = std::async(std::launch::async,
                              [&] { return readHiddenLine(terminal.slave, terminal.slave, "Key (not shown): "); });
    // The terminal echoes input as it arrives, so a key typed before the prompt could show on the
    // screen.
    ASSERT_NE(terminal.screenUntil("Key (not shown): ").find("Key (not shown): "), std::string::npos);
    const std::string typed = "sk-terminal-secret\n";
    ASSERT_EQ(::write(terminal.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(ToviTesting::settles(reading));
    EXPECT_EQ(reading.get().text, "sk-terminal-secret");
    const std::string screen = terminal.screenUntil("\n");
    EXPECT_EQ(screen.find("sk-"), std::string::npos) << screen;
    EXPECT_TRUE(terminal.echoes());
}

TEST(HiddenLine, CtrlCEndsTheReadAndEchoComesBack) {
    // Blocked here first, so the signal waits for the reader however early it comes.
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // The thread started below inherits this mask.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupt, &previous), 0);
    Terminal terminal;
    ASSERT_TRUE(terminal.ok);
    std::promise<pthread_t> started;
    auto reading = std::async(std::launch::async, [&] {
        // pthread_kill aims at one thread, so the reader hands out its own id before it begins to
        // read.
        started.set_value(pthread_self());
        return readHiddenLine(terminal.slave, terminal.slave, "Key: ");
    });
    auto reader = started.get_future();
    ASSERT_TRUE(ToviTesting::settles(reader));
    terminal.screenUntil("Key: ");
    EXPECT_FALSE(terminal.echoes());
    ASSERT_EQ(pthread_kill(reader.get(), SIGINT), 0);
    ASSERT_TRUE(ToviTesting::settles(reading));
    const auto read = reading.get();
    EXPECT_TRUE(read.interrupted);
    EXPECT_EQ(read.text, std::nullopt);
    EXPECT_TRUE(terminal.echoes());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
}  // namespace Lanternfly
