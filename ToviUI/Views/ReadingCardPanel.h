#pragma once
// The reading card beside the floating bar: a frameless, stay-on-top tool
// window that never takes the focus, showing a long reply's lines with a
// close button. Shown by ReadingCardRule (not while the main window is key
// or the bar steps aside), faded by its content's opacity with the fades'
// ends on the scheduler, placed by CardPlacement clear of the bar's zone.
// The glimpse beside it is not drawn yet.
#include <QObject>
#include <QQuickView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "ToviUI/Overlay/CardPlacement.h"
#include "ToviUI/State/AppModel.h"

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
    bool animated = true;
};

class ReadingCardPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(double alpha READ alpha NOTIFY alphaChanged)
    Q_PROPERTY(int fadeMS READ fadeMS NOTIFY alphaChanged)
    Q_PROPERTY(bool animated READ animated CONSTANT)
    Q_PROPERTY(QString assistantName READ assistantName CONSTANT)

public:
    static constexpr double fadeInSeconds = 0.18;
    static constexpr double fadeOutSeconds = 0.25;
    static constexpr Size firstSize{440, 120};

    ReadingCardPanel(AppModel& model, UIScheduler& scheduler, ReadingCardHooks hooks);
    ~ReadingCardPanel() override;

    void start();
    void stop();
    // What shows, after any change the bar or the model made.
    void update();
    void place();

    [[nodiscard]] bool shown() const { return shown_; }
    [[nodiscard]] QQuickView* panel() const { return panel_.get(); }
    [[nodiscard]] const Rect& frame() const { return frame_; }

    [[nodiscard]] bool hasCard() const { return card_.has_value(); }
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] double alpha() const { return alpha_; }
    [[nodiscard]] int fadeMS() const { return fadeMS_; }
    [[nodiscard]] bool animated() const { return hooks_.animated; }
    [[nodiscard]] static QString assistantName();

    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void reportSize(double width, double height);

Q_SIGNALS:
    void changed();
    void alphaChanged();

private:
    void setAlpha(double alpha, double fadeSeconds);
    void setCard(const std::optional<UIMessage>& card);
    void orderFront();
    void orderOut();

    AppModel& model_;
    UIScheduler& scheduler_;
    ReadingCardHooks hooks_;
    std::unique_ptr<QQuickView> panel_;
    std::optional<UIMessage> card_;  // kept while the card fades out
    bool running_ = false;
    bool shown_ = false;
    bool asideHidden_ = false;
    Size size_ = firstSize;
    Rect frame_{};
    double alpha_ = 0;
    int fadeMS_ = 0;
    CancelTimer fadeEnd_;
    CancelTimer pendingUpdate_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
