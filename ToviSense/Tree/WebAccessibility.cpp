#include "ToviSense/Tree/WebAccessibility.h"

namespace ToviSense {

namespace {

constexpr const char* kElectron = "Contents/Frameworks/Electron Framework.framework";

}  // namespace

const std::unordered_set<std::string>& WebAccessibility::chromium() {
    static const std::unordered_set<std::string> ids{
        "com.google.Chrome",          "com.google.Chrome.beta",    "com.google.Chrome.dev",
        "com.google.Chrome.canary",   "org.chromium.Chromium",     "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta", "com.microsoft.edgemac.Dev", "com.microsoft.edgemac.Canary",
        "com.brave.Browser",          "com.brave.Browser.beta",    "com.brave.Browser.nightly",
        "company.thebrowser.Browser", "com.vivaldi.Vivaldi",       "com.operasoftware.Opera",
        "com.operasoftware.OperaGX"};
    return ids;
}

WebAccessibility::WebAccessibility(std::shared_ptr<WebAXPort> port) : port_(std::move(port)) {}

WebAccessibility::~WebAccessibility() { restoreAll(); }

void WebAccessibility::prepare(const App& app) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!checked_.insert(app.pid).second) return;
    }
    queue_.async([this, app] {
        bool qualifies = app.bundleID && chromium().count(*app.bundleID) != 0;
        if (!qualifies && app.bundlePath) {
            std::string path = *app.bundlePath;
            if (!path.empty() && path.back() != '/') path += '/';
            qualifies = port_->exists(path + kElectron);
        }
        if (!qualifies) return;
        if (port_->manualAccessibility(app.pid).value_or(false)) return;
        if (port_->setManualAccessibility(app.pid, true) == 0) {
            std::lock_guard<std::mutex> guard(lock_);
            flipped_.insert(app.pid);
        }
    });
}

void WebAccessibility::restoreAll() {
    queue_.sync([] {});
    std::set<std::int32_t> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        taken.swap(flipped_);
        checked_.clear();
    }
    for (std::int32_t pid : taken)
        if (port_->isRunning(pid)) (void)port_->setManualAccessibility(pid, false);
}

}  // namespace ToviSense
