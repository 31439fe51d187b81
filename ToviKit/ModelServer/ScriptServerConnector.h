#pragma once
// Opens the tunnel to the shared model server by running the models script
// as "tunnel runpod", and closes it through the control socket of the SSH
// master connection the script leaves running. The Runpod key reaches the
// script only in its environment; the SSH key is copied into a private state
// folder for the script (0600, never through a link) and removed again when
// the tunnel is closed and when the connector goes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviKit/ModelServer/ServerConnecting.h"
#include "ToviKit/ModelServer/SharedConnection.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviKit {

class ScriptServerConnector : public ServerConnecting {
public:
    // The program's identifier, which names its state folder.
    static constexpr std::string_view appIdentifier = ToviPlatform::PreferencesDomain::lanternfly;
    static constexpr std::string_view keyCopyName = "tunnel-key";
    static constexpr std::string_view socketName = "tovi-models.sock";

    // The connector's waits, in seconds.
    struct Timing {
        // For "ssh -O exit" (on the connector's clock), then terminated.
        double sshExitWait = 2;
        // For the master to end after "-O exit", then after SIGTERM, then
        // after SIGKILL (real time, waiting on the process itself).
        double masterEndWait = 2;
        // The ssh that closes the tunnel; tests put a stand-in in its place.
        ToviPlatform::Files::Path ssh = "/usr/bin/ssh";
    };

    // Nothing is created on disk here.
    ScriptServerConnector(SharedConnection shared, ToviPlatform::Files::Path stateDirectory);
    ScriptServerConnector(SharedConnection shared, ToviPlatform::Files::Path stateDirectory,
                          std::shared_ptr<ToviPlatform::Timebase> clock, Timing timing);
    // Removes the key copy. An open tunnel stays open: only disconnect()
    // closes it.
    ~ScriptServerConnector() override;
    ScriptServerConnector(const ScriptServerConnector&) = delete;
    ScriptServerConnector& operator=(const ScriptServerConnector&) = delete;

    // $XDG_RUNTIME_DIR/<identifier> (a folder only this user can reach),
    // else /tmp/<identifier>-<uid>.
    [[nodiscard]] static ToviPlatform::Files::Path defaultStateDirectory();
    // The first acceptable of <runtime>/<identifier> and, taken without a
    // test, /tmp/<identifier>-<uid>: acceptable is a path without a space of
    // at most 60 bytes, so the control socket's path stays short.
    [[nodiscard]] static ToviPlatform::Files::Path stateDirectory(const std::optional<std::string>& runtime,
                                                                  unsigned uid);

    // Makes the state folder (0700; an existing one must be a folder of this
    // user's with exactly 0700, not a link) and the key copy in it (0600),
    // and returns the copy's path. A copy with other bytes, or one that is
    // not a plain file, is replaced through a new file under a temporary
    // name. Throws ToviPlatform::Files::FileError.
    ToviPlatform::Files::Path prepare();

    ServerConnectOutcome connect(const ToviPlatform::Files::Path& script, double timeout) override;
    void disconnect() override;

    // Entries ("NAME=value") after the connector's own three in the
    // script's environment; nothing in the program sets them (tests do).
    void setExtraEnvironment(std::vector<std::string> entries);

    // What the script's last words mean (its last five lines of standard
    // error, else its last line of standard output, joined by "\n").
    [[nodiscard]] static ServerConnectOutcome outcome(std::string_view text);
    // True for the three sentences of the shared server's own failures.
    [[nodiscard]] static bool isFailureSentence(std::string_view text);
    [[nodiscard]] ToviPlatform::Files::Path keyCopy() const { return stateDirectory_ / keyCopyName; }
    [[nodiscard]] ToviPlatform::Files::Path socket() const { return stateDirectory_ / socketName; }

private:
    [[nodiscard]] std::uint64_t disconnectsSoFar() const;
    // Asks the master behind the socket to exit, ends it if it outlived
    // that, and removes the key copy.
    void closeTunnel();
    [[nodiscard]] std::optional<ToviPlatform::Process::HeldProcess> findMaster() const;
    void removeKeyCopy() const;
    [[nodiscard]] std::vector<std::string> secretValues() const;

    const SharedConnection shared_;
    const ToviPlatform::Files::Path stateDirectory_;
    const std::shared_ptr<ToviPlatform::Timebase> clock_;
    const Timing timing_;
    ScriptServerStarter runner_;
    mutable std::mutex disconnectsLock_;
    std::uint64_t disconnects_ = 0;  // guarded by disconnectsLock_
    mutable std::mutex environmentLock_;
    std::vector<std::string> extraEnvironment_;  // guarded by environmentLock_
    // Serialises the closing of the tunnel (disconnect() from two threads,
    // or an attempt that a disconnect overtook).
    std::mutex closeLock_;
};

}  // namespace ToviKit
