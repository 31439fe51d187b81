#pragma once
// The push-to-talk button: its symbol, word and tip for the listening mode,
// the level ring, and the press that is either a click (the next listening
// mode) or, held long enough, push-to-talk. The hold timer runs on the
// injected scheduler.
#include <memory>
#include <string>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

// Off → always listening → wake word → off.
[[nodiscard]] UIListenMode nextListenMode(UIListenMode mode);
// "Off", "Always listening", "Wake word".
[[nodiscard]] std::string listenModeName(UIListenMode mode);

// What the button draws for the model's current state.
struct MicLook {
    bool expanded = false;
    bool hearing = false;
    std::string symbol;
    std::string label;
    std::string help;
    // The level handed to the ring: the microphone's only while hearing.
    float level = 0;
    bool operator==(const MicLook&) const = default;
};
[[nodiscard]] MicLook micLook(const AppModel& model);

// The ring's arc: drawn above a level of 0.01, trimmed to 0.02…1.
[[nodiscard]] bool levelArcVisible(double level);
[[nodiscard]] double levelArcEnd(double level);

class MicPress {
public:
    // How long a press is held before it talks, and how far it may move.
    static constexpr double holdSeconds = 0.28;
    static constexpr double reach = 120;

    MicPress(AppModel& model, std::shared_ptr<UIScheduler> scheduler);
    ~MicPress();
    MicPress(const MicPress&) = delete;
    MicPress& operator=(const MicPress&) = delete;

    // The pointer went down, moved (translation from where it went down) or
    // came up.
    void down() { moved(0, 0); }
    void moved(double dx, double dy);
    void up();
    // The window stopped being key or the app stopped being active.
    void focusLost();
    // The button left the screen.
    void disappeared();

    [[nodiscard]] bool pressing() const { return pressing_; }
    [[nodiscard]] bool talking() const { return talking_; }

private:
    void setPressing(bool pressing);
    void cancelHold();
    void endTalk();

    AppModel& model_;
    std::shared_ptr<UIScheduler> scheduler_;
    bool pressing_ = false;
    bool talking_ = false;
    bool consumed_ = false;
    CancelTimer cancelHold_;
    std::shared_ptr<MicPress*> self_;
};

}  // namespace ToviUI
