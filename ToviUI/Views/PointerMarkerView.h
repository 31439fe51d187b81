#pragma once
// The click marker on screen: a frameless, stay-on-top tool window that
// never takes the focus and lets clicks through (QuickPointerPanel, the
// PointerPanel of PointerMarker), and the controller that follows the
// model's pointer, its tick and the marker setting (PointerMarkerView).
// Fades animate the content's opacity (no compositor is assumed); the
// fade's end and the steps of a glide between two points run on the
// injected scheduler, so virtual time drives them.
#include <QObject>
#include <QQuickView>
#include <functional>
#include <memory>

#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Overlay/PointerMarker.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/Views/WindowGlide.h"

namespace ToviUI {

// How the marker's frames reach the screen: global points to screen
// points (the simulated desktop's viewer maps its own), and a mirror told
// of every frame and of showing and hiding.
struct PointerPanelHooks {
    std::function<Rect(const Rect&)> toScreen = [](const Rect& frame) { return frame; };
    std::function<void(const Rect& frame, bool shown)> mirror = [](const Rect&, bool) {};
};

class QuickPointerPanel : public QObject, public PointerPanel {
    Q_OBJECT
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
    Q_PROPERTY(double alpha READ alpha NOTIFY alphaChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY alphaChanged)
    Q_PROPERTY(int fadeMS READ fadeMS NOTIFY alphaChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    // False in tests: the pulse stands at its start instead of running.
    Q_PROPERTY(bool animated READ animated CONSTANT)

public:
    QuickPointerPanel(UIScheduler& scheduler, PointerState& state, bool reduceMotion, bool animated,
                      PointerPanelHooks hooks);
    ~QuickPointerPanel() override;

    [[nodiscard]] bool isVisible() const override;
    void setFrame(const Rect& frame, bool glide) override;
    void setAlpha(double alpha) override;
    void orderFront() override;
    void orderOut() override;
    void fadeOut(double seconds, std::function<void()> done) override;

    [[nodiscard]] int tick() const { return static_cast<int>(state_.tick.get()); }
    [[nodiscard]] double alpha() const { return alpha_; }
    [[nodiscard]] bool fading() const { return fading_; }
    [[nodiscard]] int fadeMS() const { return fadeMS_; }
    [[nodiscard]] bool reduceMotion() const { return reduceMotion_; }
    [[nodiscard]] bool animated() const { return animated_; }
    [[nodiscard]] QQuickView& window() { return view_; }

    // The pulse ring at progress p, by pulseLook.
    Q_INVOKABLE double pulseDiameter(double progress) const;
    Q_INVOKABLE double pulseOpacity(double progress) const;

Q_SIGNALS:
    void tickChanged();
    void alphaChanged();

private:
    void moveWindow(const Rect& frame);

    UIScheduler& scheduler_;
    PointerState& state_;
    bool reduceMotion_;
    bool animated_;
    PointerPanelHooks hooks_;
    QQuickView view_;
    Rect frame_{};
    Rect standing_{};
    double alpha_ = 1;
    bool fading_ = false;
    int fadeMS_ = 0;
    CancelTimer fadeEnd_;
    WindowGlide glide_;
    Observation tickWatch_;
};

class PointerMarkerView {
public:
    // `reduceMotion` is read at every mark.
    PointerMarkerView(
        AppModel& model, UIScheduler& scheduler, PointerPanelHooks hooks = {},
        std::function<bool()> reduceMotion = [] { return ThemeBridge::shared().reduceMotion(); }, bool animated = true);
    ~PointerMarkerView();
    PointerMarkerView(const PointerMarkerView&) = delete;
    PointerMarkerView& operator=(const PointerMarkerView&) = delete;

    void start();
    void stop();
    [[nodiscard]] QuickPointerPanel* panel() const { return static_cast<QuickPointerPanel*>(marker_.panel()); }

private:
    // Changes made together lead to one apply with the latest values.
    void changed();
    void apply();

    AppModel& model_;
    UIScheduler& scheduler_;
    std::function<bool()> reduceMotion_;
    PointerMarker marker_;
    CancelTimer pending_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
