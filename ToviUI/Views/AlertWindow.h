#pragma once
// A modal alert in a window of its own: a message in bold, its informative
// text and OK. Return, Enter, Escape, OK and closing the window dismiss it;
// once dismissed it is hidden and tells `dismissedChanged` once.
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <string>

namespace ToviUI {

class AlertWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString info READ info CONSTANT)

public:
    AlertWindow(const std::string& message, const std::string& info, QObject* parent = nullptr);
    ~AlertWindow() override;

    [[nodiscard]] bool load();
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    void show();
    // Shows it and returns once it is dismissed (or the application quits);
    // events are handled meanwhile.
    void exec();
    [[nodiscard]] bool isDismissed() const { return dismissed_; }

    [[nodiscard]] QString message() const { return message_; }
    [[nodiscard]] QString info() const { return info_; }
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void dismissedChanged();

private:
    QString message_;
    QString info_;
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    bool dismissed_ = false;
};

}  // namespace ToviUI
