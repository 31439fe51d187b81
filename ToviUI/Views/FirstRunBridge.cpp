/*
 * Answers the first-run QML from the onboarding flow, the model and the shared settings helpers,
 * and passes the user's choices back to them. Any watched change sends the one `changed` signal,
 * after which the properties are read again. Choices travel as raw strings: the lists hand them
 * out, and the methods that receive them parse them before acting.
 */
#include "ToviUI/Views/FirstRunBridge.h"

#include "ToviUI/Settings/ModelSettingsForm.h"

#include "ToviUI/Onboarding/TalkStep.h"
#include "ToviUI/Settings/DesktopChoice.h"
#include "ToviUI/Settings/SafetyChoices.h"

namespace ToviUI {

namespace {
// A string view need not end in a zero byte, so the length is passed along.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

FirstRunBridge::FirstRunBridge(AppModel& model, ToviRouter& router, QObject* parent)
    : QObject(parent), model_(model), flow_(model, router), form_(model) {
    form_.setCondensed(true);
    auto announce = [this] { Q_EMIT changed(); };
    // A getter that starts to read another model value needs a watch here, or QML would keep
    // showing the old answer.
    watches_.push_back(router.onboardingStep.observe(announce));
    watches_.push_back(model_.permissions.observe(announce));
    watches_.push_back(model_.settings.observe(announce));
    watches_.push_back(model_.modelSettings.observe(announce));
    watches_.push_back(model_.modelServer.observe(announce));
    watches_.push_back(model_.accountEmail.observe(announce));
    watches_.push_back(model_.desktop.observe(announce));
    watches_.push_back(model_.offersDesktopChoice.observe(announce));
}

QString FirstRunBridge::desktopQuestion() const { return qs(DesktopChoice::question); }
// The desktop question uses the same helpers as the settings, so both places offer and store the
// same choices.
QString FirstRunBridge::desktopChoice() const { return SettingsBridge::desktopChoiceOf(model_); }
QVariantList FirstRunBridge::desktopChoices() const { return SettingsBridge::desktopChoiceRows(); }
void FirstRunBridge::chooseDesktop(const QString& value) { SettingsBridge::chooseDesktopOf(model_, value); }

QString FirstRunBridge::primaryTitle() const { return qs(flow_.primaryTitle()); }
// The qualified name is needed: inside the class the plain name means this method, which would
// call itself without end.
double FirstRunBridge::dotWidth(int index, int current) const { return ToviUI::dotWidth(index, current); }

QString FirstRunBridge::dotsLabel() const {
    return qs(dotsAccessibilityLabel(flow_.step(), OnboardingFlow::stepCount));
}

// The desktop is an input to each row as well, which is why a change of desktop is watched along
// with the permissions.
QVariantList FirstRunBridge::permissions() const {
    QVariantList rows;
    for (const auto& permission : model_.permissions.get())
        rows.push_back(SettingsBridge::permissionMap(permission, model_.desktop.get()));
    return rows;
}

// Both conditions must hold: another provider hides the status whatever the server reports, and a
// self-hosted one hides it while the status is not applicable.
bool FirstRunBridge::showsServerStatus() const {
    return model_.modelSettings.get().provider == UIProvider::selfHosted && !model_.modelServer.get().isNotApplicable();
}

QString FirstRunBridge::modelCaption() const {
    return qs(ModelProviders::inEffectCaption(model_.modelSettings.get(), !model_.accountEmail.get().empty()));
}

QVariantList FirstRunBridge::tips() const {
    QVariantList list;
    for (const auto& tip : TalkStep::tips(model_.settings.get(), model_.desktop.get()))
        list.push_back(QVariantMap{{"title", qs(tip.title)}, {"detail", qs(tip.detail)}});
    return list;
}

QString FirstRunBridge::autonomy() const { return qs(rawValue(model_.settings.get().autonomy)); }

// Searches the table for the level in effect; a level with no entry gives an empty caption.
QString FirstRunBridge::autonomyDetail() const {
    for (const auto& choice : SafetyChoices::autonomy)
        if (choice.level == model_.settings.get().autonomy) return qs(choice.caption);
    return {};
}

// Each `value` is the raw string that `chooseAutonomy()` parses back and that `autonomy()`
// reports, so QML can find the current choice by comparing them.
QVariantList FirstRunBridge::autonomyChoices() const {
    QVariantList list;
    for (const auto& choice : SafetyChoices::autonomy)
        list.push_back(QVariantMap{{"value", qs(rawValue(choice.level))}, {"title", qs(choice.title)}});
    return list;
}

QStringList FirstRunBridge::examples() const {
    QStringList list;
    for (const auto example : TalkStep::examples) list.push_back(qs(example));
    return list;
}

void FirstRunBridge::appeared() { flow_.appeared(); }

// The moves between steps send no signal of their own: the step lives in the router, and the watch
// on it announces the change.
void FirstRunBridge::back() { flow_.back(); }

void FirstRunBridge::primary() { flow_.primary(); }

void FirstRunBridge::skip() { flow_.skip(); }

// A string that names no known kind parses to nothing and is dropped without reaching the app.
void FirstRunBridge::requestPermission(const QString& kind) {
    if (const auto parsed = fromRaw<UIPermissionKind>(kind.toStdString()))
        model_.actions.get().requestPermission(*parsed);
}

void FirstRunBridge::openPermissionSettings(const QString& kind) {
    if (const auto parsed = fromRaw<UIPermissionKind>(kind.toStdString()))
        model_.actions.get().openPermissionSettings(*parsed);
}

// An unknown level is ignored, so the setting in effect stays as it was.
void FirstRunBridge::chooseAutonomy(const QString& level) {
    if (const auto parsed = fromRaw<UIAutonomy>(level.toStdString())) TalkStep::chooseAutonomy(model_, *parsed);
}

bool FirstRunBridge::canSend(const QString& text) const { return TalkStep::canSend(text.toStdString()); }

bool FirstRunBridge::tryIt(const QString& text) { return TalkStep::tryIt(model_, text.toStdString()); }

// The board shows on the welcome step, the first.
bool FirstRunBridge::escapePressed() { return form_.escapePractice(flow_.step() == 0); }

}  // namespace ToviUI
