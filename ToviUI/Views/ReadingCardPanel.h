#pragma once
// The two panels beside the floating bar: the reading card (a long reply's
// lines with a close button) and the glimpse (a small picture of what the
// agent captured, which clicks pass through). Both are frameless,
// stay-on-top tool windows that never take the focus, shown by
// ReadingCardRule (the card not while the main window is key, neither while
// the bar steps aside), faded by their content's opacity with the fades'
// ends on the scheduler, and placed by CardPlacement: the glimpse by the
// bar, the card clear of the bar's zone and the glimpse (gliding there
// when it only moves).
#include <QImage>
#include <QObject>
#include <QQuickView>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Overlay/CardPlacement.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/Views/WindowGlide.h"

namespace ToviUI {

struct ReadingCardHooks {
    std::function<bool()> mainWindowKey = [] { return false; };
    std::function<double()> uptime = [] { return 0.0; };
    // The bar's planned frame (none without a bar), whether it holds its
    // spot, and the visible frame of the screen holding it.
    std::function<std::optional<Rect>()> barFrame = [] { return std::nullopt; };
    std::function<bool()> barShowing = [] { return false; };
    std::function<std::optional<Rect>(const Rect& bar)> visibleFrame = [](const Rect&) { return std::nullopt; };
    std::function<void(const Rect& frame, bool shown)> mirror = [](const Rect&, bool) {};
    std::function<void(const Rect& frame, bool shown)> glimpseMirror = [](const Rect&, bool) {};
    // The person asked the system to reduce motion: the card jumps.
    std::function<bool()> reduceMotion = [] { return ThemeBridge::shared().reduceMotion(); };
    bool animated = true;
};

class ReadingCardPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    // The kind's symbol, of the app's icons.
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(double alpha READ alpha NOTIFY alphaChanged)
    Q_PROPERTY(int fadeMS READ fadeMS NOTIFY alphaChanged)
    Q_PROPERTY(bool hasGlimpse READ hasGlimpse NOTIFY glimpseChanged)
    Q_PROPERTY(bool glimpseHasPicture READ glimpseHasPicture NOTIFY glimpseChanged)
    Q_PROPERTY(QImage glimpsePicture READ glimpsePicture NOTIFY glimpseChanged)
    Q_PROPERTY(QString glimpseCaption READ glimpseCaption NOTIFY glimpseChanged)
    Q_PROPERTY(QString glimpseLabel READ glimpseLabel NOTIFY glimpseChanged)
    Q_PROPERTY(double glimpseAlpha READ glimpseAlpha NOTIFY alphaChanged)
    Q_PROPERTY(int glimpseFadeMS READ glimpseFadeMS NOTIFY alphaChanged)
    Q_PROPERTY(bool animated READ animated CONSTANT)
    Q_PROPERTY(QString assistantName READ assistantName CONSTANT)

public:
    static constexpr double fadeInSeconds = 0.18;
    static constexpr double fadeOutSeconds = 0.25;
    static constexpr Size firstSize{440, 120};
    static constexpr Size firstGlimpseSize{148, 128};
    // A shown card moved to a frame of its own size glides there.
    static constexpr double moveSeconds = 0.2;

    ReadingCardPanel(AppModel& model, UIScheduler& scheduler, ReadingCardHooks hooks);
    ~ReadingCardPanel() override;

    void start();
    void stop();
    // What shows, after any change the bar or the model made.
    void update();
    void place();

    [[nodiscard]] QQuickView* panel() const { return card_.view.get(); }
    [[nodiscard]] const Rect& frame() const { return card_.frame; }
    [[nodiscard]] bool glimpseShown() const { return glimpse_.shown; }
    [[nodiscard]] QQuickView* glimpsePanel() const { return glimpse_.view.get(); }
    [[nodiscard]] const Rect& glimpseFrame() const { return glimpse_.frame; }

    [[nodiscard]] bool hasCard() const { return shownCard_.has_value(); }
    [[nodiscard]] QString symbol() const;
    // The reply's lines as plain text (what is read out).
    [[nodiscard]] QString text() const;
    // One map per line: kind ("title", "item", "text", "code", "gap"),
    // marker and text, all plain text.
    [[nodiscard]] QVariantList lines() const;
    [[nodiscard]] double alpha() const { return card_.alpha; }
    [[nodiscard]] int fadeMS() const { return card_.fadeMS; }
    [[nodiscard]] bool hasGlimpse() const { return shownGlimpse_.has_value(); }
    [[nodiscard]] bool glimpseHasPicture() const;
    // The picture at scale 2, filling the view size, its corners rounded.
    [[nodiscard]] QImage glimpsePicture() const { return glimpsePicture_; }
    [[nodiscard]] QString glimpseCaption() const;
    [[nodiscard]] QString glimpseLabel() const;
    [[nodiscard]] double glimpseAlpha() const { return glimpse_.alpha; }
    [[nodiscard]] int glimpseFadeMS() const { return glimpse_.fadeMS; }
    [[nodiscard]] bool animated() const { return hooks_.animated; }
    [[nodiscard]] static QString assistantName();

    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void reportSize(double width, double height);
    Q_INVOKABLE void reportGlimpseSize(double width, double height);

Q_SIGNALS:
    void changed();
    void glimpseChanged();
    void alphaChanged();

private:
    // One of the two windows and where it stands.
    struct Panel {
        std::unique_ptr<QQuickView> view;
        bool shown = false;        // meant to be on screen
        bool asideHidden = false;  // hidden at once for a step-aside
        Size size;
        Rect frame{};
        double alpha = 0;
        int fadeMS = 0;
        CancelTimer fadeEnd;
        std::function<void(const Rect&, bool)> mirror;
        std::unique_ptr<WindowGlide> glide;
    };

    // Shows or hides one panel; `clear` empties what it shows once it has
    // faded out.
    void apply(Panel& panel, bool wanted, bool aside, const std::function<void()>& clear);
    void setAlpha(Panel& panel, double alpha, double fadeSeconds);
    void setFrame(Panel& panel, const Rect& frame);
    void takeSize(Panel& panel, double width, double height);
    void setCard(const std::optional<UIMessage>& card);
    void setGlimpse(const std::optional<UIGlimpse>& glimpse);
    void orderFront(Panel& panel);
    void orderOut(Panel& panel);

    AppModel& model_;
    UIScheduler& scheduler_;
    ReadingCardHooks hooks_;
    Panel card_{.size = firstSize};
    Panel glimpse_{.size = firstGlimpseSize};
    std::optional<UIMessage> shownCard_;     // kept while the card fades out
    std::optional<UIGlimpse> shownGlimpse_;  // the same for the glimpse
    QImage glimpsePicture_;
    bool running_ = false;
    CancelTimer pendingUpdate_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
