/*
 * Turns the app model and the settings logic into strings, numbers, lists and maps that a Qt view
 * can show, and turns the view's calls back into edits and model actions. ModelFormBridge covers
 * the model provider form with its server status, server hours and practice board; SettingsBridge
 * covers the settings window around it and holds one ModelFormBridge as form_. Observers on the
 * model lead to one changed() signal, after which the view reads the getters again. Window
 * settings are edited in an autosave draft that exists from opened() to closed(); outside that
 * span the getters read the stored settings and the draft setters do nothing.
 */
#include "ToviUI/Views/SettingsBridge.h"

#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/Settings/DesktopChoice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/Settings/ModelServerStatusRow.h"
#include "ToviUI/Settings/SafetyChoices.h"
#include "ToviUI/Settings/ServerHoursEditor.h"
#include "ToviUI/Settings/SettingsFields.h"
#include "ToviUI/Views/KeyPresses.h"

namespace ToviUI {

namespace {

// Goes by the view's size, so the text needs no closing null character. The bytes must be UTF-8.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The position here is the index the view works with: providers() lists labels in this order,
// provider() returns a position and setProvider() takes one. Index 3, for example, is anthropic in
// each of them. A reorder changes the three together.
constexpr std::array<UIProvider, 7> providerOrder{
    UIProvider::selfHosted, UIProvider::chatGPTPlan, UIProvider::openAI, UIProvider::anthropic,
    UIProvider::gemini,     UIProvider::openRouter,  UIProvider::demo};
// setServerHost() looks up its index here, but serverHost() does not search this array: it returns
// 1 for runpod and 0 otherwise. A change of order has to be made there too.
constexpr std::array<UIServerHost, 2> hostOrder{UIServerHost::aws, UIServerHost::runpod};

// Strings and lists of strings become QString and QStringList, because QVariant has no conversions
// of its own for the std types. Together with fromQt() this carries a field to the view and back.
QVariant toQt(const SettingsFields::Value& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return qs(v);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                QStringList list;
                for (const auto& item : v) list.push_back(qs(item));
                return list;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // std::int64_t is long on some platforms and long long on others, which Qt treats
                // as separate meta types. The cast gives the view the same type everywhere.
                return QVariant::fromValue(static_cast<qlonglong>(v));
            } else {
                return QVariant::fromValue(v);
            }
        },
        value);
}

// The Qt value as the kind the field holds now.
std::optional<SettingsFields::Value> fromQt(const SettingsFields::Value& like, const QVariant& value) {
    // The value in like is used only for its type, never for its content. An empty result means
    // the Qt value does not fit, and setField() then leaves the draft alone.
    return std::visit(
        [&value](const auto& v) -> std::optional<SettingsFields::Value> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Asks for a true bool, since toBool() would also accept numbers and strings and
                // turn a wrongly typed value into a setting.
                if (value.typeId() != QMetaType::Bool) return std::nullopt;
                return value.toBool();
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int64_t>) {
                bool ok = false;
                // Whole numbers take the same way as fractions, so a text such as "12" is accepted
                // as 12. For an integer field the cast cuts the fraction towards zero: 12.7 is
                // stored as 12.
                const double number = value.toDouble(&ok);
                if (!ok) return std::nullopt;
                if constexpr (std::is_same_v<T, double>)
                    return number;
                else
                    return static_cast<std::int64_t>(number);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // There is no failure here: a variant that has no text form gives an empty string,
                // not an empty optional.
                return value.toString().toStdString();
            } else {
                std::vector<std::string> list;
                for (const auto& item : value.toStringList()) list.push_back(item.toStdString());
                return list;
            }
        },
        like);
}

std::string_view indicatorName(UIServerIndicator indicator) {
    // Without a default label, compilers can warn when an enumerator is added and not named here.
    // The return after the switch covers values outside the enumerators.
    switch (indicator) {
        case UIServerIndicator::ok:
            return "ok";
        case UIServerIndicator::warning:
            return "warning";
        case UIServerIndicator::problem:
            return "problem";
        case UIServerIndicator::busy:
            return "busy";
    }
    return "ok";
}

using Control = ModelServerPresentation::Control;
// These names leave as "id" in statusControls() and come back in statusControl(), so both
// directions must use this one table. A control without an entry would not be listed at all.
constexpr std::array<std::pair<Control, std::string_view>, 6> controlNames{{{Control::start, "start"},
                                                                            {Control::checkAgain, "checkAgain"},
                                                                            {Control::settings, "settings"},
                                                                            {Control::cancel, "cancel"},
                                                                            {Control::skipToday, "skipToday"},
                                                                            {Control::resume, "resume"}}};

// The compact row of the settings form; none when it shows nothing.
std::optional<ModelServerPresentation> compactRow(const AppModel& model) {
    // Built anew from the model at each call, so the status getters hold no copy that could go
    // stale. The last argument tells whether someone is signed in, taken from the account email
    // not being empty.
    return ModelServerPresentation::make(model.modelServer.get(), model.modelLabel.get(),
                                         model.modelSettings.get().baseURL, model.settings.get().serverHost,
                                         model.sharedServer.get(), !model.accountEmail.get().empty());
}

}  // namespace

// MARK: - The model provider form

ModelFormBridge::ModelFormBridge(AppModel& model, QObject* parent)
    : QObject(parent),
      model_(model),
      form_({
          .stored = [&model] { return model.modelSettings.get(); },
          .saveModel =
              [&model](const UIModelSettings& settings, const std::optional<std::string>& key) {
                  // The hooks hold the model by reference, so it must outlive this bridge. They
                  // fetch the actions at the moment of the call, so a set of actions put in later
                  // is the one used.
                  return model.actions.get().saveModel(settings, key);
              },
          .testModel = [&model] { model.actions.get().testModel(); },
          .loadModels = [&model] { model.actions.get().loadModels(); },
          .account = [&model] { return model.accountEmail.get(); },
      }),
      board_(model) {
    // One signal stands for every property of the form. The getters compute from the form, the
    // model and the hours, so a view has to read them again after it.
    auto announce = [this] { Q_EMIT changed(); };
    board_.onChange = announce;
    // The form hears of the new stored settings before changed() goes out; the other way round,
    // the view would read a draft that has not yet taken them in.
    watches_.push_back(model_.modelSettings.observe([this] {
        form_.storedChanged(model_.modelSettings.get());
        Q_EMIT changed();
    }));
    for (auto* field : {&model_.availableModels}) watches_.push_back(field->observe(announce));
    watches_.push_back(model_.modelTest.observe(announce));
    watches_.push_back(model_.modelServer.observe(announce));
    watches_.push_back(model_.sharedServer.observe(announce));
    watches_.push_back(model_.ownServerTunnel.observe(announce));
    watches_.push_back(model_.serverStartCommand.observe(announce));
    watches_.push_back(model_.settings.observe([this] {
        // storedChanged() needs both the hours known until now and the new ones, so shownHours_
        // may be overwritten only after that call. It is kept up to date even while there is no
        // editor.
        const auto stored = model_.settings.get().serverHours;
        if (hours_.editor) hours_.storedChanged(shownHours_, stored);
        shownHours_ = stored;
        Q_EMIT changed();
    }));
    watches_.push_back(model_.serverHours.observe(announce));
    watches_.push_back(model_.accountEmail.observe(announce));
    watches_.push_back(model_.modelLabel.observe(announce));
}

// The members are destroyed after this body has run. An empty callback keeps the board from
// emitting changed() on an object that is already partly gone.
ModelFormBridge::~ModelFormBridge() {
    board_.onChange = [] {};
}

QStringList ModelFormBridge::providers() const {
    QStringList labels;
    for (const auto p : providerOrder) labels.push_back(qs(ModelProviders::label(p)));
    return labels;
}

// A provider that is not in providerOrder shows as index 0, the self-hosted entry; the draft
// itself keeps its value.
int ModelFormBridge::provider() const {
    for (std::size_t i = 0; i < providerOrder.size(); ++i)
        if (providerOrder[i] == form_.draft().provider) return static_cast<int>(i);
    return 0;
}

QString ModelFormBridge::providerHelp() const { return qs(ModelProviders::help(form_.draft().provider)); }
bool ModelFormBridge::accountModel() const { return ModelProviders::isAccountModel(form_.draft()); }
QString ModelFormBridge::accountEmail() const { return qs(model_.accountEmail.get()); }
QString ModelFormBridge::baseURL() const { return qs(form_.draft().baseURL); }

QStringList ModelFormBridge::presets() const {
    QStringList titles;
    for (const auto& preset : ModelProviders::presets) titles.push_back(qs(preset.title));
    return titles;
}

// Depends on the tunnel as well as on the draft, which is one reason the constructor watches
// ownServerTunnel.
QString ModelFormBridge::destinations() const {
    return qs(ModelProviders::screenDestinations(form_.draft(), model_.ownServerTunnel.get()));
}
QString ModelFormBridge::modelName() const { return qs(form_.draft().model); }
QString ModelFormBridge::modelPrompt() const { return qs(ModelProviders::modelPrompt(form_.draft().provider)); }

// The list is never empty: when the form offers no models, one line of text stands in for them.
// That line is a label, not a model id.
QStringList ModelFormBridge::modelMenu() const {
    QStringList items;
    for (const auto& id : form_.modelMenu(model_.availableModels.get())) items.push_back(qs(id));
    if (items.isEmpty()) items.push_back(qs(ModelSettingsForm::noModelsItem));
    return items;
}

QString ModelFormBridge::refreshHelp() const { return qs(form_.refreshHelp()); }
QString ModelFormBridge::keyDetail() const { return qs(form_.keyDetail()); }
QString ModelFormBridge::keyPrompt() const { return qs(form_.keyPrompt()); }
QString ModelFormBridge::tier() const { return qs(form_.draft().tier); }
QString ModelFormBridge::testTitle() const { return qs(form_.testTitle()); }
// True just while the test state holds the Running alternative; before a test and after its result
// it is false.
bool ModelFormBridge::testing() const {
    return std::holds_alternative<UIModelTest::Running>(model_.modelTest.get().value);
}
QString ModelFormBridge::testText() const { return qs(form_.testResult(model_.modelTest.get()).text); }

// The look, the text of testText() and the hint of showsServerHint() come from the same
// testResult() of the same model state, so they agree as long as they are read after the same
// changed().
QString ModelFormBridge::testLook() const {
    switch (form_.testResult(model_.modelTest.get()).look) {
        case ModelSettingsForm::TestResult::Look::note:
            return "note";
        case ModelSettingsForm::TestResult::Look::running:
            return "running";
        case ModelSettingsForm::TestResult::Look::passed:
            return "passed";
        case ModelSettingsForm::TestResult::Look::failed:
            return "failed";
    }
    return "note";
}

bool ModelFormBridge::showsServerHint() const { return form_.testResult(model_.modelTest.get()).serverHint; }

// Three conditions meet here: the form is not condensed, the form wants a status for its own or
// for another server, and there is a row to draw. The last one lets the view show the row without
// checking for an empty title.
bool ModelFormBridge::showsStatus() const {
    if (condensed_) return false;
    const auto& server = model_.modelServer.get();
    return (form_.showsServerStatus(server) || form_.showsOtherServerStatus(server)) && compactRow(model_).has_value();
}

QString ModelFormBridge::statusTitle() const {
    const auto row = compactRow(model_);
    return row ? qs(row->title) : QString();
}

// Empty both when there is no row and when the row's detail is not to be shown, so the view needs
// only one check.
QString ModelFormBridge::statusDetail() const {
    const auto row = compactRow(model_);
    if (!row || !ModelServerStatusRow::showsDetail(*row, true, model_.modelLabel.get())) return {};
    return qs(row->detail);
}

QString ModelFormBridge::statusIndicator() const {
    const auto row = compactRow(model_);
    return row ? qs(indicatorName(row->indicator)) : QString();
}

// Each entry pairs the id for statusControl() with the button's title, for example "checkAgain"
// with the title of that control. Order follows the row's own controls, not the name table.
QVariantList ModelFormBridge::statusControls() const {
    QVariantList list;
    const auto row = compactRow(model_);
    if (!row) return list;
    for (const auto control : row->controls) {
        if (!ModelServerStatusRow::shows(control, true)) continue;
        for (const auto& [c, name] : controlNames)
            if (c == control)
                list.push_back(QVariantMap{{"id", qs(name)}, {"title", qs(ModelServerStatusRow::title(control))}});
    }
    return list;
}

// The section as a whole must be shown before the picker is asked about; showsHours() follows the
// same pattern with its own last condition.
bool ModelFormBridge::showsHostPicker() const {
    return !condensed_ && form_.showsServerSection(model_.settings.get(), model_.sharedServer.get()) &&
           form_.showsHostPicker(model_.sharedServer.get());
}

int ModelFormBridge::serverHost() const { return model_.settings.get().serverHost == UIServerHost::runpod ? 1 : 0; }

bool ModelFormBridge::showsHours() const {
    return !condensed_ && form_.showsServerSection(model_.settings.get(), model_.sharedServer.get()) &&
           form_.showsHours(model_.sharedServer.get());
}

namespace {
// Positions are the index of the repeat picker, read by hoursRepeats() and written by
// setHoursRepeats(). Index 1, weekdays, is also what hoursRepeats() gives while there is no
// editor.
constexpr std::array<UIServerRepeat, 3> repeatOrder{UIServerRepeat::once, UIServerRepeat::weekdays,
                                                    UIServerRepeat::everyDay};
}  // namespace

// Reads the clock at each call, so the text can differ between two reads even though no setting
// changed.
QString ModelFormBridge::hoursSummary() const {
    return qs(ServerHoursSection::summary(model_.settings.get(), model_.modelSettings.get(), model_.serverHours.get(),
                                          now(), calendar_, hoursLocale_));
}

QString ModelFormBridge::hoursToggleTitle() const { return qs(hours_.toggleTitle(hoursOn())); }
// Minutes since midnight, so 540 is 9:00. Without an editor the result is 0, which is also a real
// time; the value means something only while an editor exists.
int ModelFormBridge::hoursStart() const {
    return hours_.editor ? static_cast<int>(hours_.editor->draft.startMinutes) : 0;
}
int ModelFormBridge::hoursEnd() const { return hours_.editor ? static_cast<int>(hours_.editor->draft.endMinutes) : 0; }

int ModelFormBridge::hoursRepeats() const {
    if (!hours_.editor) return 1;
    for (std::size_t i = 0; i < repeatOrder.size(); ++i)
        if (repeatOrder[i] == hours_.editor->draft.repeats) return static_cast<int>(i);
    return 1;
}

// The note and the three confirmation texts come from the editor and are empty without one. The
// confirmation message also reads the clock, since it is given the present time.
QString ModelFormBridge::hoursNote() const { return hours_.editor ? qs(hours_.editor->note()) : QString(); }
QString ModelFormBridge::hoursConfirmTitle() const {
    return hours_.editor ? qs(hours_.editor->confirmTitle()) : QString();
}
QString ModelFormBridge::hoursConfirmButton() const {
    return hours_.editor ? qs(hours_.editor->confirmButton()) : QString();
}
QString ModelFormBridge::hoursConfirmMessage() const {
    return hours_.editor ? qs(hours_.editor->confirmMessage(now(), calendar_, hoursLocale_)) : QString();
}

// Turns the hour into minutes first, so hour 9 becomes 540 and takes the same way as
// timeText(540). Only the final format differs, with both using the bridge's calendar and locale.
QString ModelFormBridge::hourText(int hour) const {
    return qs(
        ServerHoursFormat::hour(ServerHoursFormat::pickerDate(hour * 60, now(), calendar_), calendar_, hoursLocale_));
}

QString ModelFormBridge::timeText(int minutes) const {
    return qs(
        ServerHoursFormat::time(ServerHoursFormat::pickerDate(minutes, now(), calendar_), calendar_, hoursLocale_));
}

// Works without an editor too, because the open state belongs to the section and not to the draft.
void ModelFormBridge::toggleHours() {
    hours_.expanded = !hours_.expanded;
    Q_EMIT changed();
}

// Wraps any number of minutes into 0 to 1439, so a stepper can run past midnight. The % operator
// keeps the sign in C++, hence the added day: -15 stays -15, becomes 1425 and is stored as 23:45,
// while 1440 becomes 0.
void ModelFormBridge::setHoursStart(int minutes) {
    if (!hours_.editor) return;
    hours_.editor->draft.startMinutes = ((minutes % 1440) + 1440) % 1440;
    Q_EMIT changed();
}

// Wraps like the start and is not compared with it. A span over midnight, such as 1320 to 360 for
// 22:00 to 6:00, is therefore stored in the draft as given.
void ModelFormBridge::setHoursEnd(int minutes) {
    if (!hours_.editor) return;
    hours_.editor->draft.endMinutes = ((minutes % 1440) + 1440) % 1440;
    Q_EMIT changed();
}

// An index outside the picker, or a call without an editor, changes nothing and sends no signal.
void ModelFormBridge::setHoursRepeats(int index) {
    if (!hours_.editor || index < 0 || index >= static_cast<int>(repeatOrder.size())) return;
    hours_.editor->draft.repeats = repeatOrder[static_cast<std::size_t>(index)];
    Q_EMIT changed();
}

// This and the next five methods hand the step to the editor and then announce, even when there is
// no editor. The view reads the outcome back from the hours getters; the editor's state is not
// copied into the bridge.
void ModelFormBridge::requestHoursOn() {
    if (hours_.editor) hours_.editor->requestTurnOn();
    Q_EMIT changed();
}

void ModelFormBridge::requestHoursUpdate() {
    if (hours_.editor) hours_.editor->requestUpdate();
    Q_EMIT changed();
}

void ModelFormBridge::confirmHours() {
    if (hours_.editor) hours_.editor->confirm();
    Q_EMIT changed();
}

void ModelFormBridge::dismissHours() {
    if (hours_.editor) hours_.editor->dismiss();
    Q_EMIT changed();
}

void ModelFormBridge::revertHours() {
    if (hours_.editor) hours_.editor->revert();
    Q_EMIT changed();
}

void ModelFormBridge::turnOffHours() {
    if (hours_.editor) hours_.editor->turnOff();
    Q_EMIT changed();
}

// The returned words are what the view compares against, so they are part of the interface and
// must change together with it.
QString ModelFormBridge::practicePhase() const {
    switch (board_.phase()) {
        case PracticeDraft::Phase::guide:
            return "guide";
        case PracticeDraft::Phase::review:
            return "review";
        case PracticeDraft::Phase::declined:
            return "declined";
        case PracticeDraft::Phase::inserted:
            return "inserted";
    }
    return "guide";
}

QString ModelFormBridge::practiceDraft() const { return qs(board_.draftText()); }
QString ModelFormBridge::practiceLine() const { return qs(board_.phaseText()); }
QString ModelFormBridge::practiceSymbol() const { return qs(board_.phaseSymbol()); }
QString ModelFormBridge::practiceIntro() { return qs(PracticeBoard::intro()); }
QString ModelFormBridge::practiceQuestion() { return qs(PracticeBoard::reviewQuestion()); }
QString ModelFormBridge::practiceFailure() { return qs(PracticeBoard::failureText); }

// Condensing hides the status row, the host picker and the hours. It is only a matter of display:
// the draft and the hours editor are left as they are.
void ModelFormBridge::setCondensed(bool condensed) {
    condensed_ = condensed;
    Q_EMIT changed();
}

// Notes the stored hours before the section appears, so the next settings change is compared with
// what the section started from. The hooks capture this bridge, which owns hours_, and read the
// model at call time.
void ModelFormBridge::appear() {
    form_.appear();
    shownHours_ = model_.settings.get().serverHours;
    hours_.appear({.settings = [this] { return model_.settings.get(); },
                   .apply = [this](const UIServerHours& hours) { model_.actions.get().applyServerHours(hours); }});
    Q_EMIT changed();
}

// Changes a copy and hands the whole draft to setDraft(), so the form gets to see the old and the
// new state in one step. An index outside the list is ignored without a signal.
void ModelFormBridge::setProvider(int index) {
    if (index < 0 || index >= static_cast<int>(providerOrder.size())) return;
    auto draft = form_.draft();
    draft.provider = providerOrder[static_cast<std::size_t>(index)];
    form_.setDraft(draft);
    Q_EMIT changed();
}

void ModelFormBridge::setBaseURL(const QString& address) {
    form_.setBaseURL(address.toStdString());
    Q_EMIT changed();
}

// The index is a position in presets(). What reaches the form is the preset's value, not the title
// the view shows.
void ModelFormBridge::usePreset(int index) {
    if (index < 0 || index >= static_cast<int>(ModelProviders::presets.size())) return;
    form_.usePreset(ModelProviders::presets[static_cast<std::size_t>(index)].value);
    Q_EMIT changed();
}

void ModelFormBridge::setModelName(const QString& name) {
    auto draft = form_.draft();
    draft.model = name.toStdString();
    form_.setDraft(draft);
    Q_EMIT changed();
}

void ModelFormBridge::setTier(const QString& tier) {
    auto draft = form_.draft();
    draft.tier = tier.toStdString();
    form_.setDraft(draft);
    Q_EMIT changed();
}

void ModelFormBridge::setKey(const QString& key) {
    form_.setKey(key.toStdString());
    Q_EMIT changed();
}

// Goes straight to the model's actions and not through the draft, so it takes effect without
// save().
void ModelFormBridge::removeKey() {
    (void)model_.actions.get().forgetModelKey();
    Q_EMIT changed();
}

void ModelFormBridge::useAccountModel() {
    form_.useAccountModel();
    Q_EMIT changed();
}

void ModelFormBridge::useOtherProviders() {
    form_.useOtherProviders();
    Q_EMIT changed();
}

// keyWanted() is asked only after the save, as it concerns the state the save leaves behind.
// changed() goes first so that the view can bring the key field up to date before it is asked to
// focus it.
bool ModelFormBridge::save() {
    const bool saved = form_.save();
    Q_EMIT changed();
    if (form_.keyWanted()) Q_EMIT keyFieldWanted();
    return saved;
}

// Also reached from SettingsBridge when the router asks for the key field, so both ways end in the
// same two signals in the same order.
void ModelFormBridge::askForKey() {
    form_.askForKey();
    Q_EMIT changed();
    Q_EMIT keyFieldWanted();
}

void ModelFormBridge::test() {
    form_.test();
    Q_EMIT changed();
}

void ModelFormBridge::refreshModels() {
    form_.refreshModels();
    Q_EMIT changed();
}

// An unknown id matches nothing and is dropped. No changed() is sent here; the view hears of the
// effect when the watched model values change.
void ModelFormBridge::statusControl(const QString& control) {
    // The compact row has no settings link: it is in the settings.
    for (const auto& [c, name] : controlNames)
        if (control == qs(name) && c != Control::settings)
            ModelServerStatusRow::perform(c, model_.actions.get(), ToviRouter::shared());
}

// Does not touch the shown index. serverHost() reads the stored settings, so the picker moves once
// the model has taken the new host.
void ModelFormBridge::setServerHost(int index) {
    if (index < 0 || index >= static_cast<int>(hostOrder.size())) return;
    model_.actions.get().setServerHost(hostOrder[static_cast<std::size_t>(index)]);
}

void ModelFormBridge::copyServerCommand() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(serverCommand());
}

void ModelFormBridge::setPracticeExpanded(bool expanded) {
    board_.expanded = expanded;
    Q_EMIT changed();
}

// Starts the practice without an answer; answerPractice() calls the same board method with yes or
// no. The empty optional is what tells the two steps apart.
void ModelFormBridge::rehearse() {
    board_.rehearse(std::nullopt);
    Q_EMIT changed();
}

void ModelFormBridge::answerPractice(bool yes) {
    board_.rehearse(yes);
    Q_EMIT changed();
}

void ModelFormBridge::startOverPractice() {
    board_.startOver();
    Q_EMIT changed();
}

// The result tells the caller whether the board used the Escape key. On false nothing changed and
// no signal is sent, so the key can go on to something else.
bool ModelFormBridge::escapePractice(bool boardShown) {
    if (!board_.escape(boardShown)) return false;
    Q_EMIT changed();
    return true;
}

// MARK: - The settings window

namespace {

// These four arrays, recorders_ and sessions_ run in parallel: index 0 is talk, 1 is stop, 2 is
// summon. A change of order or length must be made in all of them.
constexpr std::array<const char*, 3> recorderLabels{"Talk", "Stop", "Summon"};
// Names of fields in SettingsFields. makeRecorders() reads each with std::get as a string, which
// throws for another type, so only text fields may stand here.
constexpr std::array<const char*, 3> recorderFields{"talkShortcut", "stopShortcut", "summonShortcut"};
constexpr std::array<const char*, 3> recorderKeys{"talk", "stop", "summon"};
constexpr std::array<const char*, 3> recorderDetails{
    "Hold to speak and release to send.", "Stop the current task immediately.", "Open the request box from any app."};
// The settings window's number for the recorders' sessions.
constexpr int settingsWindowNumber = 1;

}  // namespace

SettingsBridge::SettingsBridge(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler,
                               QObject* parent)
    : QObject(parent), model_(model), router_(router), scheduler_(std::move(scheduler)), form_(model) {
    auto announce = [this] { Q_EMIT changed(); };
    // The autosave must take in the stored settings first, because makeRecorders() reads its draft
    // and would otherwise compare the recorders with older shortcuts.
    watches_.push_back(model_.settings.observe([this] {
        if (autosave_) autosave_->incoming(model_.settings.get());
        makeRecorders();
        Q_EMIT changed();
    }));
    watches_.push_back(model_.permissions.observe(announce));
    watches_.push_back(model_.shortcutProblems.observe(announce));
    watches_.push_back(model_.desktop.observe(announce));
    watches_.push_back(model_.offersDesktopChoice.observe(announce));
    watches_.push_back(model_.startsAtLogin.observe(announce));
    watches_.push_back(router_.destination.observe(announce));
    watches_.push_back(router_.focusKeyFieldTick.observe([this] { form_.askForKey(); }));
    // The sessions must exist before makeRecorders() runs, since each recorder is built on the
    // session at its own index. The sessions then stay for the life of the bridge, while recorders
    // are replaced when their shortcut changes.
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        sessions_[i] = std::make_unique<RecorderSession>(*scheduler_, [this](bool recording) {
            router_.recordingShortcut.set(recording);
            // The recorder takes in the end after this call; it is drawn after.
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
        });
    makeRecorders();
}

// Order matters: closed() ends the recorders and saves pending edits while everything still
// exists, then the recorders go before the sessions they were built on.
SettingsBridge::~SettingsBridge() {
    closed();
    recorders_ = {};
    sessions_ = {};
}

// Brings the recorders in line with the shown settings and can be called again at any time after
// the sessions are made. Only recorders that are missing or out of date are built.
void SettingsBridge::makeRecorders() {
    for (std::size_t i = 0; i < recorders_.size(); ++i) {
        const auto current =
            SettingsFields::read(autosave_ ? autosave_->draft() : model_.settings.get(), recorderFields[i]);
        const std::string text = current ? std::get<std::string>(*current) : std::string();
        // A recorder in the middle of recording is kept even if its text differs, so a settings
        // change from elsewhere does not cut the user off. One that already shows the right text
        // is kept as well.
        if (recorders_[i] && (recorders_[i]->recording() || recorders_[i]->shortcut() == text)) continue;
        recorders_[i] = std::make_unique<ShortcutRecorder>(
            *sessions_[i], text, recorderLabels[i],
            [this, i](const std::string& changed) { storeShortcut(static_cast<int>(i), changed); });
        // The same number goes into the events made by handleKey() and clicked(), which lets a
        // session tell that an event belongs to its window.
        sessions_[i]->anchorWindow = settingsWindowNumber;
    }
}

// The way back from a recorder into the settings. Without an autosave there is no draft to write
// to, and when write() gives nothing the draft stays as it was.
void SettingsBridge::storeShortcut(int index, const std::string& text) {
    if (!autosave_) return;
    if (const auto next =
            SettingsFields::write(autosave_->draft(), recorderFields[static_cast<std::size_t>(index)], text))
        autosave_->setDraft(*next);
}

// While the router shows something other than settings, the last settings pane is used, so the
// window keeps its place. A pane without a header gives index 0.
int SettingsBridge::pane() const {
    const auto* settings = router_.destination.get().asSettings();
    const SettingsPane shown = settings ? settings->pane : router_.lastSettingsPane.get();
    const auto& headers = SettingsPanes::headers();
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].pane == shown) return static_cast<int>(i);
    return 0;
}

QStringList SettingsBridge::paneTitles() const {
    QStringList titles;
    for (const auto& header : SettingsPanes::headers()) titles.push_back(qs(header.title));
    return titles;
}

QStringList SettingsBridge::paneSymbols() const {
    QStringList symbols;
    for (const auto& header : SettingsPanes::headers()) symbols.push_back(qs(header.symbol));
    return symbols;
}

// pane() falls back to 0, so its result is a valid position as long as the list of headers is not
// empty.
QString SettingsBridge::title() const { return qs(SettingsPanes::headers()[static_cast<std::size_t>(pane())].title); }
QString SettingsBridge::subtitle() const {
    return worded(qs(SettingsPanes::headers()[static_cast<std::size_t>(pane())].subtitle));
}

QString SettingsBridge::worded(const QString& text) const {
    return qs(ToviPlatform::DesktopWords::worded(text.toStdString(), model_.desktop.get()));
}

// The keys are the names that setField() accepts, and the values have the types that fromQt() can
// take back. A name that cannot be read is left out of the map.
QVariantMap SettingsBridge::draft() const {
    const UISettings& shown = autosave_ ? autosave_->draft() : model_.settings.get();
    QVariantMap map;
    for (const auto name : SettingsFields::names())
        if (const auto value = SettingsFields::read(shown, name)) map.insert(qs(name), toQt(*value));
    return map;
}

namespace {
// Gives a reference into the draft or the model, not a copy. Use it at once: it must not be kept
// past closed(), which destroys the draft.
const UISettings& shownSettings(const SettingsAutosave* autosave, const AppModel& model) {
    return autosave ? autosave->draft() : model.settings.get();
}
}  // namespace

// This getter and the three after it pass the bridge's own model to functions that take a model or
// nothing, so the same desktop choice can be offered without a settings window.
QString SettingsBridge::desktopQuestion() const { return qs(DesktopChoice::question); }
QString SettingsBridge::desktopChoice() const { return desktopChoiceOf(model_); }
QVariantList SettingsBridge::desktopChoices() const { return desktopChoiceRows(); }
void SettingsBridge::chooseDesktop(const QString& value) { chooseDesktopOf(model_, value); }

QString SettingsBridge::desktopChoiceOf(const AppModel& model) {
    return qs(ToviPlatform::rawValue(model.desktop.get()));
}

QVariantList SettingsBridge::desktopChoiceRows() {
    QVariantList rows;
    for (const auto kind : {ToviPlatform::DesktopKind::practice, ToviPlatform::DesktopKind::thisComputer})
        rows.push_back(
            QVariantMap{{"value", qs(ToviPlatform::rawValue(kind))}, {"title", qs(DesktopChoice::answer(kind))}});
    return rows;
}

// Accepts the "value" texts from desktopChoiceRows(). Unknown text is dropped, and choosing the
// kind already in use does not start the action again.
void SettingsBridge::chooseDesktopOf(AppModel& model, const QString& value) {
    const auto kind = ToviPlatform::desktopKindFromRaw(value.toStdString());
    if (kind && *kind != model.desktop.get()) model.actions.get().chooseDesktop(*kind);
}

// Acts only on a real change. A switch that reports its value back after being set from the model
// therefore does not trigger another login-start request.
void SettingsBridge::setStartsAtLogin(bool on) {
    if (offersLoginStart() && on != startsAtLogin()) model_.actions.get().startAtLogin(on);
}

// This and the next three texts read the draft while the window is open, so they follow a slider
// or picker before the value is saved.
QString SettingsBridge::listenDetail() const {
    return qs(SettingsPanes::listenDetail(shownSettings(autosave_.get(), model_).listenMode));
}
QString SettingsBridge::pauseDisplay() const {
    return qs(SettingsPanes::pauseDisplay(shownSettings(autosave_.get(), model_).endSilenceMS));
}
QString SettingsBridge::pixelsDisplay() const {
    return qs(SettingsPanes::pixelsDisplay(shownSettings(autosave_.get(), model_).screenshotEdge));
}
QString SettingsBridge::countDisplay() const {
    return qs(SettingsPanes::countDisplay(shownSettings(autosave_.get(), model_).maxElements));
}

// "value" is the raw text of the level, the form in which a choice is named outside C++, while
// title and caption are for display only.
QVariantList SettingsBridge::autonomyChoices() const {
    QVariantList list;
    for (const auto& choice : SafetyChoices::autonomy)
        list.push_back(QVariantMap{
            {"value", qs(rawValue(choice.level))}, {"title", qs(choice.title)}, {"caption", qs(choice.caption)}});
    return list;
}

QVariantList SettingsBridge::inputChoices() const {
    QVariantList list;
    for (const auto& choice : SettingsPanes::inputStyles)
        list.push_back(QVariantMap{
            {"value", qs(rawValue(choice.style))}, {"title", qs(choice.title)}, {"caption", qs(choice.caption)}});
    return list;
}

// The current setting is passed in because the offered list may depend on it. Values use
// qlonglong, the type toQt() gives whole-number fields, so the view can match an option against
// the draft.
QVariantList SettingsBridge::minuteOptions() const {
    QVariantList list;
    for (const auto minutes : SafetyChoices::minuteOptions(shownSettings(autosave_.get(), model_).taskMinutes))
        list.push_back(QVariantMap{{"value", QVariant::fromValue(static_cast<qlonglong>(minutes))},
                                   {"label", qs(SafetyChoices::minuteLabel(minutes))}});
    return list;
}

QVariantList SettingsBridge::roundOptions() const {
    QVariantList list;
    for (const auto rounds : SafetyChoices::roundOptions(shownSettings(autosave_.get(), model_).taskRounds))
        list.push_back(QVariantMap{{"value", QVariant::fromValue(static_cast<qlonglong>(rounds))},
                                   {"label", qs(SafetyChoices::roundLabel(rounds))}});
    return list;
}

QString SettingsBridge::takeoverDetail() const {
    return qs(SafetyChoices::takeoverDetail(shownSettings(autosave_.get(), model_).takeover));
}
QString SettingsBridge::hiddenAppsTitle() const {
    return qs(SafetyChoices::hiddenAppsTitle(shownSettings(autosave_.get(), model_).hiddenApps));
}
QString SettingsBridge::hiddenAppsDetail() const { return qs(SafetyChoices::hiddenAppsDetail); }

// Names are looked up in installed_, which is filled by appsToHide(). Before that, or for an app
// that is gone, name stays empty and SafetyChoices has to make do with the id; the detail is told
// whether the app was found.
QVariantList SettingsBridge::hiddenApps() const {
    QVariantList list;
    for (const auto& id : shownSettings(autosave_.get(), model_).hiddenApps) {
        std::optional<std::string> name;
        for (const auto& app : installed_)
            if (app.bundleID == id) name = app.name;
        list.push_back(QVariantMap{{"id", qs(id)},
                                   {"name", qs(SafetyChoices::hiddenAppName(id, name))},
                                   {"detail", qs(SafetyChoices::hiddenAppDetail(id, name.has_value()))}});
    }
    return list;
}

// Only the purpose text is fitted to the desktop kind. The desktop is passed in, so the function
// needs no bridge state.
QVariantMap SettingsBridge::permissionMap(const UIPermission& permission, ToviPlatform::DesktopKind desktop) {
    const auto row = SettingsPanes::permissionRow(permission);
    return QVariantMap{{"kind", qs(rawValue(row.kind))},
                       {"title", qs(row.title)},
                       {"purpose", qs(ToviPlatform::DesktopWords::worded(row.purpose, desktop))},
                       {"path", qs(row.path)},
                       {"badge", qs(row.badge)},
                       {"badgeIsFailure", row.badgeIsFailure},
                       {"allowed", row.allowed},
                       {"offersAllow", row.offersAllow},
                       {"offersOpen", row.offersOpen}};
}

QVariantList SettingsBridge::requiredPermissions() const {
    QVariantList list;
    for (const auto& permission : SettingsPanes::permissionSections(model_.permissions.get()).required)
        list.push_back(permissionMap(permission, model_.desktop.get()));
    return list;
}

// There is at most one such permission. It is given as a list of none or one so the view can draw
// it with the same rows as requiredPermissions().
QVariantList SettingsBridge::voicePermissions() const {
    QVariantList list;
    if (const auto voice = SettingsPanes::permissionSections(model_.permissions.get()).voice)
        list.push_back(permissionMap(*voice, model_.desktop.get()));
    return list;
}

// Relies on every recorder being present, which makeRecorders() ensures before any signal can lead
// the view here.
QVariantList SettingsBridge::shortcuts() const {
    QVariantList list;
    namespace DesktopWords = ToviPlatform::DesktopWords;
    const auto desktop = model_.desktop.get();
    const auto& problems = model_.shortcutProblems.get();
    for (std::size_t i = 0; i < recorders_.size(); ++i) {
        const auto& recorder = *recorders_[i];
        std::optional<std::string> problem;
        // Problems are keyed by the short names in recorderKeys, not by the field names. With no
        // entry, the recorder is asked for its note without a problem.
        if (const auto found = problems.find(recorderKeys[i]); found != problems.end()) problem = found->second;
        const auto note = recorder.note(problem);
        list.push_back(QVariantMap{{"title", qs(recorderLabels[i])},
                                   {"detail", qs(recorderDetails[i])},
                                   {"button", qs(DesktopWords::shortcutShown(recorder.buttonText(), desktop))},
                                   {"recording", recorder.recording()},
                                   {"showsRemove", recorder.showsRemove()},
                                   {"removeLabel", qs(recorder.removeLabel())},
                                   {"note", note ? qs(DesktopWords::glyphsNamed(note->text, desktop)) : QString()},
                                   {"noteIsHint", note && note->isHint}});
    }
    return list;
}

// Can be called again while the window is open: the draft is made only once, so edits in progress
// survive, but the form and the permissions are refreshed each time.
void SettingsBridge::opened() {
    if (!autosave_) {
        autosave_ = std::make_unique<SettingsAutosave>(
            *scheduler_,
            SettingsAutosave::Hooks{
                .current = [this] { return model_.settings.get(); },
                .save = [this](const UISettings& settings) { model_.actions.get().saveSettings(settings); },
                .changed = [this] { Q_EMIT changed(); },
            });
        // Clearing the pointers makes makeRecorders() build all three anew; otherwise it would
        // keep those whose text matches. It has to come after the autosave is made, so that they
        // read from the draft.
        for (auto& recorder : recorders_) recorder.reset();
        makeRecorders();
    }
    form_.appear();
    model_.actions.get().refreshPermissions();
    Q_EMIT changed();
}

// The recorders end first because storeShortcut() needs the autosave. Then pending edits are
// saved, and only then is the draft dropped. A second call finds no autosave and sends no signal.
void SettingsBridge::closed() {
    for (auto& recorder : recorders_)
        if (recorder) recorder->disappear();
    if (!autosave_) return;
    autosave_->flush();
    autosave_.reset();
    Q_EMIT changed();
}

// Saves pending edits but keeps the draft, so editing can go on, unlike closed().
void SettingsBridge::flush() {
    if (autosave_) autosave_->flush();
}

// The pane is not stored here: the router's destination is set, and the observer on it announces
// the change. The permissions pane also asks for fresh states, since permissions can be changed
// outside the app.
void SettingsBridge::showPane(int index) {
    const auto& headers = SettingsPanes::headers();
    if (index < 0 || index >= static_cast<int>(headers.size())) return;
    const auto pane = headers[static_cast<std::size_t>(index)].pane;
    router_.go(ToviDestination::settings(pane));
    if (pane == SettingsPane::permissions) model_.actions.get().refreshPermissions();
}

// The field's present value decides the type to convert to, so the view needs no knowledge of the
// C++ types. Unknown names and unsuitable values stop here without a signal. If write() refuses
// the value, changed() still goes out so the view returns to the draft's value.
void SettingsBridge::setField(const QString& name, const QVariant& value) {
    if (!autosave_) return;
    const auto field = name.toStdString();
    const auto current = SettingsFields::read(autosave_->draft(), field);
    if (!current) return;
    const auto converted = fromQt(*current, value);
    if (!converted) return;
    if (const auto next = SettingsFields::write(autosave_->draft(), field, *converted)) autosave_->setDraft(*next);
    Q_EMIT changed();
}

void SettingsBridge::removeHiddenApp(const QString& bundleID) {
    if (!autosave_) return;
    auto next = autosave_->draft();
    SafetyChoices::removeHidden(next.hiddenApps, bundleID.toStdString());
    autosave_->setDraft(next);
}

// More than a getter: it asks for the installed apps again and keeps them in installed_. The
// signal is needed because hiddenApps() takes its names from that list and can now show better
// ones.
QVariantList SettingsBridge::appsToHide() {
    installed_ = model_.actions.get().installedApps();
    const auto& hidden = shownSettings(autosave_.get(), model_).hiddenApps;
    QVariantList list;
    for (const auto& app : installed_)
        if (std::find(hidden.begin(), hidden.end(), app.bundleID) == hidden.end())
            list.push_back(QVariantMap{{"id", qs(app.bundleID)}, {"name", qs(app.name)}});
    Q_EMIT changed();
    return list;
}

// addHidden() takes optional ids; those built here always hold a value. The draft is set once for
// the whole selection, not once per app.
void SettingsBridge::hideApps(const QStringList& bundleIDs) {
    if (!autosave_) return;
    std::vector<std::optional<std::string>> chosen;
    for (const auto& id : bundleIDs) chosen.emplace_back(id.toStdString());
    auto next = autosave_->draft();
    SafetyChoices::addHidden(next.hiddenApps, chosen);
    autosave_->setDraft(next);
    Q_EMIT changed();
}

// Takes the "kind" text from permissionMap(). Text that names no known permission is ignored, here
// and in openPermissionSettings().
void SettingsBridge::requestPermission(const QString& kind) {
    if (const auto parsed = fromRaw<UIPermissionKind>(kind.toStdString()))
        model_.actions.get().requestPermission(*parsed);
}

void SettingsBridge::openPermissionSettings(const QString& kind) {
    if (const auto parsed = fromRaw<UIPermissionKind>(kind.toStdString()))
        model_.actions.get().openPermissionSettings(*parsed);
}

// With the window open the draft decides, so switching the log off blocks this at once, even
// before the change is saved. Without a draft the call goes through.
void SettingsBridge::revealAuditLog() {
    if (autosave_ && !autosave_->draft().auditLog) return;
    model_.actions.get().revealAuditLog();
}

// Ends any other recording first, so that one shortcut is recorded at a time. The order also
// matters for recordingShortcut in the router, which all sessions write: ending another one after
// press() could leave it false while this one records.
void SettingsBridge::pressRecorder(int index) {
    if (index < 0 || index >= static_cast<int>(recorders_.size())) return;
    for (std::size_t i = 0; i < recorders_.size(); ++i)
        if (static_cast<int>(i) != index && recorders_[i]->recording()) sessions_[i]->end(true);
    recorders_[static_cast<std::size_t>(index)]->press();
    Q_EMIT changed();
}

void SettingsBridge::removeShortcut(int index) {
    if (index < 0 || index >= static_cast<int>(recorders_.size())) return;
    recorders_[static_cast<std::size_t>(index)]->remove();
    Q_EMIT changed();
}

// Translates a Qt key event for the recorder sessions and returns true when one of them took it,
// in which case the caller should not use the key for anything else.
bool SettingsBridge::handleKey(const QKeyEvent& event) {
    RecorderEvent recorded{.modifiers = KeyPresses::modifiersOf(event.modifiers()), .window = settingsWindowNumber};
    const bool modifier = KeyPresses::isModifierKey(event.key());
    const bool release = event.type() == QEvent::KeyRelease;
    // Only a modifier let go matters: what the recorder shows changes.
    if (release && !modifier) return false;
    // Pressing and releasing a modifier both count as a change of modifiers and carry no key code.
    // Another key keeps the event's default kind and adds its code and characters.
    if (modifier) {
        recorded.kind = RecorderEvent::Kind::modifiersChanged;
    } else {
        const KeyPresses::Key key = KeyPresses::keyOf(event);
        recorded.keyCode = key.keyCode;
        recorded.characters = key.characters;
    }
    bool taken = false;
    // The loop does not stop at the first session that takes the key; each one sees the event.
    for (auto& session : sessions_)
        if (session->handle(recorded) == RecorderSession::Disposition::swallow) taken = true;
    if (taken) Q_EMIT changed();
    return taken;
}

// Sessions get each click with the word whether it fell inside a recorder. No signal is sent here:
// if a recording starts or ends, the session's callback queues one.
void SettingsBridge::clicked(bool insideRecorder) {
    const RecorderEvent click{
        .kind = RecorderEvent::Kind::leftMouseDown, .window = settingsWindowNumber, .insideAnchor = insideRecorder};
    for (auto& session : sessions_) (void)session->handle(click);
}

// Tells each session that its window lost the keyboard. The signal is sent in any case, so the
// recorder buttons are drawn again.
void SettingsBridge::windowDeactivated() {
    for (auto& session : sessions_) session->windowResignedKey(settingsWindowNumber);
    Q_EMIT changed();
}

}  // namespace ToviUI
