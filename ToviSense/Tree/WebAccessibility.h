#pragma once
// Switches on the web content of Chromium and Electron applications for the
// accessibility reader ("AXManualAccessibility"), once per process, and
// switches it off again where it was switched on. Runs on "tovi.sense.webax".
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "ToviPlatform/System/Dispatch.h"

namespace ToviSense {

// The accessibility and file facilities the switch needs.
class WebAXPort {
public:
    virtual ~WebAXPort() = default;
    // "AXManualAccessibility" of the application, read with a 0.2 s time-out.
    virtual std::optional<bool> manualAccessibility(std::int32_t pid) = 0;
    // Sets it; the accessibility error code (0 on success).
    virtual int setManualAccessibility(std::int32_t pid, bool on) = 0;
    virtual bool isRunning(std::int32_t pid) = 0;
    virtual bool exists(const std::string& path) = 0;
};

class WebAccessibility {
public:
    struct App {
        std::int32_t pid = 0;
        std::optional<std::string> bundleID;
        std::optional<std::string> bundlePath;
    };

    explicit WebAccessibility(std::shared_ptr<WebAXPort> port);
    ~WebAccessibility();

    // Considers the application once; the switching runs later on the queue.
    void prepare(const App& app);
    // Returns once every switched process has been switched back.
    void restoreAll();

    // The Chromium browsers, by exact bundle identifier.
    static const std::unordered_set<std::string>& chromium();

private:
    std::shared_ptr<WebAXPort> port_;
    std::mutex lock_;
    std::set<std::int32_t> checked_;
    std::set<std::int32_t> flipped_;
    ToviPlatform::SerialQueue queue_{"tovi.sense.webax"};
};

}  // namespace ToviSense
