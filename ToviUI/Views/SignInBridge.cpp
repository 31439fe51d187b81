/*
 * Keeps a copy of the sign-in screen in step with the model: a change of the busy flag or the page
 * rebuilds the whole copy in follow(), which then raises the one signal shared by the properties.
 */
#include "ToviUI/Views/SignInBridge.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ToviUI {

SignInBridge::SignInBridge(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    watches_.push_back(model_.signInBusy.observe([this] { follow(); }));
    watches_.push_back(model_.signInPage.observe([this] { follow(); }));
    // Fills the copy from what the model already holds, without waiting for a change.
    follow();
}

void SignInBridge::follow() {
    auto screen = signInScreen(model_.signInBusy.get(), model_.signInPage.get());
    // A new link has not been copied yet.
    if (screen.link != screen_.link) copied_ = false;
    screen_ = std::move(screen);
    Q_EMIT changed();
}

QString SignInBridge::copyLabel() const {
    const auto label = copied_ ? SignInTexts::copied : SignInTexts::copyLink;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

void SignInBridge::cancel() {
    if (screen_.cancel) model_.cancelSignIn.get()();
}

void SignInBridge::copyLink() {
    // An empty link leaves the clipboard and the label alone.
    if (screen_.link.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(screen_.link));
    copied_ = true;
    Q_EMIT changed();
}

}  // namespace ToviUI
