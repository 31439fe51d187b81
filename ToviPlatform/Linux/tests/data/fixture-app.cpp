// The tests' own app on the X stage: a Qt Widgets program that shows one
// named scene (the contract suites' scenes, the benchmark's window of 300
// elements, a tree of 20,000 nodes) so the accessibility back-end faces a
// real toolkit's tree, served over AT-SPI by Qt itself.
//
//   lanternfly-fixture-app <scene>
//
// The opening scenes (Finder, TextEdit, Preview, System Settings) are apps
// started by their desktop entries too; see below.
//
// It talks with the test in lines: once every window is shown where the
// scene puts it, it writes "ready"; then it answers on standard output what
// it is asked on standard input:
//   paths              "path <identifier> <object path>" for every element
//                      the scene identifies (Qt serves no accessible ids,
//                      so the test learns which object is which), then "end"
//   items              "item <identifier> <view's identifier> <text>" for
//                      every item of a view the scene identifies, then
//                      "end": Qt makes a tree's items anew each time they
//                      are asked for, so they have no lasting path
//   state <identifier> "state <identifier> <text>": the element's own value
//                      (a field's text, a label's, a box's choice, a
//                      button's check as 1 or 0, a tree's selected rows
//                      and "current" the row its keys go from), newlines
//                      as \n
//   name <identifier> <hex>   the element's accessible name set to those bytes
//   close <identifier> closes that window, which goes
//   sync <buttons>     "synced" once the app has had that many presses and
//                      releases of buttons 1 to 3 in all and has handled the
//                      input the X server had before it was asked
//   add <window> <identifier>  a button "Added" put in that window
//   remove <identifier>        the element deleted
//   disable <identifier>       the element made disabled
//   move <identifier> <dx>     the element moved right by dx points
//   text <identifier> <hex>    a label's or button's own text set to those bytes
//                              (its accessible name left as Qt makes it)
//   each answers "changed" once done
//   finish             "finished" once every widget shown has painted and
//                      every animation running has been run to its end, as
//                      the app's clock would in time
//   quit               ends the app
// An unknown command or identifier answers "error <what>".
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSocketNotifier>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// One top-level window of the scene, its frame in screen coordinates.
struct Placed {
    QPointer<QWidget> window;
    QRect frame;
};

class Scene {
public:
    // A window titled `title` at `frame` (its client area, in screen points).
    QWidget* window(const QString& title, QRect frame, const QString& id = {}, Qt::WindowFlags flags = {}) {
        auto* w = new QWidget(nullptr, flags);
        w->setWindowTitle(title);
        w->setObjectName(id.isEmpty() ? title : id);
        w->setAccessibleName(title);
        windows.push_back({w, frame});
        return w;
    }
    // `widget` in `window` at `frame` (screen points), identified `id`.
    template <class W>
    W* place(QWidget* window, W* widget, const QString& id, QRect frame) {
        const QRect at = frameOf(window);
        widget->setParent(window);
        widget->setGeometry(frame.translated(-at.topLeft()));
        if (!id.isEmpty()) identify(widget, id);
        return widget;
    }
    void identify(QWidget* widget, const QString& id) {
        widget->setObjectName(id);
        identified[id.toStdString()] = widget;
    }
    QRect frameOf(QWidget* window) const {
        for (const auto& p : windows)
            if (p.window == window) return p.frame;
        return {};
    }
    QWidget* find(const std::string& id) const {
        auto it = identified.find(id);
        if (it != identified.end()) return it->second;
        for (const auto& p : windows)
            if (p.window && p.window->objectName().toStdString() == id) return p.window;
        return nullptr;
    }

    std::vector<Placed> windows;
    // The window brought to the front once all are shown (none: the last shown).
    QPointer<QWidget> front;
    std::map<std::string, QPointer<QWidget>> identified;
    // The identifier of Qt's tool tip window while it shows; empty: none.
    std::string toolTip;
    // Items of views, identified by their text in that view.
    std::vector<std::tuple<QWidget*, QString, std::string>> items;
};

QLabel* label(const QString& text) {
    auto* l = new QLabel(text);
    l->setAccessibleName(text);
    return l;
}

// The contract scene: a button pressed sets the status; a field focused.
void contractWindow(Scene& s, QWidget* w) {
    auto* status = s.place(w, label("idle"), "status", {220, 140, 200, 24});
    auto* ok = s.place(w, new QPushButton("OK"), "ok", {120, 140, 80, 24});
    // As a Mac's button, a click leaves the keyboard where it was.
    ok->setFocusPolicy(Qt::TabFocus);
    QObject::connect(ok, &QPushButton::clicked, [status] {
        status->setText("pressed");
        status->setAccessibleName("pressed");
    });
    auto* name = s.place(w, new QLineEdit, "name", {120, 180, 200, 24});
    name->setFocus();
}

void desktopScene(Scene& s) {
    QApplication::setApplicationName("Contract");
    contractWindow(s, s.window("Contract", {100, 100, 600, 400}));
}

void scrollAndFocusScene(Scene& s) {
    QApplication::setApplicationName("Contract");
    QWidget* main = s.window("Contract", {100, 100, 600, 400});
    contractWindow(s, main);
    s.window("Palette", {720, 100, 200, 200}, "palette", Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    QWidget* notes = s.window("Notes", {100, 520, 300, 160});
    s.place(notes, new QLineEdit, "note", {120, 580, 200, 24})->setFocus();
    s.front = main;
}

void launcherScene(Scene& s) {
    QApplication::setApplicationName("Launcher");
    QWidget* panel = s.window("Launcher", {420, 560, 600, 60}, "launcher", Qt::Tool);
    s.place(panel, new QLineEdit, "query", {430, 578, 300, 24})->setFocus();
}

// A card that shows its Remove button only while the pointer is over it,
// as a web page's row shows its actions: the button is made on entering
// and goes on leaving, so no hidden button stays in the tree.
class HoverCard : public QGroupBox {
public:
    explicit HoverCard(Scene& scene) : scene_(scene) {}

protected:
    void enterEvent(QEnterEvent* event) override {
        QGroupBox::enterEvent(event);
        if (remove_) return;
        remove_ = new QPushButton("Remove", this);
        remove_->setGeometry(110, 18, 80, 24);
        scene_.identify(remove_, "remove");
        remove_->show();
    }
    void leaveEvent(QEvent* event) override {
        QGroupBox::leaveEvent(event);
        delete remove_.data();
    }

private:
    Scene& scene_;
    QPointer<QPushButton> remove_;
};

// Takes Qt's tool tip window down at once as the pointer leaves the widget
// it is installed on; Qt would hide it a moment later on its own clock.
class TipHider : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Leave)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel")) delete w;
        return QObject::eventFilter(watched, event);
    }
};

// Shows tool tips as soon as the pointer rests: the host has no virtual
// time to wait out Qt's delay on.
class AtOnceTips : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

void controlsScene(Scene& s) {
    QApplication::setStyle(new AtOnceTips);
    QApplication::setApplicationName("Controls");
    QWidget* w = s.window("Controls", {100, 100, 700, 500});
    auto* status = s.place(w, label("idle"), "status", {300, 140, 300, 24});
    auto setStatus = [status](const QString& text) {
        status->setText(text);
        status->setAccessibleName(text);
    };
    auto* size = s.place(w, new QComboBox, "size", {120, 140, 160, 24});
    size->addItems({"Small", "Medium", "Large"});
    size->setCurrentIndex(1);
    size->setAccessibleName("Size");
    auto* actions = s.place(w, new QToolButton, "actions", {610, 140, 80, 24});
    actions->setText("Actions");
    actions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actions);
    menu->addAction("Duplicate");
    QObject::connect(menu->addAction("Rename"), &QAction::triggered, [setStatus] { setStatus("renamed"); });
    actions->setMenu(menu);
    auto* files = s.place(w, new QTreeWidget, "files", {120, 180, 300, 120});
    files->setHeaderHidden(true);
    auto* folder = new QTreeWidgetItem(files, {"Folder"});
    new QTreeWidgetItem(folder, {"Inner"});
    new QTreeWidgetItem(files, {"Leaf"});
    s.items.emplace_back(files, "Folder", "folder");
    s.items.emplace_back(files, "Inner", "inner");
    s.items.emplace_back(files, "Leaf", "leaf");
    QObject::connect(files, &QTreeWidget::itemActivated, [setStatus](QTreeWidgetItem* item, int) {
        if (item->text(0) == "Leaf") setStatus("opened Leaf");
    });
    auto* speed = s.place(w, new QGroupBox, "speed", {450, 180, 200, 60});
    auto* slow = s.place(w, new QRadioButton("Slow"), "slow", {460, 184, 100, 20});
    auto* fast = s.place(w, new QRadioButton("Fast"), "fast", {460, 210, 100, 20});
    slow->setParent(speed);
    fast->setParent(speed);
    slow->setGeometry(10, 4, 100, 20);
    fast->setGeometry(10, 30, 100, 20);
    slow->setChecked(true);
    auto* city = s.place(w, new QComboBox, "city", {120, 320, 200, 24});
    city->setEditable(true);
    city->addItems({"Berlin", "Paris", "Rome"});
    city->setCurrentIndex(-1);
    auto* help = s.place(w, new QPushButton("?"), "help", {450, 320, 24, 24});
    help->setToolTip("Shows help");
    s.toolTip = "tip";
    w->setAttribute(Qt::WA_AlwaysShowToolTips);  // as a Mac's, in a window not in front too
    // The tip hides as the pointer leaves, not on Qt's own later clock.
    help->installEventFilter(new TipHider(help));
    s.place(w, new HoverCard(s), "card", {450, 360, 200, 60});
    auto* locked = s.place(w, new QComboBox, "locked", {120, 440, 160, 24});
    locked->addItems({"Light", "Dark"});
    locked->setAccessibleName("Shade");
    locked->setEnabled(false);
}

// A text view of plain text: what it copies is its text alone.
class PlainTextView : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(textCursor().selection().toPlainText());
        return data;
    }
};

// The text editing scene: a text view and a field under a menu bar whose
// Edit menu runs on the focused one, its items bound to their keys.
void textEditingScene(Scene& s) {
    QApplication::setApplicationName("Notes");
    QWidget* w = s.window("Notes", {100, 100, 600, 400});
    auto* bar = new QMenuBar(w);
    bar->setGeometry(0, 0, 600, 24);
    QMenu* edit = bar->addMenu("Edit");
    struct Item {
        const char* title;
        QKeySequence::StandardKey key;
        void (*onLine)(QLineEdit*);
        void (*onText)(QPlainTextEdit*);
    };
    for (const Item& item : {
             Item{"Undo", QKeySequence::Undo, [](QLineEdit* e) { e->undo(); }, [](QPlainTextEdit* e) { e->undo(); }},
             Item{"Redo", QKeySequence::Redo, [](QLineEdit* e) { e->redo(); }, [](QPlainTextEdit* e) { e->redo(); }},
             Item{"Cut", QKeySequence::Cut, [](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); }},
             Item{"Copy", QKeySequence::Copy, [](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); }},
             Item{"Paste", QKeySequence::Paste, [](QLineEdit* e) { e->paste(); },
                  [](QPlainTextEdit* e) { e->paste(); }},
             Item{"Select All", QKeySequence::SelectAll, [](QLineEdit* e) { e->selectAll(); },
                  [](QPlainTextEdit* e) { e->selectAll(); }},
         }) {
        // Qt serves an item's shortcut over AT-SPI only as its text shows it, after a tab.
        const QKeySequence key(item.key);
        QAction* action = edit->addAction(QString(item.title) + "\t" + key.toString());
        action->setShortcut(key);
        // The widgets take their own keys first; the menu's item runs on the focused one.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, [item] {
            QWidget* focused = QApplication::focusWidget();
            if (auto* line = qobject_cast<QLineEdit*>(focused)) item.onLine(line);
            if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) item.onText(text);
        });
    }
    auto* body = s.place(w, new PlainTextView("alpha beta\ngamma delta"), "body", {120, 140, 560, 200});
    body->document()->setDocumentMargin(0);
    body->setFrameShape(QFrame::NoFrame);
    body->moveCursor(QTextCursor::End);
    body->setFocus();
    auto* field = s.place(w, new QLineEdit, "field", {120, 360, 300, 24});
    field->setFrame(false);
    field->setTextMargins(0, 0, 0, 0);
}

// Scroll bars drawn over the content, as a Mac's are: the area's content
// fills it to its edges. They overlap it rather than being transient: Qt
// hides a transient bar once it has faded (about 0.65 s after it shows, on
// the app's clock) and serves a hidden bar to no accessibility client, so
// a test that read the scene later than that would find no bars.
class OverlayBars : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ScrollBar_Transient) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollView_ScrollBarOverlap)
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A scroll area at `frame` showing `content` at its top left, neither resized.
QScrollArea* scrollArea(Scene& s, QWidget* window, QWidget* content, const QString& id, QRect frame) {
    auto* area = s.place(window, new QScrollArea, id, frame);
    auto* overlay = new OverlayBars;
    overlay->setParent(area);
    for (QWidget* styled : {static_cast<QWidget*>(area), static_cast<QWidget*>(area->horizontalScrollBar()),
                            static_cast<QWidget*>(area->verticalScrollBar())})
        styled->setStyle(overlay);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(content);
    return area;
}

// The scrolling scene: a text view wider and taller than its area, and a
// list of 20 rows taller than its own.
void scrollingScene(Scene& s) {
    QApplication::setApplicationName("Reader");
    QWidget* w = s.window("Reader", {100, 100, 700, 500});
    QStringList lines;
    for (int i = 1; i <= 60; ++i) lines << QString("line %1").arg(i);
    // A rich text view: Qt tells a plain one's every character at its first line.
    auto* page = new QTextEdit;
    page->setPlainText(lines.join("\n"));
    page->setLineWrapMode(QTextEdit::NoWrap);
    page->setReadOnly(true);
    page->setFrameShape(QFrame::NoFrame);
    page->document()->setDocumentMargin(0);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setFixedSize(800, QFontMetrics(page->font()).lineSpacing() * 60 + 4);
    s.identify(page, "page");
    scrollArea(s, w, page, "document", {120, 140, 400, 300});
    auto* rows = new QListWidget;
    rows->setFrameShape(QFrame::NoFrame);
    rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setUniformItemSizes(true);
    for (int i = 1; i <= 20; ++i) {
        auto* item = new QListWidgetItem(QString("Row %1").arg(i), rows);
        item->setSizeHint({200, 24});
    }
    rows->setFixedSize(200, 480);
    s.identify(rows, "rows");
    scrollArea(s, w, rows, "list", {560, 140, 200, 200});
}

void menusScene(Scene& s) {
    QApplication::setApplicationName("Menus");
    auto* w = new QMainWindow;
    w->setWindowTitle("Menus");
    w->setObjectName("Menus");
    s.windows.push_back({w, {100, 100, 600, 400}});
    auto* central = new QWidget;
    w->setCentralWidget(central);
    auto* status = label("idle");
    auto setStatus = [status](const QString& text) {
        status->setText(text);
        status->setAccessibleName(text);
    };
    status->setParent(central);
    status->setGeometry(20, 20, 300, 24);
    s.identify(status, "status");
    QMenu* file = w->menuBar()->addMenu("File");
    // Command is Control on this desktop. Qt serves no shortcut of an item
    // over AT-SPI but the one its text shows after a tab.
    QAction* create = file->addAction("New\tCtrl+N");
    create->setShortcut(QKeySequence("Ctrl+N"));
    QObject::connect(create, &QAction::triggered, [setStatus] { setStatus("new"); });
    QAction* saveAs = file->addAction("Save As…\tCtrl+Shift+S");
    saveAs->setShortcut(QKeySequence("Ctrl+Shift+S"));
    QObject::connect(saveAs, &QAction::triggered, [setStatus] { setStatus("save as"); });
    QMenu* recent = file->addMenu("Open Recent");
    QObject::connect(recent->addAction("Notes"), &QAction::triggered, [setStatus] { setStatus("notes"); });
    QMenu* more = recent->addMenu("More");
    QObject::connect(more->addAction("Archive"), &QAction::triggered, [setStatus] { setStatus("archive"); });
    QAction* revert = file->addAction("Revert\tCtrl+R");
    revert->setShortcut(QKeySequence("Ctrl+R"));
    revert->setEnabled(false);
    QObject::connect(revert, &QAction::triggered, [setStatus] { setStatus("reverted"); });
    auto* photo = label("Photo");
    photo->setParent(central);
    photo->setGeometry(20, 80, 200, 150);
    s.identify(photo, "photo");
    photo->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("Copy Photo", photo);
    QObject::connect(copy, &QAction::triggered, [setStatus] { setStatus("copied photo"); });
    auto* rotate = new QAction("Rotate", photo);
    QObject::connect(rotate, &QAction::triggered, [setStatus] { setStatus("rotated"); });
    photo->addAction(copy);
    photo->addAction(rotate);
}

void windowsScene(Scene& s) {
    QApplication::setApplicationName("Windows");
    // A document closed goes, as its app's would; the palette, framed by no title bar, has no buttons.
    s.window("Document", {200, 150, 600, 400}, "document")->setAttribute(Qt::WA_DeleteOnClose);
    s.window("Palette", {900, 150, 200, 200}, "palette", Qt::Tool | Qt::FramelessWindowHint);
}

void heldInputScene(Scene& s) {
    QApplication::setApplicationName("Hold");
    QWidget* w = s.window("Hold", {100, 100, 600, 400});
    s.place(w, new QLineEdit, "typed", {120, 140, 300, 24})->setFocus();
    auto* status = s.place(w, label("idle"), "status", {120, 260, 200, 24});
    auto* more = s.place(w, new QPushButton("More"), "more", {120, 200, 80, 30});
    QObject::connect(more, &QPushButton::clicked, [status] {
        status->setText("pressed");
        status->setAccessibleName("pressed");
    });
}

// A slider whose value follows the pointer along its whole length, in its
// steps, as a Mac's does (a QSlider's follows its handle), from `low` to
// `high` (kept in thousandths of the range), told over AT-SPI as it is.
class FollowingSlider : public QSlider {
public:
    struct Range {
        double low = 0, high = 1, step = 0, value = 0;
    };
    FollowingSlider(Qt::Orientation orientation, Range range) : QSlider(orientation), range_(range) {
        setRange(0, units);
        setNumber(range.value);
    }
    [[nodiscard]] double number() const { return range_.low + (range_.high - range_.low) * value() / units; }
    void setNumber(double n) {
        if (range_.step > 0) n = range_.low + std::round((n - range_.low) / range_.step) * range_.step;
        n = std::clamp(n, range_.low, range_.high);
        setValue(static_cast<int>(std::lround((n - range_.low) / (range_.high - range_.low) * units)));
    }
    [[nodiscard]] const Range& range() const { return range_; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        follow(e->position());
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) follow(e->position());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
    static constexpr int units = 1000;
    void follow(QPointF at) {
        const double along = orientation() == Qt::Horizontal ? at.x() / width() : 1.0 - at.y() / height();
        setNumber(range_.low + std::clamp(along, 0.0, 1.0) * (range_.high - range_.low));
    }
    Range range_;
};

class FollowingSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FollowingSliderAccessible(FollowingSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return slider()->number(); }
    void setCurrentValue(const QVariant& value) override { slider()->setNumber(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->range().high; }
    QVariant minimumValue() const override { return slider()->range().low; }
    QVariant minimumStepSize() const override { return slider()->range().step; }

private:
    FollowingSlider* slider() const { return static_cast<FollowingSlider*>(widget()); }
};

QAccessibleInterface* followingSliderAccessible(const QString&, QObject* object) {
    auto* slider = dynamic_cast<FollowingSlider*>(object);
    return slider ? new FollowingSliderAccessible(slider) : nullptr;
}

// Plain text whose lines start 8 points in, in lines of 18 points below an
// inset of 4, with no frame: a press at its left edge is before a line's
// first character.
QTextEdit* textView(const QString& text) {
    auto* view = new QTextEdit;
    view->setFrameStyle(QFrame::NoFrame);
    view->setAcceptRichText(false);
    QFont font = view->font();
    for (int pixels = 10; pixels <= 24; ++pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).lineSpacing() >= 18) break;
    }
    view->setFont(font);
    view->setPlainText(text);
    view->document()->setDocumentMargin(0);
    QTextFrameFormat margins = view->document()->rootFrame()->frameFormat();
    margins.setLeftMargin(8);
    margins.setTopMargin(4);
    view->document()->rootFrame()->setFrameFormat(margins);
    return view;
}

void dragsScene(Scene& s) {
    QApplication::setApplicationName("Drags");
    QAccessible::installFactory(followingSliderAccessible);
    QWidget* w = s.window("Drags", {100, 100, 700, 500});
    w->setMinimumSize(300, 200);
    s.place(w, new FollowingSlider(Qt::Horizontal, {.low = 0, .high = 100, .step = 0, .value = 50}), "level",
            {120, 140, 200, 20});
    s.place(w, new FollowingSlider(Qt::Horizontal, {.low = 0, .high = 10, .step = 2, .value = 0}), "steps",
            {120, 170, 200, 20});
    s.place(w, new FollowingSlider(Qt::Vertical, {.low = 0, .high = 1, .step = 0, .value = 0}), "tall",
            {680, 140, 20, 100});
    s.place(w, textView("alpha beta gamma\nsecond line"), "notes", {120, 210, 300, 80});
    s.place(w, new QLineEdit("Hello world"), "name", {120, 300, 300, 24});
    // The lists' rows are 24 points tall from their tops, as the scene has them.
    const auto rowsOf24 = [](QListWidget* list, const QStringList& texts) {
        list->setFrameShape(QFrame::NoFrame);
        for (const QString& t : texts) {
            auto* item = new QListWidgetItem(t, list);
            item->setSizeHint({0, 24});
        }
    };
    auto* tasks = s.place(w, new QListWidget, "tasks", {450, 140, 200, 96});
    rowsOf24(tasks, {"One", "Two", "Three", "Four"});
    tasks->setDragDropMode(QAbstractItemView::InternalMove);
    rowsOf24(s.place(w, new QListWidget, "fixed", {450, 260, 200, 48}), {"First", "Second"});
}

void otherScene(Scene& s) {
    QApplication::setApplicationName("Other");
    QWidget* w = s.window("Other", {900, 100, 400, 300});
    auto* poked = s.place(w, label("no"), "poked", {950, 250, 200, 24});
    auto* poke = s.place(w, new QPushButton("Poke"), "poke", {950, 200, 100, 30});
    QObject::connect(poke, &QPushButton::clicked, [poked] {
        poked->setText("yes");
        poked->setAccessibleName("yes");
    });
}

// ---- The drops scenes: files dragged from Finder's rows (XDND between two
// instances of the app) onto Mail's message or Finder's folders. The home
// (--home) bounds them: nothing whose real place is outside it is moved,
// copied, written into or attached.
QString sceneHome;
// The folder outside the home that Finder's Documents window shows rows of (--outside).
QString sceneOutside;

bool insideHome(const QString& path) {
    const QString home = QFileInfo(sceneHome).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    return !home.isEmpty() && !real.isEmpty() && (real == home || real.startsWith(home + "/"));
}

// The local files a drag carries; empty when any is not a file of the home.
QStringList filesOfHome(const QMimeData* data) {
    QStringList out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !insideHome(url.toLocalFile())) return {};
        out << url.toLocalFile();
    }
    return out;
}

// A drag that carries files is taken where it is.
void takeFileDrags(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// A message body that takes dropped files of the home as attachments: a
// button titled with the file's name, inside the body.
class MessageBody : public QPlainTextEdit {
protected:
    void dragEnterEvent(QDragEnterEvent* e) override { takeFileDrags(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { takeFileDrags(e); }
    void dropEvent(QDropEvent* e) override {
        const QStringList files = filesOfHome(e->mimeData());
        if (files.isEmpty()) return e->ignore();
        for (const QString& file : files) {
            auto* chip = new QPushButton(QFileInfo(file).fileName(), this);
            chip->setGeometry(10, 10 + 30 * attached_++, 200, 26);
            chip->show();
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    int attached_ = 0;
};

void dropsScene(Scene& s) {
    QApplication::setApplicationName("Mail");
    QWidget* w = s.window("New Message", {300, 90, 760, 600}, "message");
    auto* subject = s.place(w, new QLineEdit, "subject", {386, 234, 650, 26});
    subject->setAccessibleDescription("Subject:");
    auto* body = s.place(w, new MessageBody, "body", {300, 276, 760, 414});
    body->setAccessibleDescription("Message body");
}

// A row of a Finder window: the file's name as a static text; dragged, it carries the file.
class FileRow : public QFrame {
public:
    FileRow(const QString& name, const QString& path) : path_(path) {
        auto* label = new QLabel(name, this);
        label->setAccessibleName(name);
        label->setGeometry(8, 2, 300, 20);
    }
    [[nodiscard]] const QString& path() const { return path_; }

protected:
    void mousePressEvent(QMouseEvent* e) override { pressedAt_ = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) ||
            (e->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path_)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    }

private:
    QString path_;
    QPoint pressedAt_;
};

class FileRowAccessible : public QAccessibleWidget {
public:
    explicit FileRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Row) {}
};

QAccessibleInterface* fileRowAccessible(const QString&, QObject* object) {
    auto* row = dynamic_cast<FileRow*>(object);
    return row ? new FileRowAccessible(row) : nullptr;
}

// A window showing a folder: a row per entry (and the extra rows it is
// given); a file dropped on a folder's row goes there, elsewhere in the
// window into its folder, moved, or copied with Option (Alt: XDND's link).
class FolderWindow : public QWidget {
public:
    using Extra = std::vector<std::pair<QString, QString>>;  // name, path
    FolderWindow(const QString& folder, Extra extra) : folder_(folder), extra_(std::move(extra)) {
        setWindowTitle(QFileInfo(folder).fileName());
        setAcceptDrops(true);
        list();
    }
    static std::vector<QPointer<FolderWindow>>& all() {
        static std::vector<QPointer<FolderWindow>> windows;
        return windows;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { takeFileDrags(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { takeFileDrags(e); }
    void dropEvent(QDropEvent* e) override {
        QString into = folder_;
        if (auto* row = rowAt(e->position().toPoint()); row && QFileInfo(row->path()).isDir()) into = row->path();
        const QStringList files = filesOfHome(e->mimeData());
        if (files.isEmpty() || !insideHome(into)) return e->ignore();
        const bool copies = e->proposedAction() == Qt::LinkAction || e->proposedAction() == Qt::CopyAction;
        for (const QString& file : files) {
            const QString to = into + "/" + QFileInfo(file).fileName();
            if (QFileInfo(file).absolutePath() == QFileInfo(into).absoluteFilePath() || QFileInfo::exists(to)) continue;
            if (copies)
                QFile::copy(file, to);
            else
                QFile::rename(file, to);
        }
        e->setDropAction(copies ? Qt::CopyAction : Qt::MoveAction);
        e->accept();
        for (auto& w : all())
            if (w) w->list();
    }

private:
    FileRow* rowAt(QPoint at) {
        for (auto* row : findChildren<FileRow*>())
            if (row->geometry().contains(at)) return row;
        return nullptr;
    }
    void list() {
        // A row dragged is still in its drag: it goes once that has ended.
        for (auto* row : findChildren<FileRow*>()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        Extra rows;
        for (const QString& name :
             QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
            rows.emplace_back(name, folder_ + "/" + name);
        rows.insert(rows.end(), extra_.begin(), extra_.end());
        int y = 30;
        for (const auto& [name, path] : rows) {
            auto* row = new FileRow(name, path);
            row->setParent(this);
            row->setGeometry(4, y, 332, 24);
            row->show();
            y += 26;
        }
    }
    QString folder_;
    Extra extra_;
};

void dropFinderScene(Scene& s) {
    QApplication::setApplicationName("Finder");
    QAccessible::installFactory(fileRowAccessible);
    const QString& outside = sceneOutside;
    auto* documents =
        new FolderWindow(sceneHome + "/Documents", {{"secret.txt", outside + "/secret.txt"}, {"Elsewhere", outside}});
    auto* desktop = new FolderWindow(sceneHome + "/Desktop", {});
    for (auto [window, frame, id] : {std::tuple{documents, QRect(1080, 90, 340, 400), "documents"},
                                     std::tuple{desktop, QRect(1080, 500, 340, 300), "desktop"}}) {
        window->setObjectName(id);
        s.windows.push_back({window, frame});
        FolderWindow::all().push_back(window);
    }
}

void activationScene(Scene& s) {
    QApplication::setApplicationName("Calculator");
    QWidget* w = s.window("Calculator", {400, 200, 240, 320}, "calculator");
    s.place(w, label("0"), "display", {410, 210, 220, 40});
}

// The benchmark's window: 300 elements in groups, as a busy form holds them.
void benchScene(Scene& s) {
    QApplication::setApplicationName("Bench");
    QWidget* w = s.window("Bench", {40, 40, 1360, 800});
    int made = 0;
    for (int group = 0; group < 12; ++group) {
        const int gx = 50 + (group % 4) * 335, gy = 50 + (group / 4) * 260;
        auto* box = s.place(w, new QGroupBox(QString("Group %1").arg(group + 1)), {}, {gx, gy, 320, 250});
        ++made;
        for (int i = 0; i < 24 && made < 300; ++i, ++made) {
            const QRect at(10 + (i % 2) * 155, 22 + (i / 2) * 19, 150, 18);
            QWidget* e = nullptr;
            switch (i % 4) {
                case 0:
                    e = new QPushButton(QString("Button %1").arg(made), box);
                    break;
                case 1:
                    e = new QLabel(QString("Label %1").arg(made), box);
                    if (made == 2) s.identify(e, "bench-label");
                    break;
                case 2:
                    e = new QLineEdit(QString("Field %1").arg(made), box);
                    break;
                default:
                    e = new QCheckBox(QString("Check %1").arg(made), box);
                    break;
            }
            e->setGeometry(at);
        }
    }
}

// A list of 20,000 items: a tree far larger than any look reads whole.
void hugeScene(Scene& s) {
    QApplication::setApplicationName("Huge");
    QWidget* w = s.window("Huge", {100, 100, 600, 600});
    auto* list = s.place(w, new QListWidget, "list", {110, 110, 580, 580});
    for (int i = 0; i < 20000; ++i) list->addItem(QString("Item %1").arg(i + 1));
}

// ---- The opening scenes: the Mac's Finder, TextEdit, Preview and System
// Settings as this stage plays them, each started by its desktop entry:
//
//   lanternfly-fixture-app <scene> [--launched] [--home <folder>] [address...]
//
// One instance runs per scene: a second one started hands its addresses to
// the first over a socket in $XDG_RUNTIME_DIR and ends, as an app's launch
// reopens its running instance. An instance `--launched` talks with no test.
struct Opening {
    QString home;  // Finder's home folder
    // Opens the addresses handed in (none: a reopen, which shows a window when none is open).
    std::function<void(const QStringList&)> open;
};

QString pathOf(const QString& address) {
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

QString nameOf(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

QWidget* shown(QWidget* w, QRect frame) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setGeometry(frame);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

int openWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++n;
    return n;
}

QTreeWidget* outline(QWidget* parent, const QStringList& rows, QRect at) {
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    for (const QString& row : rows) new QTreeWidgetItem(tree, {row});
    tree->setGeometry(at);
    return tree;
}

void finderScene(Opening& o) {
    QApplication::setApplicationName("Finder");
    const auto folderWindow = [](const QString& folder) {
        auto* w = new QWidget;
        w->setWindowTitle(nameOf(folder));
        QStringList rows =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        outline(w, rows, {0, 0, 700, 450});
        shown(w, {100, 100, 700, 450});
    };
    o.open = [&o, folderWindow](const QStringList& addresses) {
        for (const QString& a : addresses) folderWindow(pathOf(a));
        if (addresses.isEmpty() && openWindows() == 0) folderWindow(o.home);
    };
}

void textEditScene(Opening& o) {
    QApplication::setApplicationName("TextEdit");
    o.open = [](const QStringList& addresses) {
        const auto document = [](const QString& title, const QString& text) {
            auto* w = new QWidget;
            w->setWindowTitle(title);
            auto* body = new QPlainTextEdit(text, w);
            body->setGeometry(0, 20, 700, 480);
            body->setFocus();
            shown(w, {200, 100, 700, 500});
        };
        for (const QString& a : addresses) {
            QFile file(pathOf(a));
            (void)file.open(QIODevice::ReadOnly);
            document(nameOf(pathOf(a)), QString::fromUtf8(file.readAll()));
        }
        if (addresses.isEmpty() && openWindows() == 0) document("Untitled", "");
    };
}

void previewScene(Opening& o) {
    QApplication::setApplicationName("Preview");
    o.open = [](const QStringList& addresses) {
        for (const QString& a : addresses) {
            const QPixmap picture(pathOf(a));
            if (picture.isNull()) continue;
            auto* w = new QWidget;
            w->setWindowTitle(nameOf(pathOf(a)));
            auto* image = new QLabel(w);
            image->setPixmap(picture);
            image->setAccessibleDescription(nameOf(pathOf(a)));
            image->setGeometry(QRect(QPoint(20, 20), picture.size()));
            shown(w, {240, 120, 400, 300});
        }
    };
}

void settingsScene(Opening& o) {
    QApplication::setApplicationName("System Settings");
    struct Pane {
        const char* anchor;
        const char* title;
        const char* row;
    };
    static const Pane panes[] = {
        {"com.apple.preference.security?Privacy_Accessibility", "Accessibility", "Privacy & Security"},
        {"com.apple.preference.security?Privacy_ScreenCapture", "Screen & System Audio Recording",
         "Privacy & Security"},
        {"com.apple.preference.security?Privacy_ListenEvent", "Input Monitoring", "Privacy & Security"},
        {"com.apple.preference.sound", "Sound", "Sound"},
    };
    static QPointer<QWidget> window;
    static QTreeWidget* sidebar = nullptr;
    o.open = [](const QStringList& addresses) {
        if (!window) {
            window = new QWidget;
            window->setWindowTitle("Sound");
            sidebar = outline(window, {"Wi-Fi", "Sound", "Privacy & Security"}, {0, 0, 200, 560});
            shown(window, {240, 100, 720, 560});
        }
        for (const QString& a : addresses) {
            const QString anchor = a.section(':', 1);
            for (const Pane& p : panes)
                if (anchor == p.anchor) {
                    window->setWindowTitle(p.title);
                    window->setAccessibleName(p.title);
                    const auto rows = sidebar->findItems(p.row, Qt::MatchExactly);
                    if (!rows.isEmpty()) sidebar->setCurrentItem(rows.front());
                }
        }
        window->raise();
        window->activateWindow();
    };
}

const std::map<std::string, std::function<void(Opening&)>> openingScenes = {
    {"finder", finderScene},
    {"textedit", textEditScene},
    {"preview", previewScene},
    {"settings", settingsScene},
};

// The socket of the scene's running instance.
std::string instanceSocket(const std::string& scene) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::string(runtime ? runtime : "/tmp") + "/lanternfly-fixture-" + scene;
}

// Hands `addresses` to the scene's running instance: whether one took them.
bool handedToRunning(const std::string& scene, const QStringList& addresses) {
    const std::string path = instanceSocket(scene);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    if (path.size() >= sizeof to.sun_path) return false;
    std::memcpy(to.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return false;
    }
    const std::string bytes = addresses.join('\n').toStdString() + "\n";
    (void)::write(fd, bytes.data(), bytes.size());
    ::shutdown(fd, SHUT_WR);
    // Ends once the running instance has shown them and hung up.
    char ignored[64];
    while (::read(fd, ignored, sizeof ignored) > 0) {}
    ::close(fd);
    return true;
}

// Listens for the addresses later instances hand over; the listening socket, or -1.
int listenForInstances(const std::string& scene) {
    const std::string path = instanceSocket(scene);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    if (path.size() >= sizeof at.sun_path) return -1;
    std::memcpy(at.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0) return -1;
    return fd;
}

// Opens what a later instance hands over, then hangs up to tell it so.
void openHandedOver(int listener, const Opening& opening) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    QStringList addresses;
    for (const QString& line : QString::fromStdString(bytes).split('\n'))
        if (!line.isEmpty()) addresses << line;
    opening.open(addresses);
    ::close(fd);
}

const std::map<std::string, std::function<void(Scene&)>> scenes = {
    {"desktop", desktopScene},
    {"scrollandfocus", scrollAndFocusScene},
    {"launcher", launcherScene},
    {"controls", controlsScene},
    {"textediting", textEditingScene},
    {"scrolling", scrollingScene},
    {"menus", menusScene},
    {"windows", windowsScene},
    {"heldinput", heldInputScene},
    {"drags", dragsScene},
    {"other", otherScene},
    {"drops", dropsScene},
    {"dropfinder", dropFinderScene},
    {"activation", activationScene},
    {"bench", benchScene},
    {"huge", hugeScene},
};

// Hands each key to its widget as it comes, in its order among the rest of
// the input. Qt's accessibility bridge holds a key until the registry has
// said whether a listener took it (at most a tenth of a second), so a key
// could reach its widget after the app has answered a sync; no listener
// takes the scenes' keys. Installed after the bridge's filter, so it runs
// first, and again at each sync, so it stays first.
class KeysAtOnce : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !event->spontaneous())
            return QObject::eventFilter(target, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(target, &copy);
        // Handed on up the widgets already: taken here.
        event->accept();
        return true;
    }
};

// Answers "synced" once the input the server had when asked has been
// handled. The window manager may hold a click on a window (openbox lets a
// press it grabbed go on to the app in its own time), so the answer first
// waits until the app has had as many presses and releases of buttons 1 to
// 3 as the test posted (a guard gives up on ones that went elsewhere).
// Then a message to one of the app's own windows comes back after what the
// app has had; Qt hands the widgets what it read from X in later turns of
// its event loop, so the answer waits until a turn finds nothing to do.
class InputSync : public QAbstractNativeEventFilter {
public:
    explicit InputSync(Scene& scene) : scene_(scene) {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            connection_ = x11->connection();
            const char name[] = "_LANTERNFLY_FIXTURE_SYNC";
            auto* reply =
                xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
            if (reply) atom_ = reply->atom;
            std::free(reply);
            const char input[] = "XInputExtension";
            auto* extension = xcb_query_extension_reply(
                connection_, xcb_query_extension(connection_, sizeof input - 1, input), nullptr);
            if (extension && extension->present) xinput_ = extension->major_opcode;
            std::free(extension);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        qApp->installEventFilter(&keys_);
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            buttons_ = std::max(buttons_, wanted_);
            send();
        });
    }

    // Once the app has had `buttons` presses and releases.
    void ask(std::uint64_t buttons) {
        qApp->installEventFilter(&keys_);
        if (!connection_ || !atom_) return say("error no x display");
        if (!window()) return say("error no window");
        wanted_ = buttons;
        if (buttons_ >= wanted_) return send();
        constexpr int guardMs = 2000;
        guard_.start(guardMs);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const auto kind = event->response_type & 0x7f;
        if (isButton(event)) {
            if (++buttons_ == wanted_ && guard_.isActive()) {
                guard_.stop();
                send();
            }
            return false;
        }
        if (kind != XCB_CLIENT_MESSAGE || !atom_) return false;
        if (reinterpret_cast<xcb_client_message_event_t*>(event)->type != atom_) return false;
        QMetaObject::invokeMethod(
            qApp,
            [] {
                // Bounded: a view that animates always has a turn to do.
                constexpr int mostTurns = 1000;
                for (int turn = 0; turn < mostTurns && QCoreApplication::eventDispatcher()->processEvents({}); ++turn) {
                }
                say("synced");
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    // A press or release of button 1, 2 or 3 as the app's widgets have it:
    // core X's, or XInput 2's from a master pointer. Qt hears XInput 2's
    // from the device below too, at once, while the window manager may hold
    // the master's and let it go on later.
    bool isButton(const xcb_generic_event_t* event) const {
        const auto kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
            const auto button = reinterpret_cast<const xcb_button_press_event_t*>(event)->detail;
            return button >= 1 && button <= 3;
        }
        if (kind != XCB_GE_GENERIC || !xinput_) return false;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->extension != xinput_ ||
            (ge->event_type != XCB_INPUT_BUTTON_PRESS && ge->event_type != XCB_INPUT_BUTTON_RELEASE))
            return false;
        const auto* xi = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        return xi->deviceid != xi->sourceid && xi->detail >= 1 && xi->detail <= 3;
    }
    // A window of the app's still there, for the message to itself.
    QWidget* window() const {
        for (const auto& p : scene_.windows)
            if (p.window) return p.window;
        return nullptr;
    }
    void send() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        QWidget* to = window();
        if (!to) return say("error no window");
        message.window = static_cast<xcb_window_t>(to->winId());
        message.type = atom_;
        xcb_send_event(connection_, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    Scene& scene_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    std::uint8_t xinput_ = 0;  // the extension's major opcode; 0: none
    std::uint64_t buttons_ = 0, wanted_ = 0;
    QTimer guard_;
    KeysAtOnce keys_;
};

std::string objectPath(QAccessibleInterface* iface) {
    return "/org/a11y/atspi/accessible/" + std::to_string(QAccessible::uniqueId(iface));
}

std::string escaped(const QString& text) {
    std::string out;
    for (char c : text.toStdString()) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

QString stateOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText();
    if (auto* f = dynamic_cast<FollowingSlider*>(w)) return QString::number(f->number());
    if (auto* b = qobject_cast<QComboBox*>(w)) return b->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* r = qobject_cast<QAbstractButton*>(w)) return r->isCheckable() ? (r->isChecked() ? "1" : "0") : r->text();
    if (auto* sl = qobject_cast<QSlider*>(w)) return QString::number(sl->value());
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {  // the rows selected, and the one the keys go from
        QStringList selected;
        for (const QTreeWidgetItem* item : t->selectedItems()) selected << item->text(0);
        return selected.join(',') + (t->currentItem() ? " current " + t->currentItem()->text(0) : "");
    }
    return w->isVisible() ? "shown" : "hidden";
}

// The commands that change the tree between two reads; false for another.
bool change(Scene& scene, const std::string& command, const std::string& rest) {
    const auto split = rest.find(' ');
    const std::string id = rest.substr(0, split);
    const std::string argument = split == std::string::npos ? "" : rest.substr(split + 1);
    QWidget* w = scene.find(id);
    if (command != "add" && command != "remove" && command != "disable" && command != "move" && command != "text")
        return false;
    if (!w) {
        say("error no " + id);
        return true;
    }
    if (command == "add") {
        auto* added = new QPushButton("Added", w);
        added->setGeometry(10, 10, 80, 24);
        scene.identify(added, QString::fromStdString(argument));
        added->show();
    } else if (command == "remove") {
        delete w;
    } else if (command == "disable") {
        w->setEnabled(false);
    } else if (command == "move") {
        w->move(w->pos() + QPoint(std::atoi(argument.c_str()), 0));
    } else {
        const QString text = QString::fromUtf8(QByteArray::fromHex(QByteArray::fromStdString(argument)));
        w->setAccessibleName({});
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    }
    say("changed");
    return true;
}

// What the app's clock would do in time, done now: every widget shown
// painted (a style starts its animations as it paints), then every
// animation running taken to its end.
void finishAnimations() {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (w->isVisible()) w->repaint();
    std::vector<QPointer<QAbstractAnimation>> running;
    for (QWidget* w : widgets)
        for (auto* a : w->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly))
            if (a->state() == QAbstractAnimation::Running) running.emplace_back(a);
    for (const auto& a : running)
        if (a && a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->totalDuration());
}

void answer(Scene& scene, InputSync& sync, const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (change(scene, command, rest)) return;
    if (command == "quit") {
        QApplication::quit();
    } else if (command == "sync") {
        sync.ask(std::strtoull(rest.c_str(), nullptr, 10));
    } else if (command == "finish") {
        finishAnimations();
        say("finished");
    } else if (command == "paths") {
        for (const auto& [id, widget] : scene.identified)
            if (auto* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr)
                say("path " + id + " " + objectPath(iface));
        for (const auto& p : scene.windows)
            if (auto* iface = p.window ? QAccessible::queryAccessibleInterface(p.window) : nullptr)
                say("path " + p.window->objectName().toStdString() + " " + objectPath(iface));
        if (!scene.toolTip.empty())
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    if (auto* iface = QAccessible::queryAccessibleInterface(w))
                        say("path " + scene.toolTip + " " + objectPath(iface));
        say("end");
    } else if (command == "items") {
        for (const auto& [view, text, id] : scene.items)
            for (const auto& [viewId, widget] : scene.identified)
                if (widget == view) say("item " + id + " " + viewId + " " + text.toStdString());
        say("end");
    } else if (command == "state") {
        if (QWidget* w = scene.find(rest))
            say("state " + rest + " " + escaped(stateOf(w)));
        else
            say("error no " + rest);
    } else if (command == "name") {
        const auto split = rest.find(' ');
        QWidget* w = scene.find(rest.substr(0, split));
        if (!w || split == std::string::npos) return say("error no " + rest);
        const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(rest.substr(split + 1)));
        w->setAccessibleName(QString::fromUtf8(bytes));
        say("named");
    } else if (command == "close") {
        if (QWidget* w = scene.find(rest)) {
            // Gone as a closed window is: its accessibles go with it.
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->close();
            say("closed");
        } else {
            say("error no " + rest);
        }
    } else {
        say("error unknown " + command);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    bool launched = false;
    QString home;
    QStringList addresses;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--launched")
            launched = true;
        else if (arg == "--home" && i + 1 < argc)
            home = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--outside" && i + 1 < argc)
            sceneOutside = QString::fromLocal8Bit(argv[++i]);
        else
            addresses << QString::fromLocal8Bit(argv[i]);
    }
    const auto opening = openingScenes.find(name);
    if (opening != openingScenes.end() && handedToRunning(name, addresses)) return 0;
    QApplication app(argc, argv);
    // Closing a window is a scene's event, not the app's end: it ends when asked.
    QApplication::setQuitOnLastWindowClosed(false);
    // Pop-ups and tips show at once, as they stand, not sliding or fading in
    // on the toolkit's own clock.
    for (auto effect :
         {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip})
        QApplication::setEffectEnabled(effect, false);
    auto found = scenes.find(name);
    if (found == scenes.end() && opening == openingScenes.end()) {
        std::fprintf(stderr, "no scene %s\n", name.c_str());
        return 2;
    }
    sceneHome = home;
    Scene scene;
    Opening opened{.home = home, .open = {}};
    std::optional<QSocketNotifier> instances;
    if (opening != openingScenes.end()) {
        opening->second(opened);
        const int listener = listenForInstances(name);
        if (listener >= 0) {
            instances.emplace(listener, QSocketNotifier::Read);
            QObject::connect(&*instances, &QSocketNotifier::activated,
                             [&opened, listener] { openHandedOver(listener, opened); });
        }
        // Started by the test with nothing to open, it runs with no window.
        if (launched || !addresses.isEmpty()) opened.open(addresses);
        if (launched) return app.exec();
    } else {
        found->second(scene);
    }
    for (auto& p : scene.windows) {
        p.window->setGeometry(p.frame);
        p.window->show();
    }
    // Ready once every window is on the screen where the scene puts it: the
    // window manager may place a window elsewhere at first, so it is put
    // back until it stands there.
    auto* settle = new QTimer(&app);
    QObject::connect(settle, &QTimer::timeout, [&scene, settle] {
        bool placed = true;
        for (auto& p : scene.windows) {
            if (!p.window) continue;
            const QRect now(p.window->mapToGlobal(QPoint(0, 0)), p.window->size());
            if (!p.window->windowHandle() || !p.window->windowHandle()->isExposed() || now != p.frame) {
                placed = false;
                if (p.window->windowHandle() && p.window->windowHandle()->isExposed() && now != p.frame)
                    p.window->setGeometry(p.frame);
            }
        }
        if (!placed) return;
        settle->stop();
        if (scene.front) {
            scene.front->raise();
            scene.front->activateWindow();
        }
        say("ready");
    });
    settle->start(20);
    InputSync sync(scene);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            answer(scene, sync, line);
        }
    });
    return app.exec();
}
