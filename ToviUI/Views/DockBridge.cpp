/*
 * Connects the dock's QML to the model: the composer, the confirmation card and the model-server
 * row. The composer and the server row answer a change in a watched value with a single `changed`
 * signal, at which QML reads their properties again; the answers are worked out at each read. The
 * confirmation bridge sends no signal and only tells its card when a new confirmation shows. The
 * model and the router are held by reference and must outlive these objects.
 */
#include "ToviUI/Views/DockBridge.h"

#include <QLocale>
#include <QVariantMap>

namespace ToviUI {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ComposerBridge::ComposerBridge(AppModel& model, ToviRouter& router, QObject* parent)
    : QObject(parent), model_(model), composer_(model, router) {
    auto announce = [this] { Q_EMIT changed(); };
    watches_.push_back(model_.question.observe(announce));
    watches_.push_back(model_.isRunning.observe(announce));
    watches_.push_back(model_.confirm.observe(announce));
    // After the composer's own watches, so the prefill is in the text first.
    watches_.push_back(router.composerPrefill.observe(announce));
    watches_.push_back(router.focusComposerTick.observe(announce));
}

QString ComposerBridge::text() const { return qs(composer_.text()); }
QString ComposerBridge::placeholder() const { return qs(composer_.placeholder()); }
QString ComposerBridge::accessibleName() const { return qs(composer_.accessibilityLabel()); }
QString ComposerBridge::sendLabel() const { return qs(composer_.sendLabel()); }
QString ComposerBridge::sendHelp() const { return qs(composer_.sendHelp()); }

// The signal goes out only when one of the two states flips, since the field already shows what
// was typed. Going from "ab" to "abc" flips neither, so QML is not made to read everything again
// at each key.
void ComposerBridge::edit(const QString& text) {
    const bool had = composer_.hasText();
    const bool empty = composer_.showsPlaceholder();
    composer_.edit(text.toStdString());
    if (had != composer_.hasText() || empty != composer_.showsPlaceholder()) Q_EMIT changed();
}

void ComposerBridge::appeared() {
    composer_.appeared();
    Q_EMIT changed();
}

// The composer's own text is not a watched value, so a change made by submitting has to be
// announced here.
void ComposerBridge::submit() {
    composer_.submit();
    Q_EMIT changed();
}

void ComposerBridge::stop() { composer_.stop(); }

bool ComposerBridge::returnPressed(bool shift, bool composing) {
    switch (returnUse(shift, composing)) {
        case ReturnUse::composing:
            // The composition's own key: no request and no stray line break.
            return true;
        case ReturnUse::lineBreak:
            return false;
        case ReturnUse::submit:
            // The key counts as taken whatever `submit()` did, so a Return meant to send never
            // leaves a line break.
            submit();
            return true;
    }
    // Reached only by a value outside the cases above; the key is then left to the field.
    return false;
}

ConfirmBridge::ConfirmBridge(AppModel& model, std::shared_ptr<UIScheduler> scheduler, QObject* parent)
    : QObject(parent), model_(model), card_(model, std::move(scheduler)) {
    watch_ = model_.confirm.observe([this] { follow(); });
    // Picks up a confirmation that was already pending when the bridge was built.
    follow();
}

// A new confirmation is a new card: its guard starts when it shows.
void ConfirmBridge::follow() {
    const auto& confirm = model_.confirm.get();
    if (!confirm) {
        // Forgetting the id lets a later confirmation with the same id count as a new card.
        shownId_.reset();
        return;
    }
    // The same confirmation set again, even with other content, must not restart the guard of the
    // card on show.
    if (shownId_ == confirm->id) return;
    shownId_ = confirm->id;
    card_.shown(confirm->id);
}

// The watches cover the model values that `row()` reads, so a new input there needs a watch here
// too. The locale is read once, at construction, while the time is asked for at each read.
DockServerBridge::DockServerBridge(AppModel& model, ToviRouter& router, std::function<ToviPlatform::Date()> wallNow,
                                   QObject* parent)
    : QObject(parent),
      model_(model),
      router_(router),
      wallNow_(std::move(wallNow)),
      locale_(QLocale().name().toStdString()) {
    auto announce = [this] { Q_EMIT changed(); };
    watches_.push_back(model_.modelServer.observe(announce));
    watches_.push_back(model_.serverHours.observe(announce));
    watches_.push_back(model_.modelLabel.observe(announce));
    watches_.push_back(model_.modelSettings.observe(announce));
    watches_.push_back(model_.settings.observe(announce));
    watches_.push_back(model_.sharedServer.observe(announce));
    watches_.push_back(model_.accountEmail.observe(announce));
}

// Built afresh for each getter. No value means the row is not shown, and the getters then answer
// with an empty string or list. Being signed in is derived from the account address not being
// empty.
std::optional<ModelServerPresentation> DockServerBridge::row() const {
    return ModelServerStatusRow::presentation({.server = model_.modelServer.get(),
                                               .hours = model_.serverHours.get(),
                                               .modelLabel = model_.modelLabel.get(),
                                               .modelSettings = model_.modelSettings.get(),
                                               .settings = model_.settings.get(),
                                               .sharedServer = model_.sharedServer.get(),
                                               .compact = false,
                                               .signedIn = !model_.accountEmail.get().empty()},
                                              wallNow_(), calendar_, locale_);
}

QString DockServerBridge::title() const {
    const auto shown = row();
    return shown ? qs(shown->title) : QString();
}

QString DockServerBridge::detail() const {
    const auto shown = row();
    return shown && ModelServerStatusRow::showsDetail(*shown, false, model_.modelLabel.get()) ? qs(shown->detail)
                                                                                              : QString();
}

QString DockServerBridge::indicator() const {
    const auto shown = row();
    if (!shown) return {};
    switch (shown->indicator) {
        case ModelServerPresentation::Indicator::ok:
            return QStringLiteral("ok");
        case ModelServerPresentation::Indicator::problem:
            return QStringLiteral("problem");
        case ModelServerPresentation::Indicator::busy:
            return QStringLiteral("busy");
        // Warning shares the return below, which also serves as the answer for an unlisted value.
        case ModelServerPresentation::Indicator::warning:
            break;
    }
    return QStringLiteral("warning");
}

QVariantList DockServerBridge::controls() const {
    QVariantList list;
    const auto shown = row();
    if (!shown) return list;
    // The index is the position among all the row's controls, not among the shown ones, because
    // `perform()` looks it up in the full list. With the first of three hidden, the indexes sent
    // are 1 and 2.
    for (std::size_t i = 0; i < shown->controls.size(); ++i)
        if (ModelServerStatusRow::shows(shown->controls[i], false))
            list.push_back(QVariantMap{{"index", static_cast<int>(i)},
                                       {"title", qs(std::string(ModelServerStatusRow::title(shown->controls[i])))}});
    return list;
}

// The row is worked out again, so the index applies to the controls as they are now, which may
// differ from those drawn. Without a row, or with an index out of range, nothing happens.
void DockServerBridge::perform(int index) {
    const auto shown = row();
    if (!shown || index < 0 || index >= static_cast<int>(shown->controls.size())) return;
    ModelServerStatusRow::perform(shown->controls[static_cast<std::size_t>(index)], model_.actions.get(), router_);
}

}  // namespace ToviUI
