#include "ToviUI/Views/ReadingCardPanel.h"

#include <QQmlContext>
#include <cmath>
#include <utility>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Text/CardText.h"
#include "ToviUI/ViewLogic/BarContent.h"
#include "ToviUI/Views/OverlayPanel.h"
#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

ReadingCardPanel::ReadingCardPanel(AppModel& model, UIScheduler& scheduler, ReadingCardHooks hooks)
    : model_(model), scheduler_(scheduler), hooks_(std::move(hooks)) {
    auto on = [this] {
        if (pendingUpdate_ || !running_) return;
        pendingUpdate_ = scheduler_.after(0, [this] {
            pendingUpdate_ = nullptr;
            update();
        });
    };
    watches_.push_back(model_.card.observe(on));
    watches_.push_back(model_.barAside.observe(on));
}

ReadingCardPanel::~ReadingCardPanel() { stop(); }

void ReadingCardPanel::start() {
    if (running_) return;
    running_ = true;
    panel_ = std::make_unique<QQuickView>();
    makeOverlayPanel(*panel_, QStringLiteral("Lanternfly reply"), false);
    panel_->resize(static_cast<int>(size_.width), static_cast<int>(size_.height));
    panel_->rootContext()->setContextProperty("readingCard", this);
    panel_->setSource(QUrl(QStringLiteral("qrc:/lanternfly/ReadingCard.qml")));
    update();
}

void ReadingCardPanel::stop() {
    if (!running_) return;
    running_ = false;
    for (CancelTimer* timer : {&fadeEnd_, &pendingUpdate_})
        if (*timer) std::exchange(*timer, nullptr)();
    orderOut();
    panel_.reset();
    shown_ = false;
    setCard(std::nullopt);
}

void ReadingCardPanel::update() {
    if (!running_ || !panel_) return;
    const bool aside = model_.barAside.get().isAside(hooks_.uptime());
    const bool wanted = ReadingCardRule::showsCard(model_.card.get().has_value(), hooks_.mainWindowKey(), aside);
    if (wanted) setCard(model_.card.get());
    if (wanted && shown_) {
        if (!panel_->isVisible()) {
            asideHidden_ = false;
            place();
            setAlpha(1, 0);
            orderFront();
        }
    } else if (wanted) {
        shown_ = true;
        const bool atOnce = asideHidden_;
        asideHidden_ = false;
        if (fadeEnd_) std::exchange(fadeEnd_, nullptr)();
        place();
        if (!atOnce) setAlpha(0, 0);
        orderFront();
        setAlpha(1, atOnce ? 0 : fadeInSeconds);
    } else if (shown_) {
        shown_ = false;
        if (aside) {
            asideHidden_ = true;
            setAlpha(0, 0);
            orderOut();
        } else {
            setAlpha(0, fadeOutSeconds);
            fadeEnd_ = scheduler_.after(fadeOutSeconds, [this] {
                fadeEnd_ = nullptr;
                // Wanted again during the fade: the panel stays.
                if (shown_) return;
                setCard(std::nullopt);
                orderOut();
            });
        }
    }
    if (!model_.card.get() && !panel_->isVisible()) setCard(std::nullopt);
    if (shown_) place();
}

void ReadingCardPanel::place() {
    if (!running_ || !panel_) return;
    const auto bar = hooks_.barFrame();
    if (!bar) return;
    const auto visible = hooks_.visibleFrame(*bar);
    if (!visible) return;
    // The glimpse is not drawn: only the bar's zone is kept clear.
    const auto avoid = CardPlacement::avoid(*bar, hooks_.barShowing(), ToviPlatform::Rect{}, false);
    const Rect frame = CardPlacement::cardFrame(size_, *visible, avoid);
    if (frame == frame_ && panel_->geometry().width() == static_cast<int>(std::lround(frame.width()))) return;
    frame_ = frame;
    setWindowFrame(*panel_, frame_);
    if (panel_->isVisible()) hooks_.mirror(frame_, true);
}

void ReadingCardPanel::setAlpha(double alpha, double fadeSeconds) {
    alpha_ = alpha;
    fadeMS_ = static_cast<int>(std::lround(fadeSeconds * 1000));
    Q_EMIT alphaChanged();
}

void ReadingCardPanel::setCard(const std::optional<UIMessage>& card) {
    if (card_ == card) return;
    card_ = card;
    Q_EMIT changed();
}

void ReadingCardPanel::orderFront() {
    panel_->show();
    panel_->raise();
    hooks_.mirror(frame_, true);
}

void ReadingCardPanel::orderOut() {
    if (!panel_) return;
    panel_->hide();
    hooks_.mirror(frame_, false);
}

QString ReadingCardPanel::symbol() const {
    return card_ ? symbolGlyph(BarContent::messageSymbol(card_->kind)) : QString();
}

QString ReadingCardPanel::text() const {
    return card_ ? qtext(CardLine::plain(CardLine::parse(card_->text))) : QString();
}

QString ReadingCardPanel::assistantName() { return qtext(ToviPlatform::AssistantName::display); }

void ReadingCardPanel::dismiss() {
    if (card_) model_.dismissCard(card_->id);
}

void ReadingCardPanel::reportSize(double width, double height) {
    if (!(width > 0) || !(height > 0) || (width == size_.width && height == size_.height)) return;
    size_ = {width, height};
    place();
}

}  // namespace ToviUI
