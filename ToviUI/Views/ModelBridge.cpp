/*
 * Presents the model and the router to the main window's QML as plain strings, flags, lists and
 * page numbers, and takes its commands back. Values are computed on each read, and one changed
 * signal covers every observed part of the model. The bridge itself keeps shown_, which follows
 * the router's destination, and pendingBanner_, which exists only while an answer is awaited on
 * another page. Both are brought up to date before changed is sent. Commands first check that they
 * apply, then act on the model or the router.
 */
#include "ToviUI/Views/ModelBridge.h"

#include "ToviPlatform/Text/DesktopWords.h"

#include <QVariantMap>
#include <array>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Settings/SettingsFields.h"
#include "ToviUI/ViewLogic/BannerRules.h"
#include "ToviUI/ViewLogic/ConversationRules.h"
#include "ToviUI/ViewLogic/DockRules.h"
#include "ToviUI/ViewLogic/EmptyConversation.h"
#include "ToviUI/Views/CardLineMaps.h"
#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The place in this list is the pane's number for settingsPane and showSettingsPane, so safety is
// 3. settingsPanes and settingsPaneSymbols follow the order of SettingsPanes::headers(); the two
// orders must agree for a number to point at the right title.
constexpr std::array<SettingsPane, 7> panes = {SettingsPane::model,      SettingsPane::voice,   SettingsPane::shortcuts,
                                               SettingsPane::safety,     SettingsPane::privacy, SettingsPane::advanced,
                                               SettingsPane::permissions};

}  // namespace

ModelBridge::ModelBridge(AppModel& model, ToviRouter& router, QObject* parent)
    : QObject(parent), model_(model), router_(router) {
    // Done before the banner is first worked out, which depends on the page shown.
    shown_.follow(router_.destination.get());
    // The banner is settled before the signal, so that QML reacting to changed finds answerPending
    // ready for what it shows.
    auto announce = [this] {
        followPendingBanner();
        Q_EMIT changed();
    };
    watches_.push_back(model_.signInRequired.observe(announce));
    watches_.push_back(model_.signInBusy.observe(announce));
    watches_.push_back(model_.accountEmail.observe(announce));
    watches_.push_back(model_.accountMessage.observe(announce));
    watches_.push_back(model_.onboardingDone.observe(announce));
    watches_.push_back(model_.isRunning.observe(announce));
    watches_.push_back(model_.companionOpen.observe(announce));
    watches_.push_back(model_.phase.observe(announce));
    watches_.push_back(model_.statusLine.observe(announce));
    watches_.push_back(model_.modelServer.observe(announce));
    watches_.push_back(model_.confirm.observe(announce));
    watches_.push_back(model_.question.observe(announce));
    watches_.push_back(model_.partial.observe(announce));
    watches_.push_back(model_.settings.observe(announce));
    watches_.push_back(model_.message.observe(announce));
    watches_.push_back(model_.card.observe(announce));
    watches_.push_back(model_.notice.observe(announce));
    watches_.push_back(model_.tasks.observe(announce));
    watches_.push_back(model_.modelLabel.observe(announce));
    watches_.push_back(model_.appVersion.observe(announce));
    watches_.push_back(model_.permissions.observe(announce));
    watches_.push_back(model_.workflowDraft.observe(announce));
    watches_.push_back(router_.destination.observe([this] {
        // shown_ must follow first: showsPendingAnswer asks it whether the conversation is
        // showing, and with the old page the banner would be made or dropped wrongly.
        shown_.follow(router_.destination.get());
        followPendingBanner();
        Q_EMIT changed();
    }));
    // A confirmation or question may already be waiting when the bridge is made, and no observer
    // has reported it.
    followPendingBanner();
}

// Keeps pendingBanner_ in step with showsPendingAnswer. An existing one is kept as it is, since
// this runs on every observed change, such as a new status line, and the same banner must live
// through those.
void ModelBridge::followPendingBanner() {
    if (!showsPendingAnswer())
        pendingBanner_.reset();
    else if (!pendingBanner_)
        pendingBanner_ = std::make_unique<PendingAnswerPresence>(router_);
}

QString ModelBridge::accountEmail() const { return qs(model_.accountEmail.get()); }
QString ModelBridge::accountMessage() const { return qs(model_.accountMessage.get().value_or("")); }
bool ModelBridge::listening() const { return model_.settings.get().listenMode != UIListenMode::off; }
QString ModelBridge::status() const { return qs(displayStatus(model_)); }
QString ModelBridge::headerIndicator() const {
    // The ToviUI:: prefix is needed here and in other methods, as the method's own name hides the
    // free function of the same name.
    switch (ToviUI::headerIndicator(serverIdleStatus(model_))) {
        case HeaderIndicator::spinner:
            return QStringLiteral("spinner");
        case HeaderIndicator::problemDot:
            return QStringLiteral("problem");
        case HeaderIndicator::warningDot:
            return QStringLiteral("warning");
        case HeaderIndicator::presence:
            break;
    }
    return QStringLiteral("presence");
}
QString ModelBridge::modelLabel() const {
    return qs(ToviPlatform::DesktopWords::worded(model_.modelLabel.get(), model_.desktop.get()));
}
QString ModelBridge::worded(const QString& text) const {
    return qs(ToviPlatform::DesktopWords::worded(text.toStdString(), model_.desktop.get()));
}
QString ModelBridge::requestCount() const { return qs(requestCountText(model_.tasks.get().size())); }
// hasConfirm is asked before the value is read; with no confirmation open the text is empty.
QString ModelBridge::confirmQuestion() const { return hasConfirm() ? qs(model_.confirm.get()->question) : QString(); }
QString ModelBridge::confirmReason() const { return hasConfirm() ? qs(model_.confirm.get()->reason) : QString(); }
// Goes by what the dock offers to answer, not by whether a question is set, which question() reads
// directly.
bool ModelBridge::hasQuestion() const { return dockAnswer(model_) == DockAnswer::question; }
QString ModelBridge::question() const { return qs(model_.question.get().value_or("")); }
QString ModelBridge::confirmLabel() const {
    return hasConfirm() ? qs(confirmAccessibilityLabel(*model_.confirm.get())) : QString();
}
QString ModelBridge::partial() const { return qs(model_.partial.get()); }
bool ModelBridge::showsPartial() const { return ToviUI::showsPartial(model_); }
QString ModelBridge::partialLabel() const { return qs(partialAccessibilityLabel(model_.partial.get())); }

QString ModelBridge::modeNote() const {
    const auto note = ToviUI::modeNote(model_.settings.get().autonomy);
    // An autonomy level without a note gives an empty string.
    return note ? qs(note->text) : QString();
}

bool ModelBridge::showsMessage() const {
    return UIMessage::windowShows(model_.message.get(), shown_.onConversation(), model_.notice.get());
}
QString ModelBridge::messageText() const { return model_.message.get() ? qs(model_.message.get()->text) : QString(); }
// A failure is known by the banner's orange tint, so giving a message kind another tint in
// messageBannerLook also changes the answer here.
bool ModelBridge::messageIsFailure() const {
    return model_.message.get() && messageBannerLook(model_.message.get()->kind).tint == BannerTint::orange;
}
QString ModelBridge::messageSymbol() const {
    return model_.message.get() ? qtext(messageBannerLook(model_.message.get()->kind).symbol) : QString();
}
bool ModelBridge::showsCard() const {
    return UIMessage::windowShows(model_.card.get(), shown_.onConversation(), model_.notice.get());
}
QString ModelBridge::cardText() const { return model_.card.get() ? qs(model_.card.get()->text) : QString(); }
QVariantList ModelBridge::cardLines() const {
    return model_.card.get() ? cardLineMaps(model_.card.get()->text) : QVariantList();
}

// Only the main view (past sign-in and the first run) has the banner.
bool ModelBridge::showsPendingAnswer() const {
    // With a question waiting, the Memory page gives true and the conversation gives false.
    // MainView turns to the conversation when a confirmation or question opens, so the banner
    // comes up once the user moves to another page.
    return model_.onboardingDone.get() && !model_.signInRequired.get() && !shown_.onConversation() &&
           (model_.confirm.get() || model_.question.get());
}

QVariantList ModelBridge::tasks() const {
    QVariantList rows;
    for (const auto& task : model_.tasks.get()) {
        QStringList steps;
        for (const auto& step : task.steps) {
            // The step's result has three states: not yet known gives the ellipsis, success the
            // tick and failure the cross. A finished step titled "Open" with the detail "done"
            // reads "✓ Open — done".
            const char* mark = !step.ok ? "…" : (*step.ok ? "✓" : "✗");
            std::string line = std::string(mark) + " " + step.title;
            if (!step.detail.empty()) line += " — " + step.detail;
            steps.push_back(qs(line));
        }
        // QML reads these keys by name, so renaming one here means renaming it there.
        rows.push_back(QVariantMap{{"id", qs(task.id)},
                                   {"text", qs(task.text)},
                                   {"state", qs(rawValue(task.state))},
                                   {"reply", qs(task.reply)},
                                   {"progress", qs(task.progress)},
                                   {"steps", steps}});
    }
    return rows;
}

QString ModelBridge::invitation() const { return qs(ToviUI::invitation(model_.settings.get(), model_.desktop.get())); }

QStringList ModelBridge::examples() const {
    QStringList texts;
    for (const auto& example : exampleRequests()) texts.push_back(qs(example.text));
    return texts;
}

QString ModelBridge::appVersion() const { return qs(model_.appVersion.get()); }

QString ModelBridge::assistantName() { return qs(ToviPlatform::AssistantName::display); }

// Activity, Memory and Workflows are 1, 2 and 3; every other destination, settings included, gives
// 0. The numbers must match the order of the pages in showPage.
int ModelBridge::pageOf(const ToviDestination& destination) {
    const auto& value = destination.value;
    if (std::holds_alternative<ToviDestination::Activity>(value)) return 1;
    if (std::holds_alternative<ToviDestination::Memory>(value)) return 2;
    if (std::holds_alternative<ToviDestination::Workflows>(value)) return 3;
    return 0;
}

// Goes by shown_, as the message, card and answer banners do, so that the page number and the
// banners agree.
int ModelBridge::page() const { return pageOf(shown_.page()); }

int ModelBridge::settingsPane() const {
    const auto* settings = router_.destination.get().asSettings();
    // Outside settings this gives the pane last used, the same one openSettings would return to.
    const SettingsPane pane = settings ? settings->pane : router_.lastSettingsPane.get();
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i] == pane) return static_cast<int>(i);
    return 0;
}

QStringList ModelBridge::settingsPanes() const {
    QStringList titles;
    for (const auto& header : SettingsPanes::headers()) titles.push_back(qtext(header.title));
    return titles;
}

QStringList ModelBridge::settingsPaneSymbols() const {
    QStringList symbols;
    for (const auto& header : SettingsPanes::headers()) symbols.push_back(qtext(header.symbol));
    return symbols;
}

void ModelBridge::signIn(bool google) {
    // A second press while sign-in is under way does nothing, nor does a call when no sign-in is
    // required.
    if (!model_.signInRequired.get() || model_.signInBusy.get()) return;
    // The model holds the action as a value: get() fetches the function and the second pair of
    // parentheses calls it.
    model_.signIn.get()(google);
}

void ModelBridge::signOut() {
    if (model_.signInBusy.get()) return;
    model_.signOut.get()();
}

void ModelBridge::openSettings() {
    if (model_.signInRequired.get()) return;
    // Opens settings at the pane last used.
    router_.go(ToviDestination::settings(router_.lastSettingsPane.get()));
}

void ModelBridge::newConversation() {
    if (model_.signInRequired.get()) return;
    startNewConversation(model_, router_);
}

void ModelBridge::stop() {
    // An open companion is enough for a stop, even when nothing is running.
    if (!model_.isRunning.get() && !model_.companionOpen.get()) return;
    model_.actions.get().stop();
    // The keyboard goes back to the composer, as it does when Escape stops the work.
    router_.focusComposer();
}

void ModelBridge::toggleCompanion() { model_.actions.get().toggleCompanion(); }

void ModelBridge::toggleListening() {
    // Any mode but off is turned off, and off becomes continuous. From wakeWord, two presses
    // therefore end in continuous, not back in wakeWord.
    model_.actions.get().setListenMode(listening() ? UIListenMode::off : UIListenMode::continuous);
}

void ModelBridge::showPage(int page) {
    // The order is the reverse of pageOf: 2 is Memory in both.
    static const std::array<ToviDestination, 4> pages = {ToviDestination::home(), ToviDestination::activity(),
                                                         ToviDestination::memory(), ToviDestination::workflows()};
    // Numbers outside 0 to 3 are ignored and the page stays.
    if (page < 0 || page >= static_cast<int>(pages.size())) return;
    // A plain change of the page: the last settings pane stays.
    router_.destination.set(pages[static_cast<std::size_t>(page)]);
}

void ModelBridge::showSettingsPane(int pane) {
    if (pane < 0 || pane >= static_cast<int>(panes.size())) return;
    // Uses go, unlike showPage, which sets the destination directly to leave the last settings
    // pane alone.
    router_.go(ToviDestination::settings(panes[static_cast<std::size_t>(pane)]));
}

void ModelBridge::chooseExample(const QString& text) { ToviUI::chooseExample(router_, text.toStdString()); }

void ModelBridge::dismissMessage() { model_.dismissMessage(); }

void ModelBridge::dismissCard() {
    // The card is dismissed by its id, and the check keeps the id from being read when no card is
    // there.
    if (model_.card.get()) model_.dismissCard(model_.card.get()->id);
}

void ModelBridge::answerPending() {
    // A press that arrives after the answer was given, or once the conversation is showing, finds
    // no banner and does nothing.
    if (pendingBanner_) pendingBanner_->answer();
}

void ModelBridge::quit() { model_.actions.get().quit(); }

void ModelBridge::completeOnboarding() { model_.actions.get().completeOnboarding(); }

}  // namespace ToviUI
