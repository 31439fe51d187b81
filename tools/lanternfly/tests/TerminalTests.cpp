// The terminal's reader and the Ctrl-C watcher end with their owners: at
// every phase of their work, nothing of them runs after.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/BoundedWaits.h"
#include "tools/lanternfly/Interrupts.h"
#include "tools/lanternfly/Terminal.h"

namespace Lanternfly {
namespace {

// SIGINT is blocked in every thread of this program from the start, so a
// kill() reaches only the watcher's sigwait.
const bool interruptsBlocked = [] {
    // Threads inherit the mask of the thread that starts them, so setting it during static
    // initialization covers the later ones. With SIGINT left unblocked, the kill() below would end
    // the whole program.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}();

// A pipe standing in for standard input.
struct Input {
    Input() { EXPECT_EQ(::pipe(fds), 0); }
    ~Input() {
        closeWriting();
        ::close(fds[0]);
    }
    void type(const std::string& text) { ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size())); }
    void closeWriting() {
        // The destructor calls this again, so the descriptor is set to -1: a second close could
        // hit a number that was handed out anew meanwhile.
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

TEST(TerminalLines, LinesGoToTheQuestionOrTheListenerUntilTheInputEnds) {
    Input input;
    TerminalLines lines(true, input.fds[0]);
    // One write carries a whole line and the start of the next. next() gives "first", and "sec" is
    // kept until "ond\n" completes it.
    input.type("first\nsec");
    auto first = ToviTesting::runAsync([&] { return lines.next(); });
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get(), "first");
    auto heard = std::make_shared<ToviTesting::Latch>(1);
    std::vector<std::string> listened;
    lines.setListener([&listened, heard](const std::string& line) {
        listened.push_back(line);
        heard->countDown();
    });
    input.type("ond\n");
    ASSERT_TRUE(heard->wait());
    // Clearing the listener waits for a call still running, so `listened` can be read without a
    // lock. It also sends the next line to next() again, and ends the use of `listened`, which is
    // destroyed before `lines`.
    lines.setListener({});
    EXPECT_EQ(listened, std::vector<std::string>{"second"});
    // A last line without its line break still counts, then the input has ended.
    input.type("last");
    input.closeWriting();
    auto last = ToviTesting::runAsync([&] { return lines.next(); });
    ASSERT_TRUE(ToviTesting::settles(last));
    EXPECT_EQ(last.get(), "last");
    EXPECT_EQ(lines.next(), std::nullopt);
}

// A line is read as UTF-8: a byte of no character comes as U+FFFD, the last
// line without its break too.
TEST(TerminalLines, ALinesIllFormedBytesComeAsReplacementCharacters) {
    Input input;
    TerminalLines lines(true, input.fds[0]);
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the "e"
    // of "end" would become part of \xFE.
    input.type(
        "caf\xC3\xA9 \xFF\n\xFE"
        "end");
    input.closeWriting();
    auto first = ToviTesting::runAsync([&] { return lines.next(); });
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get(), "caf\u00E9 \uFFFD");
    EXPECT_EQ(lines.next(), "\uFFFDend");
}

TEST(TerminalLines, EndsWithItsOwnerAtEveryPhase) {
    enum class Phase { waitingForInput, handingALine, inputEnded };
    struct Case {
        const char* name;
        Phase phase;
    };
    const Case cases[] = {{"waiting for input", Phase::waitingForInput},
                          {"handing a line to the listener", Phase::handingALine},
                          {"after the input ended", Phase::inputEnded}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        auto lines = std::make_unique<TerminalLines>(false, input.fds[0]);
        // Shared by the listener and the test, so it lives as long as either still holds it.
        struct Listener {
            ToviTesting::Latch entered{1};
            ToviTesting::Latch released{1};
            std::atomic<bool> returned{false};
        };
        auto listener = std::make_shared<Listener>();
        lines->setListener([listener](const std::string&) {
            listener->entered.countDown();
            EXPECT_TRUE(listener->released.wait());
            listener->returned = true;
        });
        // Once `entered` opens, the reader is inside the listener and stays there until `released`
        // does, so the destruction below surely meets a line being handled.
        if (c.phase == Phase::handingALine) {
            input.type("steer this\n");
            ASSERT_TRUE(listener->entered.wait());
        }
        // In the waiting phase the write end stays open: the reader gets neither a byte nor an end
        // of input, and the destructor has to end it all the same.
        if (c.phase == Phase::inputEnded) input.closeWriting();
        // Whether the listener had returned by the time the lines were gone.
        auto destroyed = ToviTesting::runAsync([&lines, listener] {
            lines.reset();
            return listener->returned.load();
        });
        // It does not matter whether this comes before or after reset() begins: in both orders
        // `returned` must be true once reset() is done.
        if (c.phase == Phase::handingALine) listener->released.countDown();
        ASSERT_TRUE(ToviTesting::settles(destroyed));
        const bool listenerReturned = destroyed.get();
        if (c.phase == Phase::handingALine) {
            EXPECT_TRUE(listenerReturned) << "the lines were gone while a line was being handed over";
        }
        // Typed after the end: read by no one.
        if (c.phase != Phase::inputEnded) input.type("too late\n");
        listener->released.countDown();
    }
}

TEST(TerminalLines, ANewListenerWaitsForTheLineTheOldOneIsHandling) {
    Input input;
    TerminalLines lines(false, input.fds[0]);
    struct Old {
        ToviTesting::Latch entered{1};
        ToviTesting::Latch released{1};
        std::atomic<bool> returned{false};
    };
    auto old = std::make_shared<Old>();
    lines.setListener([old](const std::string&) {
        old->entered.countDown();
        EXPECT_TRUE(old->released.wait());
        old->returned = true;
    });
    input.type("a line\n");
    ASSERT_TRUE(old->entered.wait());
    // setListener has to block while the old listener holds its line, so it runs on another
    // thread. `returned` is read right after it, and is true only if the call waited.
    auto replaced = ToviTesting::runAsync([&lines, old] {
        lines.setListener({});
        return old->returned.load();
    });
    old->released.countDown();
    ASSERT_TRUE(ToviTesting::settles(replaced));
    EXPECT_TRUE(replaced.get()) << "the old listener was still running when it was replaced";
}

// What the console shows, read by the test while the person is asked.
class Screen : public std::streambuf {
public:
    [[nodiscard]] bool shows(const std::string& text) const {
        // The asking thread writes while the test's thread looks, so each access to `text_` takes
        // the lock.
        std::lock_guard guard(lock_);
        return text_.find(text) != std::string::npos;
    }
    [[nodiscard]] std::string text() const {
        std::lock_guard guard(lock_);
        return text_;
    }

protected:
    // No put area is set, so characters reach `text_` through this or xsputn as they are written,
    // and the test sees them without a flush.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard guard(lock_);
            text_ += traits_type::to_char_type(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard guard(lock_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

// A person at a terminal answering the gate's questions, on a manual clock.
struct Asked {
    // The order of the members matters: each is built from those above it, and they are destroyed
    // in reverse, so the person goes before the console and the lines, and the lines before their
    // pipe.
    Input input;
    TerminalLines lines{true, input.fds[0]};
    Screen screen;
    std::ostream out{&screen};
    Console console{out};
    // Time stands still unless a test advances it, so an answer's delay is exactly what the test
    // sets.
    ToviCore::ManualClock clock;
    TerminalPerson person{lines, console, clock};

    // The question, asked on a thread of its own; returns once it shows.
    std::future<bool> ask(std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        // confirm() blocks until it has an answer, and the task uses `this`, so the Asked must
        // outlive it.
        auto answer =
            ToviTesting::runAsync([this, cancel] { return person.confirm({.question = "Send it?"}, cancel); });
        // Waiting for the cue keeps what a test types next from counting as typed before the
        // question.
        EXPECT_TRUE(ToviTesting::eventually([this] { return screen.shows("[y/N] "); }));
        return answer;
    }
    // A free-text question, likewise.
    std::future<std::optional<std::string>> question() {
        auto answer = ToviTesting::runAsync([this] { return person.ask("Which file?", nullptr); });
        EXPECT_TRUE(ToviTesting::eventually([this] { return screen.shows("> "); }));
        return answer;
    }
};

TEST(TerminalPerson, LinesTypedBeforeTheQuestionAreNotItsAnswer) {
    Asked asked;
    asked.input.type("y\ny\n");
    // Both lines must have been read before the question opens. Still in the pipe, they could
    // arrive after it and pass for answers.
    ASSERT_TRUE(ToviTesting::eventually([&] { return asked.lines.pending() == 2; }));
    auto answer = asked.ask();
    // No wait is needed: ask() returned once the cue was up, and this notice has to be on the
    // screen by then.
    EXPECT_TRUE(asked.screen.shows("(What was typed before this question is not its answer.)"));
    asked.clock.advance(1);
    asked.input.type("n\n");
    ASSERT_TRUE(ToviTesting::settles(answer));
    EXPECT_FALSE(answer.get());
    // The early lines are discarded, not put back for a later question.
    EXPECT_EQ(asked.lines.pending(), 0u);
}

TEST(TerminalPerson, LinesTypedBeforeAQuestionAreNotItsAnswer) {
    Asked asked;
    asked.input.type("notes.txt\nsomething else\n");
    ASSERT_TRUE(ToviTesting::eventually([&] { return asked.lines.pending() == 2; }));
    auto answer = asked.question();
    EXPECT_TRUE(asked.screen.shows("(What was typed before this question is not its answer.)"));
    // The clock has not moved since the question: a free-text answer is taken at once, without the
    // delay a yes needs.
    asked.input.type("report.pdf\n");
    ASSERT_TRUE(ToviTesting::settles(answer));
    EXPECT_EQ(answer.get(), "report.pdf");
    EXPECT_EQ(asked.lines.pending(), 0u);
}

TEST(TerminalPerson, AYesInTheFirstHalfSecondIsAskedAgain) {
    struct Case {
        const char* name;
        double after;  // seconds from the question to the answer
        const char* typed;
        bool droppedFirst;
        bool yes;
    };
    // Only a yes is guarded, and the guard's end is already outside it: at 0.49 seconds "yes" is
    // asked again, at 0.5 "y" counts. "n" and an empty line mean no even at 0.
    const Case cases[] = {
        {"yes at once", 0, "y", true, true},
        {"yes just inside the guard", 0.49, "yes", true, true},
        {"yes at the end of the guard", 0.5, "y", false, true},
        {"yes later", 3, "Yes", false, true},
        {"no at once: never guarded", 0, "n", false, false},
        {"an empty line at once", 0, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asked asked;
        auto answer = asked.ask();
        // The clock moves before the line is typed, so the line cannot be timed earlier than the
        // case says.
        asked.clock.advance(c.after);
        asked.input.type(std::string(c.typed) + "\n");
        if (c.droppedFirst) {
            // The first yes must have been turned down before the clock moves on. Otherwise it
            // could be timed after the advance and be taken.
            ASSERT_TRUE(ToviTesting::eventually(
                [&] { return asked.screen.shows("Typed before the question could be read: answer again."); }));
            // A wait of zero only looks: the question must still be open after the dropped yes.
            EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
            // A full guard is added to the time already passed, so the second yes is late enough
            // whether the guard counts from the question or from the repeat.
            asked.clock.advance(TerminalPerson::yesGuard);
            asked.input.type("y\n");
        }
        ASSERT_TRUE(ToviTesting::settles(answer));
        EXPECT_EQ(answer.get(), c.yes);
    }
}

// A question the task's stop leaves unanswered says so before what was
// written while it was open (the task's closing line), and its cue is not
// shown again.
TEST(TerminalPerson, AQuestionLeftUnansweredSaysSoBeforeTheLinesThatCameMeanwhile) {
    Asked asked;
    const auto stop = ToviCore::CancelToken::make();
    auto answer = asked.ask(stop);
    // Both lines are written while the question is open, so the console holds them back until
    // confirm() has ended with its closing words.
    asked.console.write("\nLanternfly: Stopped.\n");
    asked.console.write("\nstopped \u2014 2 steps\n");
    // Nothing is typed in this test, so the cancel alone ends the question, and its answer is no.
    stop->cancel("stopped");
    ASSERT_TRUE(ToviTesting::settles(answer));
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(asked.screen.text(),
              "\n? Send it? [y/N] \n  No answer: taken as no.\n\nLanternfly: Stopped.\n\nstopped \u2014 2 steps\n");
}

// What answers yes; a yes typed when no question is open is not taken as a request.
TEST(TerminalPerson, WhatReadsAsYes) {
    for (const char* yes : {"y", "Y", "yes", "Yes"}) EXPECT_TRUE(TerminalPerson::isYes(yes)) << yes;
    // The whole line has to match: " y" is not trimmed, and "yes please" does not count for its
    // beginning.
    for (const char* other : {"", "n", "no", "yes please", " y", "YES!", "stop"})
        EXPECT_FALSE(TerminalPerson::isYes(other)) << other;
}

TEST(InterruptWatch, EndsWithItsOwnerAtEveryPhase) {
    ASSERT_TRUE(interruptsBlocked);
    enum class Phase { waiting, answering, answered };
    struct Case {
        const char* name;
        Phase phase;
    };
    const Case cases[] = {{"waiting for Ctrl-C", Phase::waiting},
                          {"answering a Ctrl-C", Phase::answering},
                          {"after answering one", Phase::answered}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Answer {
            ToviTesting::Latch entered{1};
            ToviTesting::Latch released{1};
            std::atomic<int> count{0};
            std::atomic<bool> returned{false};
        };
        auto answer = std::make_shared<Answer>();
        // Only the answering phase holds the handler at the latch. In the answered phase it runs
        // straight through.
        const bool hold = c.phase == Phase::answering;
        auto watch = std::make_unique<InterruptWatch>([answer, hold] {
            ++answer->count;
            answer->entered.countDown();
            if (hold) {
                EXPECT_TRUE(answer->released.wait());
            }
            answer->returned = true;
        });
        // The waiting phase sends no signal: the destructor must end the watcher by itself, and
        // doing so must not run the handler, hence the count of 0 below.
        if (c.phase != Phase::waiting) {
            ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
            ASSERT_TRUE(answer->entered.wait());
        }
        if (c.phase == Phase::answered) {
            // `entered` opens before the handler is finished, so this phase waits for `returned`
            // as well.
            ASSERT_TRUE(ToviTesting::eventually([&] { return answer->returned.load(); }));
        }
        // As with the lines, reset() may have to wait for a handler that this thread releases, so
        // it runs elsewhere.
        auto destroyed = ToviTesting::runAsync([&watch, answer] {
            watch.reset();
            return answer->returned.load();
        });
        answer->released.countDown();
        ASSERT_TRUE(ToviTesting::settles(destroyed));
        // One kill() gives one call, finished before reset() returns. With no signal sent,
        // `returned` stays false.
        EXPECT_EQ(destroyed.get(), c.phase != Phase::waiting) << "the watch was gone while it answered";
        EXPECT_EQ(answer->count.load(), c.phase == Phase::waiting ? 0 : 1);
    }
}

}  // namespace
}  // namespace Lanternfly
