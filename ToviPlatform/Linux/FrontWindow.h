#pragma once
// The window in front on an X display, as the window manager tells it
// (EWMH): the root window's _NET_ACTIVE_WINDOW and that window's
// _NET_WM_PID; and the request that brings a window forward again, a
// _NET_ACTIVE_WINDOW message to the root as a pager sends it. Without a
// window manager that keeps them, nothing is in front.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ToviPlatform::Linux {

class XConnection;

class FrontWindow : public std::enable_shared_from_this<FrontWindow> {
public:
    struct Front {
        std::uint32_t window = 0;
        std::optional<std::int32_t> pid;  // none when the window does not say
        bool operator==(const Front&) const = default;
    };

    // On the display named, or $DISPLAY; null when it cannot be reached,
    // with the reason in `why`.
    [[nodiscard]] static std::shared_ptr<FrontWindow> open(const std::optional<std::string>& display = std::nullopt,
                                                           std::string* why = nullptr);
    ~FrontWindow();
    FrontWindow(const FrontWindow&) = delete;
    FrontWindow& operator=(const FrontWindow&) = delete;

    [[nodiscard]] std::optional<Front> front() const;
    // Asks the window manager to bring `front` forward; false when its
    // window is gone or its process has ended.
    bool activate(const Front& front) const;
    // Whether `window` holds the keyboard now, as the display's input
    // focus says (the server's word, not a toolkit's late or passing one).
    [[nodiscard]] bool holdsKeyboard(std::uint32_t window) const;
    // What gives the focus back to the window in front now: none when
    // nothing is, or when it is a window of `ownPid`. The call does
    // nothing once that window or its process has gone.
    [[nodiscard]] std::function<void()> giveBackLater(std::int32_t ownPid);

private:
    explicit FrontWindow(std::unique_ptr<XConnection> x);
    std::unique_ptr<XConnection> x_;
    std::uint32_t activeAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    mutable std::mutex lock_;  // one request and its reply at a time
};

}  // namespace ToviPlatform::Linux
