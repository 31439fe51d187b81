// The tests' own app on the X stage: a Qt Widgets program that shows one
// named scene (the contract suites' scenes, the benchmark's window of 300
// elements, a tree of 20,000 nodes) so the accessibility back-end faces a
// real toolkit's tree, served over AT-SPI by Qt itself.
//
//   lanternfly-fixture-app <scene>
//
// It talks with the test in lines: once every window is shown where the
// scene puts it, it writes "ready"; then it answers on standard output what
// it is asked on standard input:
//   paths              "path <identifier> <object path>" for every element
//                      the scene identifies (Qt serves no accessible ids,
//                      so the test learns which object is which), then "end"
//   state <identifier> "state <identifier> <text>": the element's own value
//                      (a field's text, a label's, a box's choice, a
//                      button's check as 1 or 0), newlines as \n
//   name <identifier> <hex>   the element's accessible name set to those bytes
//   close <identifier> closes that window, which goes
//   quit               ends the app
// An unknown command or identifier answers "error <what>".
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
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
    std::map<std::string, QPointer<QWidget>> identified;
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
}

void launcherScene(Scene& s) {
    QApplication::setApplicationName("Launcher");
    QWidget* panel = s.window("Launcher", {420, 560, 600, 60}, "launcher", Qt::Tool);
    s.place(panel, new QLineEdit, "query", {430, 578, 300, 24})->setFocus();
}

void controlsScene(Scene& s) {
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
    s.place(w, new QGroupBox, "card", {450, 360, 200, 60});
    auto* locked = s.place(w, new QComboBox, "locked", {120, 440, 160, 24});
    locked->addItems({"Light", "Dark"});
    locked->setAccessibleName("Shade");
    locked->setEnabled(false);
}

void textEditingScene(Scene& s) {
    QApplication::setApplicationName("Notes");
    QWidget* w = s.window("Notes", {100, 100, 600, 400});
    auto* body = s.place(w, new QPlainTextEdit("alpha beta\ngamma delta"), "body", {120, 140, 560, 200});
    body->moveCursor(QTextCursor::End);
    body->setFocus();
    s.place(w, new QLineEdit, "field", {120, 360, 300, 24});
}

void scrollingScene(Scene& s) {
    QApplication::setApplicationName("Reader");
    QWidget* w = s.window("Reader", {100, 100, 700, 500});
    QStringList lines;
    for (int i = 1; i <= 60; ++i) lines << QString("line %1").arg(i);
    auto* page = s.place(w, new QPlainTextEdit(lines.join("\n")), "page", {120, 140, 400, 300});
    page->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->setReadOnly(true);
    auto* rows = s.place(w, new QTreeWidget, "rows", {560, 140, 200, 200});
    rows->setHeaderHidden(true);
    for (int i = 1; i <= 20; ++i) new QTreeWidgetItem(rows, {QString("Row %1").arg(i)});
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
    QObject::connect(file->addAction("New"), &QAction::triggered, [setStatus] { setStatus("new"); });
    QObject::connect(file->addAction("Save As…"), &QAction::triggered, [setStatus] { setStatus("save as"); });
    QMenu* recent = file->addMenu("Open Recent");
    QObject::connect(recent->addAction("Notes"), &QAction::triggered, [setStatus] { setStatus("notes"); });
    QMenu* more = recent->addMenu("More");
    QObject::connect(more->addAction("Archive"), &QAction::triggered, [setStatus] { setStatus("archive"); });
    QAction* revert = file->addAction("Revert");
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
    s.window("Document", {200, 150, 600, 400}, "document");
    s.window("Palette", {900, 150, 200, 200}, "palette", Qt::Tool);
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

void dragsScene(Scene& s) {
    QApplication::setApplicationName("Drags");
    QWidget* w = s.window("Drags", {100, 100, 700, 500});
    w->setMinimumSize(300, 200);
    auto* level = s.place(w, new QSlider(Qt::Horizontal), "level", {120, 140, 200, 20});
    level->setRange(0, 100);
    level->setValue(50);
    auto* steps = s.place(w, new QSlider(Qt::Horizontal), "steps", {120, 170, 200, 20});
    steps->setRange(0, 10);
    steps->setSingleStep(2);
    auto* tall = s.place(w, new QSlider(Qt::Vertical), "tall", {680, 140, 20, 100});
    tall->setRange(0, 1);
    s.place(w, new QPlainTextEdit("alpha beta gamma\nsecond line"), "notes", {120, 210, 300, 80});
    s.place(w, new QLineEdit("Hello world"), "name", {120, 300, 300, 24});
    auto* tasks = s.place(w, new QListWidget, "tasks", {450, 140, 200, 96});
    tasks->addItems({"One", "Two", "Three", "Four"});
    tasks->setDragDropMode(QAbstractItemView::InternalMove);
    auto* fixed = s.place(w, new QListWidget, "fixed", {450, 260, 200, 48});
    fixed->addItems({"First", "Second"});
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

void dropsScene(Scene& s) {
    QApplication::setApplicationName("Mail");
    QWidget* w = s.window("New Message", {300, 90, 760, 600}, "message");
    auto* subject = s.place(w, new QLineEdit, "subject", {386, 234, 650, 26});
    subject->setAccessibleDescription("Subject:");
    auto* body = s.place(w, new QPlainTextEdit, "body", {300, 276, 760, 414});
    body->setAccessibleDescription("Message body");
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
    {"activation", activationScene},
    {"bench", benchScene},
    {"huge", hugeScene},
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
    if (auto* b = qobject_cast<QComboBox*>(w)) return b->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* r = qobject_cast<QAbstractButton*>(w)) return r->isCheckable() ? (r->isChecked() ? "1" : "0") : r->text();
    if (auto* sl = qobject_cast<QSlider*>(w)) return QString::number(sl->value());
    return w->isVisible() ? "shown" : "hidden";
}

void answer(Scene& scene, const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "quit") {
        QApplication::quit();
    } else if (command == "paths") {
        for (const auto& [id, widget] : scene.identified)
            if (auto* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr)
                say("path " + id + " " + objectPath(iface));
        for (const auto& p : scene.windows)
            if (auto* iface = p.window ? QAccessible::queryAccessibleInterface(p.window) : nullptr)
                say("path " + p.window->objectName().toStdString() + " " + objectPath(iface));
        for (const auto& [view, text, id] : scene.items) {
            // The view's accessible children, depth first, to the item of that text.
            std::vector<QAccessibleInterface*> open = {QAccessible::queryAccessibleInterface(view)};
            while (!open.empty()) {
                QAccessibleInterface* at = open.back();
                open.pop_back();
                if (!at) continue;
                if (at->object() != view && at->text(QAccessible::Name) == text) {
                    say("path " + id + " " + objectPath(at));
                    break;
                }
                for (int i = at->childCount() - 1; i >= 0; --i) open.push_back(at->child(i));
            }
        }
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
    QApplication app(argc, argv);
    // Closing a window is a scene's event, not the app's end: it ends when asked.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string name = argc > 1 ? argv[1] : "";
    auto found = scenes.find(name);
    if (found == scenes.end()) {
        std::fprintf(stderr, "no scene %s\n", name.c_str());
        return 2;
    }
    Scene scene;
    found->second(scene);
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
        say("ready");
    });
    settle->start(20);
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
            answer(scene, line);
        }
    });
    return app.exec();
}
