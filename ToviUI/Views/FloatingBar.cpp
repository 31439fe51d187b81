/*
 * Shows, hides and places the floating bar's window and feeds its QML strip. A watched change in
 * the model emits changed(), so the strip reads its getters again, and queues one update(), which
 * asks ToviBarRule whether the bar should be up and then shows, fades or hides the panel. Position
 * takes another path: place() plans frame_ from the saved or default anchor, while drags and
 * window moves end in moved(), which stores a new anchor. shown_ is the last decision taken, not
 * the window's real state. The panel exists only between start() and stop().
 */
#include "ToviUI/Views/FloatingBar.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QScreen>
#include <cmath>
#include <utility>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Overlay/StandingRuleTexts.h"
#include "ToviUI/ViewLogic/BarContent.h"
#include "ToviUI/Views/OverlayPanel.h"
#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/PanelShape.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

namespace ToviUI {

namespace {

QString kindName(BarContent::Status::Kind kind) {
    using Kind = BarContent::Status::Kind;
    // There is no default case: status, and a value outside the enum, leave the switch and share
    // the return below it.
    switch (kind) {
        case Kind::confirm:
            return QStringLiteral("confirm");
        case Kind::question:
            return QStringLiteral("question");
        case Kind::message:
            return QStringLiteral("message");
        case Kind::partial:
            return QStringLiteral("partial");
        case Kind::step:
            return QStringLiteral("step");
        case Kind::status:
            break;
    }
    return QStringLiteral("status");
}

std::vector<StandingRuleTexts::RuleLine> ruleLines(const AppModel& model) {
    std::vector<StandingRuleTexts::RuleLine> lines;
    for (const auto& rule : model.standingRules.get())
        lines.push_back({.sentence = StandingRuleTexts::sentence(rule.when, rule.request), .paused = rule.paused});
    return lines;
}

Rect rectOf(const QRect& r) { return ToviPlatform::makeRect(r.x(), r.y(), r.width(), r.height()); }

}  // namespace

// Members initialise in declaration order, so hooks_ is filled before orb_ and reading_ read from
// it. The callbacks handed to reading_ use panel_, frame_ and other members declared after it, so
// they must not be called while reading_ is still being constructed.
FloatingBar::FloatingBar(AppModel& model, ToviRouter& router, UIScheduler& scheduler, FloatingBarHooks hooks)
    : model_(model),
      router_(router),
      scheduler_(scheduler),
      hooks_(std::move(hooks)),
      orb_(model, false, hooks_.animated),
      reading_(model, scheduler,
               {.mainWindowKey = hooks_.mainWindowKey,
                .uptime = hooks_.uptime,
                .barFrame = [this]() -> std::optional<Rect> {
                    if (!panel_) return std::nullopt;
                    return frame_;
                },
                .barShowing = [this] { return holdsItsSpot(); },
                .visibleFrame = [this](const Rect& bar) -> std::optional<Rect> {
                    const auto screens = displays();
                    // The card gets the work area of the display under the bar's centre. A bar
                    // centred outside every display falls back to the main one, and with no
                    // display at all there is no frame to give.
                    const Display* holding = displayHolding(screens, bar.center());
                    if (!holding) holding = mainDisplay(screens);
                    if (!holding) return std::nullopt;
                    return holding->visibleFrame;
                },
                .mirror = hooks_.cardMirror,
                .glimpseMirror = hooks_.glimpseMirror,
                .animated = hooks_.animated}) {
    // QML is told at once, but showing or hiding waits for the scheduler, so several model changes
    // in a row cost one update().
    auto on = [this] {
        Q_EMIT changed();
        scheduleUpdate();
    };
    watches_.push_back(model_.settings.observe(on));
    watches_.push_back(model_.isRunning.observe(on));
    watches_.push_back(model_.barAside.observe(on));
    watches_.push_back(model_.readingReply.observe(on));
    watches_.push_back(model_.question.observe(on));
    watches_.push_back(model_.talkHeld.observe(on));
    watches_.push_back(model_.message.observe(on));
    watches_.push_back(model_.workflowDraft.observe(on));
    watches_.push_back(model_.tasks.observe(on));
    watches_.push_back(model_.partial.observe(on));
    watches_.push_back(model_.modelServer.observe(on));
    watches_.push_back(model_.standingRules.observe(on));
    watches_.push_back(model_.statusLine.observe(on));
    watches_.push_back(model_.phase.observe(on));
    // What the status text reads besides: the microphone and the server's idle state.
    watches_.push_back(model_.listener.observe(on));
    watches_.push_back(model_.modelSettings.observe(on));
    watches_.push_back(model_.sharedServer.observe(on));
    watches_.push_back(model_.confirm.observe([this, on] {
        // Yes counts only a moment after this confirmation showed.
        confirmShownAt_ = hooks_.uptime();
        on();
    }));
    // Covers a confirmation that is already open when the bar is built; later ones set the time in
    // the observer above.
    confirmShownAt_ = hooks_.uptime();
    watches_.push_back(state_.summoned.observe(on));
    // The tick has its own signal and queues no update: summon() runs update() itself.
    watches_.push_back(state_.summonTick.observe([this] { Q_EMIT summonTickChanged(); }));
}

FloatingBar::~FloatingBar() { stop(); }

void FloatingBar::start() {
    if (running_) return;
    running_ = true;
    panel_ = std::make_unique<QQuickView>();
    makeOverlayPanel(*panel_, QString::fromStdString(ToviPlatform::AssistantName::named("@NAME@ bar")), false,
                     ToviPlatform::AppWindowRole::bar);
    // The context properties go in before setSource(), because the QML bindings are evaluated as
    // the file loads and would otherwise find bar and orb undefined.
    exposeShared(*panel_->rootContext());
    panel_->rootContext()->setContextProperty("bar", this);
    panel_->rootContext()->setContextProperty("orb", &orb_);
    panel_->setSource(QUrl(QStringLiteral("qrc:/lanternfly/Bar.qml")));
    ThemeBridge::windowLoaded(panel_.get());
    // Without a compositing manager the bar is cut to its strip (owned by the panel).
    cutToItem(*panel_, "barStrip", [] { return ThemeBridge::shared().panel(); });
    // Displays added, removed or rearranged: the bar and its panels placed again.
    const auto watchScreen = [this](QScreen* screen) {
        // The panel is the context object here and in the application-wide connections below, so
        // they end with it. A stop() followed by a start() therefore does not leave a second set
        // calling place().
        QObject::connect(screen, &QScreen::availableGeometryChanged, panel_.get(), [this] { place(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, panel_.get(), [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        place();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, panel_.get(), [this] { place(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, panel_.get(), [this] { place(); });
    QObject::connect(panel_.get(), &QWindow::xChanged, this, [this] { windowMoved(); });
    QObject::connect(panel_.get(), &QWindow::yChanged, this, [this] { windowMoved(); });
    // The bar lost the keyboard while summoned: the summon ends, the focus
    // stays where the person put it.
    QObject::connect(panel_.get(), &QWindow::activeChanged, this, [this] {
        if (!lostKeys()) return;
        if (state_.summoned.get()) dismissSummon(false);
        // The person put the keyboard elsewhere while a card held it: it stays there.
        if (cardHasKeys_) beforeCard_ = nullptr;
    });
    // Placed before the first update(), and the reading card started before it too, since update()
    // passes on to reading_.
    place();
    reading_.start();
    update();
}

// Undoes start() and may be called twice. Pending timers are cancelled first because their
// callbacks would act on a stopped bar; each handle is emptied before it is called. orderOut()
// must come before the reset, as it needs the panel to hide it and to report the hiding.
void FloatingBar::stop() {
    if (!running_) return;
    running_ = false;
    for (CancelTimer* timer : {&pendingUpdate_, &asideEnd_, &fadeEnd_})
        if (*timer) std::exchange(*timer, nullptr)();
    reading_.stop();
    orderOut();
    panel_.reset();
    shown_ = false;
    dragging_ = false;
}

// Gathers what the rule reads into one snapshot. Several sources fold into one flag: holding to
// talk counts as listening even when the listen mode is off, an open question counts as
// confirming, and a reply being read or a workflow draft counts as a message.
BarVisibility FloatingBar::inputs() const {
    const auto& settings = model_.settings.get();
    return {.showBar = settings.showBar,
            .isRunning = model_.isRunning.get(),
            .listening = settings.listenMode != UIListenMode::off || model_.talkHeld.get(),
            .confirming = model_.confirm.get() || model_.question.get(),
            .summoned = state_.summoned.get(),
            .mainWindowKey = hooks_.mainWindowKey(),
            .hasMessage = model_.message.get() || model_.readingReply.get() || model_.workflowDraft.get(),
            .steppedAside = model_.barAside.get().isAside(hooks_.uptime())};
}

std::vector<Display> FloatingBar::displays() const {
    if (hooks_.displays) return hooks_.displays();
    std::vector<Display> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        out.push_back({.bounds = rectOf(screen->geometry()),
                       .visibleFrame = rectOf(screen->availableGeometry()),
                       .scale = screen->devicePixelRatio(),
                       .isMain = screen == primary});
    return out;
}

void FloatingBar::scheduleUpdate() {
    // A set pendingUpdate_ means an update is already queued and will see this change as well.
    if (pendingUpdate_ || !running_) return;
    pendingUpdate_ = scheduler_.after(0, [this] {
        // Cleared before update() runs, so that a change made during it can queue another one.
        pendingUpdate_ = nullptr;
        update();
    });
}

// Brings the panel in line with the rule. There are three outcomes: nothing to switch, so only the
// card and the keyboard are refreshed; show; or hide, which is immediate for a step-aside and
// faded otherwise.
void FloatingBar::update() {
    if (!running_ || !panel_) return;
    // Look again when a step-aside ends.
    if (asideEnd_) std::exchange(asideEnd_, nullptr)();
    // No model change marks the end of a step-aside, only the clock does, so a timer runs update()
    // again then. It is set anew on each pass, since the end may have moved.
    if (const auto delay = ToviBarRule::asideEndDelay(model_.barAside.get().until, hooks_.uptime()))
        asideEnd_ = scheduler_.after(*delay, [this] {
            asideEnd_ = nullptr;
            update();
        });
    const bool visible = ToviBarRule::shouldShow(inputs());
    // The bar should be up and was shown, yet its window is hidden: something other than this
    // logic hid it. It goes through the show branch again, without a fade.
    const bool vanished = visible && shown_ && !panel_->isVisible();
    if (visible == shown_ && !vanished) {
        reading_.update();
        cardKeys();
        return;
    }
    const bool wasAsideHidden = asideHidden_;
    shown_ = visible;
    if (visible) {
        asideHidden_ = false;
        // A show during a fade-out cancels the timer that would hide the panel when the fade ends.
        if (fadeEnd_) std::exchange(fadeEnd_, nullptr)();
        fadingOut_ = false;
        place();
        const bool atOnce = vanished || wasAsideHidden;
        // Made transparent before show(), so the fade-in starts from nothing. After a step-aside
        // or a vanished window the bar returns at full opacity instead.
        if (!atOnce) setAlpha(0, 0);
        panel_->show();
        panel_->raise();
        setAlpha(1, atOnce ? 0 : fadeInSeconds);
        hooks_.mirror(frame_, true);
        reading_.update();
        // Comes after show(), because cardKeys() gives the keyboard to a confirmation only when
        // the panel is visible.
        cardKeys();
        return;
    }
    // shown_ is already false here, so a confirmation that held the keyboard gives it back before
    // the panel fades or hides.
    cardKeys();
    if (model_.barAside.get().isAside(hooks_.uptime())) {
        asideHidden_ = true;
        setAlpha(0, 0);
        orderOut();
        reading_.update();
        return;
    }
    // The window stays up while its content fades for 0.12 s, and hides when the timer fires.
    // fadingOut_ goes into holdsItsSpot(), which the reading card asks, so it is set before
    // reading_.update() and cleared before the one in the timer.
    fadingOut_ = true;
    setAlpha(0, fadeOutSeconds);
    fadeEnd_ = scheduler_.after(fadeOutSeconds, [this] {
        fadeEnd_ = nullptr;
        fadingOut_ = false;
        reading_.update();
        // A show decided during the fade keeps the panel.
        if (!shown_) orderOut();
    });
    reading_.update();
}

void FloatingBar::place() {
    if (!panel_) return;
    const auto screens = displays();
    std::optional<Point> anchor;
    // The anchor is read from the preferences each time, checked against the current displays.
    // Without a saved one the default for these displays is used, and with no displays a fixed
    // point.
    if (hooks_.preferences) anchor = BarPlacement::readSavedAnchor(*hooks_.preferences, screens);
    if (!anchor) anchor = BarPlacement::defaultAnchor(screens).value_or(BarPlacement::anchorWithoutDisplays);
    frame_ = BarPlacement::plannedFrame(*anchor, contentSize_, screens);
    // Setting the frame can raise xChanged and yChanged at once. The flag keeps windowMoved() from
    // taking them for the person's move and storing a planned position as the anchor.
    programmaticMove_ = true;
    setWindowFrame(*panel_, frame_);
    programmaticMove_ = false;
    reading_.place();
}

void FloatingBar::windowMoved() {
    if (!panel_ || programmaticMove_ || dragging_) return;
    const QRect now = panel_->geometry();
    // A move of the bar's own told late by the window system is no move.
    if (now.x() == static_cast<int>(std::lround(frame_.minX())) &&
        now.y() == static_cast<int>(std::lround(frame_.minY())))
        return;
    moved(ToviPlatform::makeRect(now.x(), now.y(), frame_.width(), frame_.height()));
}

void FloatingBar::moved(const Rect& frame) {
    // Set first, since the anchor, the mirror and the reading card all work from the new frame.
    frame_ = frame;
    // A preferences file that refuses the value leaves the bar where it is now.
    if (hooks_.preferences) (void)BarPlacement::storeAnchor(*hooks_.preferences, frame_);
    if (shown_) hooks_.mirror(frame_, true);
    reading_.place();
}

void FloatingBar::dragStarted() {
    if (!panel_) return;
    dragging_ = true;
    dragOrigin_ = frame_.origin;
}

void FloatingBar::dragMoved(double dx, double dy) {
    if (!panel_ || !dragging_) return;
    Rect to = frame_;
    // The offset is added to where the drag began, not to the last position, so rounding does not
    // add up over many steps. From (100, 50), an offset of (3.6, -2.2) gives (104, 48).
    to.origin = {std::round(dragOrigin_.x + dx), std::round(dragOrigin_.y + dy)};
    if (to == frame_) return;
    // The move signals this raises are ignored by windowMoved() because dragging_ is set; moved()
    // records the position instead.
    setWindowFrame(*panel_, to);
    moved(to);
}

void FloatingBar::dragEnded() { dragging_ = false; }

// An active panel has not lost the keyboard. When Qt says it is inactive, the holdsKeyboard hook
// may overrule that; without the hook Qt's word stands.
bool FloatingBar::lostKeys() const {
    if (!panel_ || panel_->isActive()) return false;
    return !hooks_.holdsKeyboard || !hooks_.holdsKeyboard(*panel_);
}

void FloatingBar::takeKeys(bool takes) {
    if (panel_) panel_->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
}

void FloatingBar::setSummoned(bool summoned) {
    state_.summoned.set(summoned);
    if (panel_) panel_->setProperty(summonedProperty, summoned);
}

// Acts only when the wanted state differs from cardHasKeys_, so repeated updates neither grab the
// keyboard again nor replace beforeCard_. During a summon it does nothing, as the field has the
// keyboard then.
void FloatingBar::cardKeys() {
    if (!hooks_.cardsTakeKeys || !panel_ || state_.summoned.get()) return;
    const bool card = hasConfirm() && shown_ && panel_->isVisible();
    if (card == cardHasKeys_) return;
    cardHasKeys_ = card;
    if (card) {
        // Asked before requestActivate(), after which the application in front would be this one.
        beforeCard_ = hooks_.frontApp();
        takeKeys(true);
        panel_->requestActivate();
    } else {
        takeKeys(false);
        // Empty when the person moved the focus elsewhere while the card held it; nothing is
        // activated then.
        if (const auto previous = std::exchange(beforeCard_, nullptr)) previous();
    }
    Q_EMIT cardKeysChanged();
}

void FloatingBar::summon() {
    if (!running_) start();
    previousApp_ = hooks_.frontApp();
    setSummoned(true);
    // Raised on each summon, so a second one signals QML even though summoned was already true and
    // did not change.
    state_.summonTick.set(state_.summonTick.get() + 1);
    takeKeys(true);
    // Run directly rather than queued, so the panel has been placed and shown before it asks for
    // activation below. The flag that refuses focus must be off by then as well.
    update();
    if (!panel_) return;
    panel_->show();
    panel_->raise();
    panel_->requestActivate();
}

void FloatingBar::dismissSummon(bool restoreFocus) {
    if (!state_.summoned.get()) return;
    // Cleared before anything hides the panel: hiding can raise activeChanged, whose handler would
    // otherwise dismiss the same summon again.
    setSummoned(false);
    const bool wasKey = panel_ && panel_->isActive();
    takeKeys(false);
    if (wasKey) {
        // An active panel is hidden so that it lets go of the focus. With shown_ false, the
        // update() below shows it again, now without the keyboard, if the rule still wants the
        // bar.
        orderOut();
        shown_ = false;
    }
    update();
    const auto previous = std::exchange(previousApp_, nullptr);
    // The focus goes back last, after any new showing of the bar. Without restoreFocus the stored
    // callback is dropped unused.
    if (restoreFocus && previous) previous();
}

QString FloatingBar::fieldPlaceholder() const {
    if (const auto& question = model_.question.get()) return qtext(*question);
    return qtext(ToviPlatform::AssistantName::named("Ask @NAME@ to do something"));
}

void FloatingBar::submitField(const QString& text) {
    model_.actions.get().send(text.toStdString(), model_.question.get().has_value());
    dismissSummon(true);
}

void FloatingBar::escapeField() { dismissSummon(true); }

void FloatingBar::fieldEdited(const QString& text) {
    // Clearing the field does not count as typing, nor does text entered while a question or
    // confirmation is open.
    if (!text.isEmpty() && !model_.question.get() && !model_.confirm.get()) model_.actions.get().typingBegan();
}

void FloatingBar::setAlpha(double alpha, double fadeSeconds) {
    alpha_ = alpha;
    // Rounded to whole milliseconds: 0.14 s becomes 140. Both values are set before their shared
    // signal, so QML reads the new opacity together with its duration.
    fadeMS_ = static_cast<int>(std::lround(fadeSeconds * 1000));
    Q_EMIT alphaChanged();
}

// Leaves shown_ alone; the callers keep it in step.
void FloatingBar::orderOut() {
    if (!panel_) return;
    panel_->hide();
    hooks_.mirror(frame_, false);
}

// This getter and those below work out the status afresh on each read and keep nothing, so they
// are current whenever changed() makes QML read them.
QString FloatingBar::statusKind() const { return kindName(BarContent::status(model_, state_.summoned.get()).kind); }
QString FloatingBar::statusSymbol() const {
    const auto symbol = BarContent::status(model_, state_.summoned.get()).symbol;
    return symbol.empty() ? QString() : symbolGlyph(symbol);
}
QString FloatingBar::statusSymbolName() const {
    return qtext(BarContent::status(model_, state_.summoned.get()).symbol);
}
QString FloatingBar::statusTint() const { return qtext(BarContent::status(model_, state_.summoned.get()).tint); }
QString FloatingBar::statusText() const { return qtext(BarContent::status(model_, state_.summoned.get()).text); }
QString FloatingBar::statusNote() const { return qtext(BarContent::status(model_, state_.summoned.get()).note); }
QString FloatingBar::partial() const { return qtext(BarContent::status(model_, state_.summoned.get()).partial); }
bool FloatingBar::serverDot() const { return BarContent::serverDot(model_); }
bool FloatingBar::stopShown() const { return BarContent::stopShown(model_); }

bool FloatingBar::showsMessage() const {
    return BarLayout::showsMessage(state_.summoned.get(), hasConfirm(), model_.question.get().has_value(),
                                   model_.message.get().has_value());
}

double FloatingBar::stripWidth() const { return BarLayout::width(state_.summoned.get(), hasConfirm(), showsMessage()); }

// The rules getters share one indicator, which can be absent; they then give an empty string or
// false. The count is optional even when there is an indicator.
QString FloatingBar::rulesSymbol() const {
    const auto indicator = StandingRuleTexts::indicator(ruleLines(model_));
    return indicator ? symbolGlyph(indicator->symbol) : QString();
}
QString FloatingBar::rulesSymbolName() const {
    const auto indicator = StandingRuleTexts::indicator(ruleLines(model_));
    return indicator ? qtext(indicator->symbol) : QString();
}
QString FloatingBar::rulesCount() const {
    const auto indicator = StandingRuleTexts::indicator(ruleLines(model_));
    return indicator && indicator->count ? qtext(*indicator->count) : QString();
}
bool FloatingBar::rulesPaused() const {
    const auto indicator = StandingRuleTexts::indicator(ruleLines(model_));
    return indicator && indicator->paused;
}
QString FloatingBar::rulesHelp() const {
    const auto indicator = StandingRuleTexts::indicator(ruleLines(model_));
    return indicator ? qtext(indicator->help) : QString();
}

void FloatingBar::open() { hooks_.showMainWindow(); }
void FloatingBar::stopTask() {
    // Checked again on the call, as the task may have ended since the button was drawn.
    if (stopShown()) model_.actions.get().stop();
}
void FloatingBar::answerNo() {
    if (hasConfirm()) model_.actions.get().answerConfirm(false);
}
void FloatingBar::answerYes() {
    // No counts at once, but Yes must pass yesCounts() with the time since the confirmation
    // appeared, so a press meant for what was there before does not approve it.
    if (hasConfirm() && BarContent::yesCounts(confirmShownAt_, hooks_.uptime()))
        model_.actions.get().answerConfirm(true);
}
void FloatingBar::dismissMessage() { model_.dismissMessage(); }

void FloatingBar::reviewRecording() {
    // A router already at the workflows keeps its destination value untouched.
    if (!std::holds_alternative<ToviDestination::Workflows>(router_.destination.get().value))
        router_.destination.set(ToviDestination::workflows());
    hooks_.showMainWindow();
}

void FloatingBar::reportSize(double width, double height) {
    const Size reported{width, height};
    // The strip reports its size after layout, and place() then resizes the window from it. Sizes
    // that takesSize() turns down stop here, before any window change.
    if (!BarPlacement::takesSize(reported, contentSize_)) return;
    contentSize_ = reported;
    place();
    if (shown_) hooks_.mirror(frame_, true);
}

}  // namespace ToviUI
