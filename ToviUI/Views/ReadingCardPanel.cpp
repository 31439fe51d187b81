/*
 * Decides when the card and glimpse windows show, what they hold and where they stand. Model
 * changes are gathered into one deferred update, which sets the wanted content, runs each panel's
 * show or hide step and then places both; a new size reported through reportSize or
 * reportGlimpseSize places them again. The shown content is held apart from the model's, so a
 * panel can fade out with its last content after the model has dropped it. The windows live from
 * start to stop, and outside that time update and place do nothing.
 */
#include "ToviUI/Views/ReadingCardPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QVariantMap>
#include <cmath>
#include <utility>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Text/CardText.h"
#include "ToviUI/ViewLogic/BarContent.h"
#include "ToviUI/Views/CardLineMaps.h"
#include "ToviUI/Views/OverlayPanel.h"
#include "ToviUI/Views/PanelShape.h"
#include "ToviUI/Views/PictureImage.h"
#include "ToviUI/Views/PictureItem.h"
#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

namespace ToviUI {

namespace {

// Image pixels per unit of view size; it multiplies the corner radius too, so 10 becomes 20
// pixels.
constexpr double pictureScale = 2;
constexpr double pictureCorner = 10;

// The glimpse's picture filling its view size at scale 2, its overflow cut
// off and its corners rounded.
QImage glimpseImage(const ToviPlatform::Picture& picture) {
    const QImage source = qimage(picture);
    if (source.isNull()) return {};
    const QSize target(static_cast<int>(UIGlimpse::viewSize.width * pictureScale),
                       static_cast<int>(UIGlimpse::viewSize.height * pictureScale));
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), pictureCorner * pictureScale,
                           pictureCorner * pictureScale);
    painter.setClipPath(corners);
    // The picture keeps its proportions and covers the whole target: 300 x 150 on a 200 x 200
    // target becomes 400 x 200, drawn at x = (200 - 400) / 2 = -100, so equal strips are lost left
    // and right.
    const QSize filled = source.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(
        QRect(QPoint((target.width() - filled.width()) / 2, (target.height() - filled.height()) / 2), filled), source);
    return out;
}

}  // namespace

ReadingCardPanel::ReadingCardPanel(AppModel& model, UIScheduler& scheduler, ReadingCardHooks hooks)
    : model_(model), scheduler_(scheduler), hooks_(std::move(hooks)) {
    card_.mirror = hooks_.mirror;
    glimpse_.mirror = hooks_.glimpseMirror;
    auto on = [this] {
        if (pendingUpdate_ || !running_) return;
        pendingUpdate_ = scheduler_.after(0, [this] {
            pendingUpdate_ = nullptr;
            update();
        });
    };
    watches_.push_back(model_.card.observe(on));
    watches_.push_back(model_.glimpse.observe(on));
    watches_.push_back(model_.barAside.observe(on));
}

ReadingCardPanel::~ReadingCardPanel() { stop(); }

void ReadingCardPanel::start() {
    if (running_) return;
    running_ = true;
    card_.view = std::make_unique<QQuickView>();
    makeOverlayPanel(*card_.view, QString::fromStdString(ToviPlatform::AssistantName::named("@NAME@ reply")), false,
                     ToviPlatform::AppWindowRole::readingCard);
    card_.view->resize(static_cast<int>(card_.size.width), static_cast<int>(card_.size.height));
    exposeShared(*card_.view->rootContext());
    card_.view->rootContext()->setContextProperty("readingCard", this);
    card_.view->setSource(QUrl(QStringLiteral("qrc:/lanternfly/ReadingCard.qml")));
    ThemeBridge::windowLoaded(card_.view.get());
    // Without a compositing manager each panel is cut to its box.
    cutToItem(*card_.view, "readingCardBox", [] { return ThemeBridge::shared().panel(); });
    // Only the card gets a glide. The glimpse's stays null, so setFrame moves that window in one
    // step.
    card_.glide = std::make_unique<WindowGlide>(scheduler_, [this](const Rect& frame) {
        if (card_.view) setWindowFrame(*card_.view, frame);
    });
    // Clicks pass through the glimpse to what is under it.
    glimpse_.view = std::make_unique<QQuickView>();
    makeOverlayPanel(*glimpse_.view, QString::fromStdString(ToviPlatform::AssistantName::named("What @NAME@ saw")),
                     true);
    glimpse_.view->resize(static_cast<int>(glimpse_.size.width), static_cast<int>(glimpse_.size.height));
    // Registered before the source is set, since QML resolves its types as it loads.
    PictureItem::registerType();
    exposeShared(*glimpse_.view->rootContext());
    glimpse_.view->rootContext()->setContextProperty("readingCard", this);
    glimpse_.view->setSource(QUrl(QStringLiteral("qrc:/lanternfly/Glimpse.qml")));
    ThemeBridge::windowLoaded(glimpse_.view.get());
    cutToItem(*glimpse_.view, "glimpseBox", [] { return ThemeBridge::shared().panel(); });
    // Shows what the model already holds, since changes seen before running_ was set scheduled
    // nothing.
    update();
}

void ReadingCardPanel::stop() {
    if (!running_) return;
    // Cleared first, so an update or place reached from the steps below returns at once.
    running_ = false;
    if (pendingUpdate_) std::exchange(pendingUpdate_, nullptr)();
    // The order matters: the fade's end is cancelled and the window hidden while the view still
    // exists, and the glide, whose steps move the view, goes before it.
    for (Panel* panel : {&card_, &glimpse_}) {
        if (panel->fadeEnd) std::exchange(panel->fadeEnd, nullptr)();
        orderOut(*panel);
        panel->glide.reset();
        panel->view.reset();
        panel->shown = false;
    }
    setCard(std::nullopt);
    setGlimpse(std::nullopt);
}

void ReadingCardPanel::update() {
    if (!running_ || !card_.view || !glimpse_.view) return;
    const bool aside = model_.barAside.get().isAside(hooks_.uptime());
    const bool cardWanted = ReadingCardRule::showsCard(model_.card.get().has_value(), hooks_.mainWindowKey(), aside);
    // Content goes in before the window is shown, and only while it is wanted; an unwanted panel
    // keeps its old content for the fade.
    if (cardWanted) setCard(model_.card.get());
    const bool glimpseWanted = ReadingCardRule::showsGlimpse(model_.glimpse.get().has_value(), aside);
    if (glimpseWanted) setGlimpse(model_.glimpse.get());
    apply(card_, cardWanted, aside, [this] { setCard(std::nullopt); });
    apply(glimpse_, glimpseWanted, aside, [this] { setGlimpse(std::nullopt); });
    // A panel hidden for a step-aside has no fade end to empty it, so content the model has since
    // dropped is cleared here.
    if (!model_.card.get() && !card_.view->isVisible()) setCard(std::nullopt);
    if (!model_.glimpse.get() && !glimpse_.view->isVisible()) setGlimpse(std::nullopt);
    // The card's apply ran before the glimpse's `shown` was settled, and the card's place depends
    // on it, so both are placed again.
    if (card_.shown || glimpse_.shown) place();
}

void ReadingCardPanel::apply(Panel& panel, bool wanted, bool aside, const std::function<void()>& clear) {
    if (wanted && panel.shown) {
        // Meant to be on screen, yet its window is not visible: it comes back at full opacity with
        // no fade.
        if (!panel.view->isVisible()) {
            panel.asideHidden = false;
            place();
            setAlpha(panel, 1, 0);
            orderFront(panel);
        }
    } else if (wanted) {
        panel.shown = true;
        // After a step-aside the panel returns at full opacity at once. Otherwise alpha is first
        // set to 0 with no fade, so the 180 ms rise starts from clear.
        const bool atOnce = panel.asideHidden;
        panel.asideHidden = false;
        // Drops the hide still waiting from an unfinished fade-out.
        if (panel.fadeEnd) std::exchange(panel.fadeEnd, nullptr)();
        place();
        if (!atOnce) setAlpha(panel, 0, 0);
        orderFront(panel);
        setAlpha(panel, 1, atOnce ? 0 : fadeInSeconds);
    } else if (panel.shown) {
        panel.shown = false;
        // A step-aside hides without a fade and without `clear`, so the content is there when the
        // panel returns.
        if (aside) {
            panel.asideHidden = true;
            setAlpha(panel, 0, 0);
            orderOut(panel);
        } else {
            setAlpha(panel, 0, fadeOutSeconds);
            // Holding `panel` by reference works because both panels are members, and stop, which
            // the destructor calls, cancels this timer.
            panel.fadeEnd = scheduler_.after(fadeOutSeconds, [this, &panel, clear] {
                panel.fadeEnd = nullptr;
                // Wanted again during the fade: the panel stays.
                if (panel.shown) return;
                clear();
                orderOut(panel);
            });
        }
    }
}

void ReadingCardPanel::place() {
    if (!running_ || !card_.view || !glimpse_.view) return;
    const auto bar = hooks_.barFrame();
    // With no bar, or no visible frame for it, the panels keep the frames they have.
    if (!bar) return;
    const auto visible = hooks_.visibleFrame(*bar);
    if (!visible) return;
    // The glimpse comes first: its frame depends on the bar, and the card then has to keep clear
    // of both.
    const Rect glimpse = CardPlacement::glimpseFrame(glimpse_.size, *bar, *visible);
    setFrame(glimpse_, glimpse);
    const auto avoid = CardPlacement::avoid(*bar, hooks_.barShowing(), glimpse, glimpse_.shown);
    setFrame(card_, CardPlacement::cardFrame(card_.size, *visible, avoid));
}

void ReadingCardPanel::setFrame(Panel& panel, const Rect& frame) {
    const QRect now = panel.view->geometry();
    // The window's real size is checked as well as the stored frame: if the frame says 440 x 200
    // but the window is 440 x 120, the frame is applied again.
    if (frame == panel.frame && now.width() == static_cast<int>(std::lround(frame.width())) &&
        now.height() == static_cast<int>(std::lround(frame.height())))
        return;
    // A shown card that only moves glides; a size change never does.
    const bool glides = panel.glide && panel.shown && panel.view->isVisible() && !hooks_.reduceMotion() &&
                        frame.width() == panel.frame.width() && frame.height() == panel.frame.height();
    // Replaced only now, because the size comparison above needs the old frame.
    panel.frame = frame;
    if (glides) {
        // Starts from where the window really is, not from the old target, so a glide redirected
        // midway does not jump.
        panel.glide->start(ToviPlatform::makeRect(now.x(), now.y(), now.width(), now.height()), frame, moveSeconds);
    } else {
        // A glide left running would move the window off the frame set next.
        if (panel.glide) panel.glide->cancel();
        setWindowFrame(*panel.view, frame);
    }
    // The mirror is told the target frame, not the steps of a glide.
    if (panel.view->isVisible()) panel.mirror(frame, true);
}

void ReadingCardPanel::setAlpha(Panel& panel, double alpha, double fadeSeconds) {
    panel.alpha = alpha;
    // 0.18 s becomes 180 ms, and 0 means at once. The one signal serves the alpha of both panels.
    panel.fadeMS = static_cast<int>(std::lround(fadeSeconds * 1000));
    Q_EMIT alphaChanged();
}

void ReadingCardPanel::setCard(const std::optional<UIMessage>& card) {
    if (shownCard_ == card) return;
    shownCard_ = card;
    Q_EMIT changed();
}

void ReadingCardPanel::setGlimpse(const std::optional<UIGlimpse>& glimpse) {
    if (shownGlimpse_ == glimpse) return;
    shownGlimpse_ = glimpse;
    // Rendered once as the glimpse changes, not at each read; a glimpse without a thumbnail gets a
    // null image.
    glimpsePicture_ = glimpse && glimpse->thumbnail ? glimpseImage(*glimpse->thumbnail) : QImage();
    Q_EMIT glimpseChanged();
}

void ReadingCardPanel::orderFront(Panel& panel) {
    panel.view->show();
    panel.view->raise();
    panel.mirror(panel.frame, true);
}

void ReadingCardPanel::orderOut(Panel& panel) {
    if (!panel.view) return;
    panel.view->hide();
    panel.mirror(panel.frame, false);
}

QString ReadingCardPanel::symbol() const {
    return shownCard_ ? qtext(BarContent::messageSymbol(shownCard_->kind)) : QString();
}

QString ReadingCardPanel::text() const {
    return shownCard_ ? qtext(CardLine::plain(CardText::cachedLines(shownCard_->text))) : QString();
}

QVariantList ReadingCardPanel::lines() const { return shownCard_ ? cardLineMaps(shownCard_->text) : QVariantList(); }

bool ReadingCardPanel::glimpseHasPicture() const { return shownGlimpse_ && shownGlimpse_->thumbnail; }

QString ReadingCardPanel::glimpseCaption() const {
    if (!shownGlimpse_ || shownGlimpse_->caption.empty()) return QStringLiteral("Camera");
    return qtext(shownGlimpse_->caption);
}

QString ReadingCardPanel::glimpseLabel() const {
    return qtext(ToviPlatform::AssistantName::named("Picture @NAME@ took: ")) + glimpseCaption();
}

QString ReadingCardPanel::assistantName() { return qtext(ToviPlatform::AssistantName::display); }

void ReadingCardPanel::dismiss() {
    // Only the model is told; its change comes back through the watch, and the update then fades
    // the card out. The id is that of the card on show, which during a fade may no longer be the
    // model's.
    if (shownCard_) model_.dismissCard(shownCard_->id);
}

void ReadingCardPanel::takeSize(Panel& panel, double width, double height) {
    // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes. An
    // unchanged size is ignored, so a repeated report does not place the panels again.
    if (!(width > 0) || !(height > 0) || (width == panel.size.width && height == panel.size.height)) return;
    panel.size = {width, height};
    place();
}

void ReadingCardPanel::reportSize(double width, double height) { takeSize(card_, width, height); }
void ReadingCardPanel::reportGlimpseSize(double width, double height) { takeSize(glimpse_, width, height); }

}  // namespace ToviUI
