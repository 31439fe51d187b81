#pragma once
// The line transport under the app server's JSON-RPC, and the one that runs
// the app server as a child: its standard input and output are pipes, one
// line each way per message; its standard error goes to /dev/null.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class CodexTransport {
public:
    using LineHandler = std::function<void(std::string line)>;
    using ExitHandler = std::function<void()>;

    virtual ~CodexTransport() = default;
    // Each received line goes to `onLine`, in order; `onExit` runs once when
    // the transport ends. Both come from a thread of the transport's own.
    // Throws LLMError.
    virtual void start(LineHandler onLine, ExitHandler onExit) = 0;
    // Queues one line (the line feed is added); never waits for the peer.
    // Throws LLMError once the transport has ended.
    virtual void send(const std::string& line) = 0;
    // Ends the transport; safe more than once.
    virtual void close() = 0;
};

// The app server as a child process in a group of its own. One thread per
// transport reads and writes both pipes; it is joined when the transport
// goes, and the child's group is killed then if it still runs.
class ProcessTransport : public CodexTransport {
public:
    struct Options {
        ToviPlatform::Files::Path executable;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        ToviPlatform::Files::Path folder;
        // A line longer than this, or more bytes than this waiting for a
        // child that stopped reading, ends the transport.
        std::size_t maxLine = std::size_t{64} << 20;
        std::size_t maxOutgoing = std::size_t{64} << 20;
    };

    explicit ProcessTransport(Options options);
    ~ProcessTransport() override;
    ProcessTransport(const ProcessTransport&) = delete;
    ProcessTransport& operator=(const ProcessTransport&) = delete;

    void start(LineHandler onLine, ExitHandler onExit) override;
    void send(const std::string& line) override;
    void close() override;

    // The child's pid once started (its group's id too); -1 before.
    [[nodiscard]] int pid() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    ToviPlatform::ThreadGroup group_{"tovi.codex.io"};
};

// Splits a child's output into lines: a line ends at a line feed (a
// carriage return stays), empty lines are skipped, ill-formed UTF-8 reads
// as U+FFFD. Linear in the bytes fed, however they are cut.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLine) : maxLine_(maxLine) {}
    // The lines completed by `bytes`; false in `overflowed` once a line grew
    // past the limit (then nothing more is taken).
    std::vector<std::string> feed(std::string_view bytes);
    [[nodiscard]] bool overflowed() const { return overflowed_; }
    // Bytes after the last line feed.
    [[nodiscard]] std::size_t pending() const { return buffer_.size() - start_; }

private:
    std::size_t maxLine_;
    std::string buffer_;
    std::size_t start_ = 0;    // where the unfinished line begins
    std::size_t scanned_ = 0;  // bytes already searched for a line feed
    bool overflowed_ = false;
};

}  // namespace ToviModels
