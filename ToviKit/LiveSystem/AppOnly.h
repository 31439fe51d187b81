#pragma once
// The app in front when a step comes without a look: which app is in front,
// which app a step's input reaches, app names resolved to running apps, the
// pins of checked steps, and the app-only look (nothing but the front app).
// One provider serves the live gate and the front-app actuator.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ToviAct/Core/Pins.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviKit {

// Two app names that name one app: letter case and diacritics aside.
[[nodiscard]] bool sameAppName(const std::string& a, const std::string& b);

namespace AppOnlyObservation {
inline constexpr std::uint64_t id = 0;
// A look that holds nothing but `app`: no elements, no picture, a 1 by 1 map.
[[nodiscard]] ToviCore::Observation make(const ToviCore::AppInfo& app);
}  // namespace AppOnlyObservation

// The clipboard read at most once for one step, so its judgement and the pin
// recorded afterwards see the same text. Safe from any thread.
class ClipboardRead {
public:
    using Source = std::function<std::optional<std::string>()>;
    explicit ClipboardRead(Source source) : source_(std::move(source)) {}
    // The first call reads the source (a nil answer included); later calls repeat it.
    [[nodiscard]] std::optional<std::string> text();
    [[nodiscard]] bool wasRead() const;

private:
    Source source_;
    mutable std::mutex lock_;
    std::optional<std::optional<std::string>> value_;
};

class AppOnlyProvider {
public:
    using FrontApp = std::function<std::optional<ToviCore::AppInfo>()>;
    using InputTarget = std::function<std::optional<ToviCore::AppInfo>(const ToviCore::Observation&)>;
    using Resolver = std::function<std::optional<ToviCore::AppInfo>(const std::string&)>;

    struct Parts {
        FrontApp frontApp;  // none: no app is ever in front
        std::shared_ptr<ToviAct::NamedAppPins> namedAppPins = std::make_shared<ToviAct::NamedAppPins>();
        std::shared_ptr<ToviAct::ClipboardPins> clipboardPins = std::make_shared<ToviAct::ClipboardPins>();
        // Uptime, for the short memory of app-only looks; borrowed, outlives the provider.
        const ToviCore::Clock& clock;
    };
    explicit AppOnlyProvider(Parts parts);

    // Replaces the front-app source and forgets the last app-only look.
    void setSource(FrontApp frontApp);
    void setInputTarget(InputTarget target);
    void setNamedAppResolver(Resolver resolver);

    [[nodiscard]] std::shared_ptr<ToviAct::NamedAppPins> namedAppPins() const;
    [[nodiscard]] std::shared_ptr<ToviAct::ClipboardPins> clipboardPins() const;

    // The running app the name means; none without a resolver.
    [[nodiscard]] std::optional<ToviCore::AppInfo> resolveNamedApp(const std::string& name) const;
    // The app the step's input reaches, judged from the look; without an
    // input target, the app in front whatever the look says.
    [[nodiscard]] std::optional<ToviCore::AppInfo> inputApp(const ToviCore::Observation& observation) const;
    // The app-only look of the app in front; none when no app is in front.
    [[nodiscard]] std::optional<ToviCore::Observation> currentFront() const;
    // The app-only look for a step without one. Asked again for the same
    // step within 0.15 s, it answers the same look (none included), so the
    // judgement of a step and its run see one app.
    [[nodiscard]] std::optional<ToviCore::Observation> observation(const ToviCore::Action& action);

    static constexpr double memoSeconds = 0.15;

private:
    struct Memo {
        ToviCore::Action action;
        std::optional<ToviCore::Observation> observation;
        double at = 0;
    };

    mutable std::mutex lock_;
    FrontApp frontApp_;
    InputTarget inputTarget_;
    Resolver resolver_;
    std::shared_ptr<ToviAct::NamedAppPins> namedAppPins_;
    std::shared_ptr<ToviAct::ClipboardPins> clipboardPins_;
    const ToviCore::Clock& clock_;
    std::optional<Memo> memo_;
};

}  // namespace ToviKit
