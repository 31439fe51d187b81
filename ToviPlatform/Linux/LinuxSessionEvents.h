#pragma once
// The screen lock, the session and the machine's sleep on this Linux host,
// as logind tells them over D-Bus: its session's Lock and Unlock signals,
// the session's Active property turning false or true (switched away and
// back), and the manager's PrepareForSleep(true). The displays' own sleep
// has no logind signal, so it is not told here.
//
// One thread of its own iterates the GLib main context the signals are
// dispatched on; the destructor stops and joins it.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ToviPlatform/Desktop/SessionEvents.h"

namespace ToviPlatform::Linux {

class LinuxSessionEvents : public SessionEvents {
public:
    struct Options {
        // The bus logind is on; empty: the system bus.
        std::string busAddress;
        // The session's object path; empty: logind's session of this process.
        std::string sessionPath;
    };
    // None when the bus cannot be reached or this process is in no session.
    [[nodiscard]] static std::shared_ptr<LinuxSessionEvents> make(Options options = {});
    ~LinuxSessionEvents() override;
    LinuxSessionEvents(const LinuxSessionEvents&) = delete;
    LinuxSessionEvents& operator=(const LinuxSessionEvents&) = delete;

    [[nodiscard]] std::shared_ptr<Watch> watch(RunLoop runLoop,
                                               std::function<void(const SessionNotice&)> handler) override;

    // Waits (at most `seconds` of real time) until `count` notices were
    // told in all; tests wait on it after making logind speak.
    bool waitForTold(std::uint64_t count, double seconds = 20);

    struct State;

private:
    explicit LinuxSessionEvents(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread loop_;
};

}  // namespace ToviPlatform::Linux
