#pragma once
// Tells when the desktop's accessibility turns on for the app, and off
// again (an assistive technology's bus that says accessibility is on), by
// calling `told` with the new state: at once when it is already on, then at
// each change (a state told again is not), until this is destroyed. Main
// thread.
#include <QAccessible>
#include <functional>
#include <optional>

namespace ToviApp {

class AccessibilityWatch final : public QAccessible::ActivationObserver {
public:
    explicit AccessibilityWatch(std::function<void(bool on)> told);
    ~AccessibilityWatch() override;
    AccessibilityWatch(const AccessibilityWatch&) = delete;
    AccessibilityWatch& operator=(const AccessibilityWatch&) = delete;

    void accessibilityActiveChanged(bool active) override;

private:
    std::function<void(bool on)> told_;
    std::optional<bool> last_;
};

}  // namespace ToviApp
