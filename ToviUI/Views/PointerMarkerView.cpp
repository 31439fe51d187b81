/*
 * Puts the click marker in its own window and drives it from the model. Changes to the pointer,
 * its tick or the settings schedule one apply, which hands the current values to the marker logic;
 * the logic gets its panel from the factory passed to it. The panel keeps two frames: the one last
 * asked for, which the mirror is told, and the one the window stands at, which trails behind
 * during a glide.
 */
#include "ToviUI/Views/PointerMarkerView.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QScreen>
#include <cmath>
#include <utility>

#include "ToviUI/Views/OverlayPanel.h"
#include "ToviUI/Views/PanelShape.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

namespace ToviUI {

QuickPointerPanel::QuickPointerPanel(UIScheduler& scheduler, PointerState& state, bool reduceMotion, bool animated,
                                     PointerPanelHooks hooks)
    : scheduler_(scheduler),
      state_(state),
      reduceMotion_(reduceMotion),
      animated_(animated),
      hooks_(std::move(hooks)),
      glide_(scheduler, [this](const Rect& frame) { moveWindow(frame); }) {
    makeOverlayPanel(view_, QStringLiteral("Click marker"), true);
    view_.resize(static_cast<int>(PointerMarker::side), static_cast<int>(PointerMarker::side));
    exposeShared(*view_.rootContext());
    view_.rootContext()->setContextProperty("marker", this);
    view_.setSource(QUrl(QStringLiteral("qrc:/lanternfly/PointerMark.qml")));
    ThemeBridge::windowLoaded(&view_);
    // Without a compositing manager the marker is its ring, filled (owned by the view).
    cutToItem(view_, "markerShape", [] { return ThemeBridge::shared().indigo(); });
    tickWatch_ = state_.tick.observe([this] { Q_EMIT tickChanged(); });
}

QuickPointerPanel::~QuickPointerPanel() {
    // The waiting callback captures this panel, so it must be cancelled before the members go.
    if (fadeEnd_) fadeEnd_();
}

bool QuickPointerPanel::isVisible() const { return view_.isVisible(); }

void QuickPointerPanel::setFrame(const Rect& frame, bool glide) {
    // A new glide starts from standing_, the last frame the window was given, so a marker
    // redirected midway carries on from there.
    glide_.cancel();
    // The agent's window record is where the marker goes.
    frame_ = frame;
    if (view_.isVisible()) hooks_.mirror(frame_, true);
    if (glide)
        glide_.start(standing_, frame, PointerMarker::glideSeconds);
    else
        moveWindow(frame);
}

void QuickPointerPanel::moveWindow(const Rect& frame) {
    standing_ = frame;
    setWindowFrame(view_, hooks_.toScreen(frame));
}

void QuickPointerPanel::setAlpha(double alpha) {
    // Cancelling here also means that the interrupted fade's `done` is not run.
    if (fadeEnd_) std::exchange(fadeEnd_, nullptr)();
    alpha_ = alpha;
    fading_ = false;
    Q_EMIT alphaChanged();
}

void QuickPointerPanel::orderFront() {
    view_.show();
    view_.raise();
    hooks_.mirror(frame_, true);
}

void QuickPointerPanel::orderOut() {
    if (fadeEnd_) std::exchange(fadeEnd_, nullptr)();
    glide_.cancel();
    // A glide cut short leaves the window between two points; it is put at the asked-for frame
    // before it hides.
    moveWindow(frame_);
    view_.hide();
    hooks_.mirror(frame_, false);
}

void QuickPointerPanel::fadeOut(double seconds, std::function<void()> done) {
    if (fadeEnd_) std::exchange(fadeEnd_, nullptr)();
    fading_ = true;
    fadeMS_ = static_cast<int>(std::lround(seconds * 1000));
    // The final alpha is published at once together with the duration (0.25 s gives 250 ms); the
    // scheduler only marks the end.
    alpha_ = 0;
    Q_EMIT alphaChanged();
    fadeEnd_ = scheduler_.after(seconds, [this, done = std::move(done)] {
        // Emptied before done() runs, so a call from there into setAlpha or orderOut finds no fade
        // to cancel.
        fadeEnd_ = nullptr;
        fading_ = false;
        done();
    });
}

double QuickPointerPanel::pulseDiameter(double progress) const { return pulseLook(progress, reduceMotion_).diameter; }
double QuickPointerPanel::pulseOpacity(double progress) const { return pulseLook(progress, reduceMotion_).opacity; }

PointerMarkerView::PointerMarkerView(AppModel& model, UIScheduler& scheduler, PointerPanelHooks hooks,
                                     std::function<bool()> reduceMotion, bool animated)
    : model_(model),
      scheduler_(scheduler),
      reduceMotion_(std::move(reduceMotion)),
      marker_(scheduler, [this, hooks = std::move(hooks), animated]() -> std::unique_ptr<PointerPanel> {
          // Reduced motion is read as the panel is made and stays fixed for that panel.
          return std::make_unique<QuickPointerPanel>(scheduler_, marker_.state(), reduceMotion_(), animated, hooks);
      }) {
    watches_.push_back(model_.pointer.observe([this] { changed(); }));
    watches_.push_back(model_.pointerTick.observe([this] { changed(); }));
    watches_.push_back(model_.settings.observe([this] { changed(); }));
}

PointerMarkerView::~PointerMarkerView() {
    if (pending_) pending_();
    marker_.stop();
}

void PointerMarkerView::start() { marker_.start(); }

void PointerMarkerView::stop() {
    if (pending_) std::exchange(pending_, nullptr)();
    marker_.stop();
}

void PointerMarkerView::changed() {
    // A waiting apply reads the model when it runs, so it covers later changes too; while the
    // marker is stopped nothing is scheduled.
    if (pending_ || !marker_.running()) return;
    pending_ = scheduler_.after(0, [this] {
        pending_ = nullptr;
        apply();
    });
}

void PointerMarkerView::apply() {
    marker_.apply({.pointer = model_.pointer.get(),
                   .pointerTick = model_.pointerTick.get(),
                   .showPointer = model_.settings.get().showPointer},
                  !QGuiApplication::screens().isEmpty(), reduceMotion_());
}

}  // namespace ToviUI
