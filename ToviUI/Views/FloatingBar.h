#pragma once
// The floating bar: a frameless, stay-on-top tool window that never takes
// the focus (but while summoned to type a request), shown by ToviBarRule
// after every change it reads (the main window key or not, the agent's
// step-aside on the uptime clock), faded in and out by its content's
// opacity with the fades' ends on the scheduler, placed by BarPlacement at
// the anchor where the person last dragged it (else its default one), and
// holding the strip of BarContent: status, confirmation answers, message,
// stop and open, or the summon field.
#include <QObject>
#include <QQuickView>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ToviUI/Overlay/BarPlacement.h"
#include "ToviUI/Overlay/BarRule.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Views/PresenceOrbBridge.h"
#include "ToviUI/Views/ReadingCardPanel.h"

namespace ToviUI {

struct FloatingBarHooks {
    // Whether the main window is key (active, shown, not minimised).
    std::function<bool()> mainWindowKey = [] { return false; };
    // Seconds of system uptime, the clock of the bar's step-aside.
    std::function<double()> uptime = [] { return 0.0; };
    // The screens; none gives the Qt screens.
    std::function<std::vector<Display>()> displays;
    // Told of every frame and of showing and hiding.
    std::function<void(const Rect& frame, bool shown)> mirror = [](const Rect&, bool) {};
    std::function<void()> showMainWindow = [] {};
    // Where the person's moves of the bar are kept ("ToviBarAnchor"); none
    // keeps the bar at its default place.
    std::shared_ptr<ToviPlatform::Preferences> preferences;
    // On a summon: what gives the focus back to the application in front,
    // none when that is this one.
    std::function<std::function<void()>()> frontApp = [] { return std::function<void()>(); };
    // Whether the panel holds the keyboard, as the window system says it:
    // asked when Qt says the bar lost it, for Qt's word passes through "no
    // window of this app" as the focus moves between windows (on X, once a
    // focus-out waited long for its focus-in). None takes Qt's word.
    std::function<bool(const QWindow& panel)> holdsKeyboard;
    // The same for the reading card and the glimpse beside the bar.
    std::function<void(const Rect& frame, bool shown)> cardMirror = [](const Rect&, bool) {};
    std::function<void(const Rect& frame, bool shown)> glimpseMirror = [](const Rect&, bool) {};
    // False in tests: the fades' opacity changes at once (their ends still wait).
    bool animated = true;
    // Where a panel cannot take the keys without taking them from the app
    // in front (this machine's X desktop): a confirmation the bar shows
    // takes the keyboard, so a key can answer it, and gives it back to the
    // application that was in front (frontApp) once it is answered.
    bool cardsTakeKeys = false;
};

class FloatingBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusSymbolName READ statusSymbolName NOTIFY changed)
    Q_PROPERTY(QString statusTint READ statusTint NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusNote READ statusNote NOTIFY changed)
    Q_PROPERTY(QString partial READ partial NOTIFY changed)
    Q_PROPERTY(bool serverDot READ serverDot NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool readingAloud READ readingAloud NOTIFY changed)
    Q_PROPERTY(bool hasConfirm READ hasConfirm NOTIFY changed)
    Q_PROPERTY(bool stopShown READ stopShown NOTIFY changed)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
    Q_PROPERTY(double stripWidth READ stripWidth NOTIFY changed)
    Q_PROPERTY(QString rulesSymbol READ rulesSymbol NOTIFY changed)
    Q_PROPERTY(QString rulesSymbolName READ rulesSymbolName NOTIFY changed)
    Q_PROPERTY(QString rulesCount READ rulesCount NOTIFY changed)
    Q_PROPERTY(bool rulesPaused READ rulesPaused NOTIFY changed)
    Q_PROPERTY(QString rulesHelp READ rulesHelp NOTIFY changed)
    Q_PROPERTY(double alpha READ alpha NOTIFY alphaChanged)
    Q_PROPERTY(int fadeMS READ fadeMS NOTIFY alphaChanged)
    Q_PROPERTY(bool animated READ animated CONSTANT)
    Q_PROPERTY(bool summoned READ summoned NOTIFY changed)
    Q_PROPERTY(int summonTick READ summonTick NOTIFY summonTickChanged)
    Q_PROPERTY(QString fieldPlaceholder READ fieldPlaceholder NOTIFY changed)
    Q_PROPERTY(bool cardHasKeys READ cardHasKeys NOTIFY cardKeysChanged)

public:
    static constexpr double fadeInSeconds = 0.14;
    static constexpr double fadeOutSeconds = 0.12;

    FloatingBar(AppModel& model, ToviRouter& router, UIScheduler& scheduler, FloatingBarHooks hooks);
    ~FloatingBar() override;

    void start();
    void stop();
    // The main window became key or stopped being key.
    void mainWindowChanged() { scheduleUpdate(); }
    // The person asked for the bar to type a request: it shows as the key
    // window with its field (started first when it was not).
    void summon();
    // Ends the summon; with `restoreFocus` the application that was in
    // front gets the focus back.
    void dismissSummon(bool restoreFocus);

    [[nodiscard]] QQuickView* panel() const { return panel_.get(); }
    [[nodiscard]] const Rect& frame() const { return frame_; }
    [[nodiscard]] const PresenceOrbBridge& orb() const { return orb_; }
    [[nodiscard]] ReadingCardPanel& readingCard() { return reading_; }
    // Whether the bar keeps its place for the reading card.
    [[nodiscard]] bool holdsItsSpot() const { return running_ && ToviBarRule::holdsItsSpot(inputs(), fadingOut_); }

    [[nodiscard]] QString statusKind() const;
    // The status's symbol as a character, and its name (of the app's icons).
    [[nodiscard]] QString statusSymbol() const;
    [[nodiscard]] QString statusSymbolName() const;
    [[nodiscard]] QString statusTint() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString statusNote() const;
    [[nodiscard]] QString partial() const;
    [[nodiscard]] bool serverDot() const;
    [[nodiscard]] bool recording() const { return model_.workflowDraft.get().has_value(); }
    [[nodiscard]] bool readingAloud() const { return model_.readingReply.get().has_value(); }
    [[nodiscard]] bool hasConfirm() const { return model_.confirm.get().has_value(); }
    [[nodiscard]] bool stopShown() const;
    [[nodiscard]] bool showsMessage() const;
    [[nodiscard]] double stripWidth() const;
    [[nodiscard]] QString rulesSymbol() const;
    [[nodiscard]] QString rulesSymbolName() const;
    [[nodiscard]] QString rulesCount() const;
    [[nodiscard]] bool rulesPaused() const;
    [[nodiscard]] QString rulesHelp() const;
    [[nodiscard]] double alpha() const { return alpha_; }
    [[nodiscard]] int fadeMS() const { return fadeMS_; }
    [[nodiscard]] bool animated() const { return hooks_.animated; }
    [[nodiscard]] bool summoned() const { return state_.summoned.get(); }
    [[nodiscard]] int summonTick() const { return state_.summonTick.get(); }
    [[nodiscard]] QString fieldPlaceholder() const;
    // The confirmation shown holds the keyboard (cardsTakeKeys).
    [[nodiscard]] bool cardHasKeys() const { return cardHasKeys_; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void stopTask();
    Q_INVOKABLE void answerNo();
    Q_INVOKABLE void answerYes();
    Q_INVOKABLE void dismissMessage();
    Q_INVOKABLE void reviewRecording();
    // The strip's measured size with its margin.
    Q_INVOKABLE void reportSize(double width, double height);
    // The summon field: Return sends the text (an answer while a question
    // is open) and ends the summon, Escape ends it, an edit tells that the
    // person types.
    Q_INVOKABLE void submitField(const QString& text);
    Q_INVOKABLE void escapeField();
    Q_INVOKABLE void fieldEdited(const QString& text);
    // The person drags the bar by its background: the offset from where the
    // drag began, in points.
    Q_INVOKABLE void dragStarted();
    Q_INVOKABLE void dragMoved(double dx, double dy);
    Q_INVOKABLE void dragEnded();

Q_SIGNALS:
    void changed();
    void alphaChanged();
    void summonTickChanged();
    void cardKeysChanged();

private:
    [[nodiscard]] BarVisibility inputs() const;
    [[nodiscard]] std::vector<Display> displays() const;
    void scheduleUpdate();
    void update();
    void place();
    void setAlpha(double alpha, double fadeSeconds);
    void orderOut();
    // The panel moved, by the window system or a drag: kept as the anchor.
    void windowMoved();
    void moved(const Rect& frame);
    void takeKeys(bool takes);
    // The keyboard went to another window: Qt says so and the window system agrees.
    [[nodiscard]] bool lostKeys() const;
    void setSummoned(bool summoned);
    // A confirmation shown takes the keyboard; its end gives it back.
    void cardKeys();

    AppModel& model_;
    ToviRouter& router_;
    UIScheduler& scheduler_;
    FloatingBarHooks hooks_;
    BarState state_;
    PresenceOrbBridge orb_;
    ReadingCardPanel reading_;
    std::unique_ptr<QQuickView> panel_;
    bool running_ = false;
    bool shown_ = false;
    bool asideHidden_ = false;
    bool fadingOut_ = false;
    Size contentSize_ = BarPlacement::initialContentSize;
    Rect frame_{};
    double alpha_ = 0;
    int fadeMS_ = 0;
    double confirmShownAt_ = 0;
    bool programmaticMove_ = false;
    bool dragging_ = false;
    Point dragOrigin_{};
    std::function<void()> previousApp_;
    bool cardHasKeys_ = false;
    // Gives the keyboard back to the app in front before the card took it.
    std::function<void()> beforeCard_;
    CancelTimer pendingUpdate_;
    CancelTimer asideEnd_;
    CancelTimer fadeEnd_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
