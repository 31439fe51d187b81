#pragma once
// What a desktop back-end gives the contract suites: its desktop staged with
// the scene a suite's header describes, the person's key, and optional
// powers (faults, virtual time) a back-end without them leaves at their
// do-nothing defaults.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviPlatform::Contract {

class ContractHarness {
public:
    virtual ~ContractHarness() = default;
    virtual std::shared_ptr<const Desktop> desktop() = 0;
    virtual pid_t32 appPid() = 0;
    // The person presses a key (down and up), unmarked, at the HID level.
    virtual void personPressesKey(std::uint16_t keyCode) = 0;
    // Why this back-end cannot stage the suite's test `test` (its name, as
    // the suite declares it); none when it can. The suite skips such a test
    // with that reason.
    virtual std::optional<std::string> cannotStage(std::string_view /*test*/) { return std::nullopt; }
    // Why this machine cannot stage the back-end (a service it lacks); the
    // suite then skips, saying so.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    // Optional powers.
    virtual bool canFault() { return false; }
    virtual void setTrusted(bool) {}
    virtual void setHung(bool) {}
    // The app answers each request `seconds` late (0: at once), still doing what it was asked.
    virtual void setResponseDelay(double) {}
    // Virtual time: advance it, and wait (bounded) until `count` calls block on it.
    virtual bool hasVirtualTime() { return false; }
    virtual void advance(double) {}
    virtual bool waitForBlocked(std::size_t) { return false; }
};

using HarnessFactory = std::function<std::unique_ptr<ContractHarness>()>;

}  // namespace ToviPlatform::Contract
