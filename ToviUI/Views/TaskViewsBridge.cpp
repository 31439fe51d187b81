/*
 * Turns the model's tasks and standing rules into maps of ready-made texts, numbers and flags for
 * the QML, and decides whether the list should stay at its end. Observers set up in the
 * constructor lead a model change to entriesChanged(), which compares the tasks with those last
 * seen, raises changed so that entries() is read again, and then relaid to place the list. Scroll
 * reports come back through scrolled() and set the position the next decision starts from. Other
 * observers call runClock(), and a change of the clock's time raises ticked for the live texts.
 */
#include "ToviUI/Views/TaskViewsBridge.h"

#include "ToviPlatform/Text/DesktopWords.h"

#include <QLocale>
#include <QStringList>

#include "ToviUI/Overlay/StandingRuleTexts.h"
#include "ToviUI/Text/CardText.h"
#include "ToviUI/ViewLogic/ConversationRules.h"
#include "ToviUI/ViewLogic/StepRowLogic.h"
#include "ToviUI/ViewLogic/TaskCardLogic.h"
#include "ToviUI/Views/CardLineMaps.h"
#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

namespace {

QString markColourName(StepRowLogic::MarkColour colour) {
    switch (colour) {
        case StepRowLogic::MarkColour::ok:
            return QStringLiteral("ok");
        case StepRowLogic::MarkColour::fail:
            return QStringLiteral("fail");
        case StepRowLogic::MarkColour::tertiary:
            return QStringLiteral("tertiary");
        // Leaves the switch for the shared return, so a spinner gets the secondary colour.
        case StepRowLogic::MarkColour::spinner:
            break;
    }
    return QStringLiteral("secondary");
}

QString replyFormName(TaskCardLogic::ReplyLook::Form form) {
    using Form = TaskCardLogic::ReplyLook::Form;
    switch (form) {
        case Form::readingCard:
            return QStringLiteral("card");
        case Form::text:
            return QStringLiteral("text");
        case Form::stoppedBeforeStarting:
            return QStringLiteral("stopped");
        case Form::nothing:
            break;
    }
    return QStringLiteral("nothing");
}

QVariantMap stepMap(const UIStep& step, std::size_t number, bool taskRunning) {
    const auto mark = StepRowLogic::look(StepRowLogic::result(step.ok, taskRunning));
    // A finished step's time is fixed; a running one counts from its start.
    const bool live = !step.ok && taskRunning && step.started;
    // Exactly one of time and liveSince speaks for a live step. Started at 1000 and unfinished in
    // a running task, it has an empty time and liveSince 1000, from which elapsed() can count;
    // once finished it has its fixed time text and liveSince -1, the mark for not live. With an
    // empty mark symbol, spinner is true and mark still holds the bullet symbolGlyph falls back
    // to, so spinner has to be looked at first.
    return {{"id", qtext(step.id)},
            {"number", static_cast<int>(number)},
            {"symbol", symbolGlyph(step.symbol)},
            {"symbolName", qtext(step.symbol)},
            {"title", qtext(step.title)},
            {"failed", StepRowLogic::symbolFailed(step.ok)},
            {"detail", StepRowLogic::detailShown(step.ok, step.detail) ? qtext(step.detail) : QString()},
            {"time", live ? QString() : qtext(StepRowLogic::timeText(step, taskRunning, {}).value_or(""))},
            {"liveSince", live ? step.started->secondsSince1970 : -1.0},
            {"spinner", mark.symbol.empty()},
            {"mark", symbolGlyph(mark.symbol)},
            {"markName", qtext(mark.symbol)},
            {"markColour", markColourName(mark.colour)},
            {"tooltip", qtext(StepRowLogic::tooltip(step.title, step.detail))},
            {"accessibleText", qtext(StepRowLogic::accessibilityText(step, number))}};
}

// A reading card shows its lines without their markup.
std::string replyText(const UITask& task, TaskCardLogic::ReplyLook::Form form) {
    using Form = TaskCardLogic::ReplyLook::Form;
    if (form == Form::stoppedBeforeStarting) return std::string(TaskCardLogic::kStoppedBeforeStarting);
    if (form == Form::readingCard) return CardLine::plain(CardLine::parse(task.reply));
    return task.reply;
}

}  // namespace

// Depends on its arguments alone: the host decides waiting, stoppable and showAll, and the zone
// and locale are passed in, so the same input gives the same map.
QVariantMap taskEntryMap(const UITask& task, const EntryTerms& terms, const ToviPlatform::TimeZone& zone,
                         std::string_view locale) {
    namespace Card = TaskCardLogic;
    const auto parts = Card::entryParts(task);
    const auto request = Card::requestLine(task, zone, locale);
    const auto badge = Card::badge(Card::badgeState(task.state, terms.waiting), task.declined, task.demoOnly);
    const auto header = Card::headerTime(task, terms.stoppable);
    const auto window = Card::stepWindow(task.steps.size(), terms.showAll);
    const auto reply = Card::replyLook(task);
    const auto footer = StepRowLogic::footer(task.timings, locale);
    const bool running = task.state == UITaskState::running;
    QVariantList steps;
    // Starts after the hidden steps but numbers by place in the whole task: with 8 steps and 3
    // hidden, the first one shown is index 3, numbered 4.
    for (std::size_t i = window.hidden; i < task.steps.size(); ++i)
        steps.push_back(stepMap(task.steps[i], i + 1, running));
    // The QML finds these values by key, so a renamed key breaks its binding without a compile
    // error. Absent optional texts become empty strings. A symbol goes out twice, as the character
    // to draw and as its name. Only a failed task can ask for the key, and only a reading card
    // carries replyLines; its spoken text is built from the raw reply, while reply itself has the
    // markup taken out.
    return {
        {"id", qtext(task.id)},
        {"text", qtext(task.text)},
        {"requestSymbol", symbolGlyph(request.symbol)},
        {"requestSymbolName", qtext(request.symbol)},
        {"requestWord", qtext(request.word)},
        {"instant", request.instant},
        {"instantLabel", qtext(Card::kInstantLabel)},
        {"instantSymbol", symbolGlyph(Card::kInstantSymbol)},
        {"instantSymbolName", qtext(Card::kInstantSymbol)},
        {"instantTooltip", qtext(ToviPlatform::DesktopWords::worded(Card::kInstantTooltip, terms.desktop))},
        {"time", qtext(request.time)},
        {"requestAccessible", qtext(request.accessibilityLabel)},
        {"card", parts.card},
        {"badgeSpinner", badge.spinner},
        {"badgeSymbol", symbolGlyph(badge.symbol)},
        {"badgeSymbolName", qtext(badge.symbol)},
        {"badgeColour", badgeColourName(badge.colour)},
        {"badgeWord", qtext(badge.word)},
        {"total", qtext(header.total.value_or(""))},
        {"totalAccessible", qtext(header.totalAccessibility.value_or(""))},
        {"live", header.live},
        {"startedAt", task.started.secondsSince1970},
        {"stopControl", header.stopControl},
        {"headerBottom", header.bottomPadding},
        {"toggle", window.toggle ? qtext(window.toggle->label) : QString()},
        {"toggleSymbol", window.toggle ? symbolGlyph(window.toggle->symbol) : QString()},
        {"toggleSymbolName", window.toggle ? qtext(window.toggle->symbol) : QString()},
        {"steps", steps},
        {"progressLine", parts.progressLine},
        {"progress", qtext(task.progress)},
        {"progressSymbol", symbolGlyph(Card::kProgressSymbol)},
        {"progressSymbolName", qtext(Card::kProgressSymbol)},
        {"progressAccessible", qtext(Card::progressLabel(task.progress))},
        {"replyForm", replyFormName(reply.form)},
        {"reply", qtext(replyText(task, reply.form))},
        {"replyLines", reply.form == Card::ReplyLook::Form::readingCard ? cardLineMaps(task.reply) : QVariantList()},
        {"caret", qtext(reply.caret)},
        {"replyInfo", reply.infoSymbol},
        {"replySecondary", reply.secondaryColour},
        {"wantsKey", task.wantsKey && task.state == UITaskState::failed},
        {"replyAccessible", qtext(reply.form == Card::ReplyLook::Form::readingCard ? reply.spokenPrefix + task.reply
                                                                                   : reply.accessibilityLabel)},
        {"footer", parts.timingFooter},
        {"footerText", qtext(footer.text)},
        {"footerTooltip", qtext(footer.tooltip)},
        {"footerAccessible", qtext(footer.accessibilityLabel)}};
}

TaskViewsBridge::TaskViewsBridge(AppModel& model, ToviRouter& router, UIScheduler& scheduler,
                                 std::function<ToviPlatform::Date()> wallNow,
                                 std::function<std::optional<bool>()> windowVisible, QObject* parent)
    : QObject(parent), model_(model), router_(router), clock_(scheduler, std::move(wallNow), std::move(windowVisible)) {
    auto announce = [this] { entriesChanged(); };
    auto need = [this] { runClock(); };
    // The tasks present at construction are recorded before anything is observed. Otherwise the
    // first announcement would take them for new ones and could send the list to its end.
    const auto& tasks = model_.tasks.get();
    if (!tasks.empty()) lastTask_ = tasks.back().id;
    signature_ = contentSignature(tasks);
    // The callbacks use this bridge's members. watches_ is declared last in the class and is
    // therefore destroyed first, ahead of the members they use.
    watches_.push_back(model_.tasks.observe(announce));
    watches_.push_back(model_.confirm.observe(announce));
    watches_.push_back(model_.question.observe(announce));
    // What the read-aloud buttons depend on.
    watches_.push_back(model_.isRunning.observe(announce));
    watches_.push_back(model_.readingReply.observe(announce));
    watches_.push_back(model_.companionOpen.observe(announce));
    watches_.push_back(model_.settings.observe(announce));
    watches_.push_back(model_.listener.observe(announce));
    watches_.push_back(model_.talkHeld.observe(announce));
    watches_.push_back(model_.isRunning.observe(need));
    watches_.push_back(model_.confirm.observe(need));
    watches_.push_back(model_.question.observe(need));
    watches_.push_back(router_.destination.observe(need));
    watches_.push_back(model_.standingRules.observe([this] { Q_EMIT rulesChanged(); }));
    // elapsed() is a plain call, which a QML binding does not repeat by itself. Reading tick in
    // the same binding makes it run again with the clock's new time.
    watches_.push_back(clock_.now().observe([this] {
        ++tick_;
        Q_EMIT ticked();
    }));
    // A task may already be running when the bridge is made, with no change to come that would
    // start the clock.
    runClock();
}

void TaskViewsBridge::entriesChanged() {
    // Decided before the list takes the entries, on where the person left it.
    const auto& tasks = model_.tasks.get();
    bool toEnd = false;
    // No tasks is a state of its own: emptying the list counts as a change of the last task, while
    // empty to empty does not.
    const auto last = tasks.empty() ? std::nullopt : std::optional<std::string>(tasks.back().id);
    if (last != lastTask_) {
        lastTask_ = last;
        toEnd = follow_.lastTaskChanged(tasks);
    }
    // Catches changes under an unchanged last id, such as a reply that grows.
    if (auto signature = contentSignature(tasks); signature != signature_) {
        signature_ = std::move(signature);
        // contentChanged() stands on the left so that it is called even when toEnd is already
        // true; the other way round, || would skip it.
        toEnd = follow_.contentChanged() || toEnd;
    }
    // Handlers connected directly run inside the emit, and the list may report scroll moves while
    // it is rebuilt. scrolled() drops those, so top_ still holds the earlier position when relaid
    // hands it back.
    relaying_ = true;
    Q_EMIT changed();
    relaying_ = false;
    // Noted before followMoved(), so that the announced state is the one after the jump; relaid
    // comes last, when the list already holds the entries.
    if (toEnd) follow_.jumped();
    followMoved();
    Q_EMIT relaid(toEnd, top_);
}

// showsLatest also depends on whether there are tasks, so this is needed after a change of entries
// as well as after a scroll. Comparing the pair keeps the signal quiet while neither value moves.
void TaskViewsBridge::followMoved() {
    const std::pair now{follow_.atBottom(), showsLatest()};
    if (now == announcedFollow_) return;
    announcedFollow_ = now;
    Q_EMIT followChanged();
}

// Scroll reports made during the signal are not held back here, so jumped() comes after it and has
// the last word on the position.
void TaskViewsBridge::jumpToLatest() {
    Q_EMIT toLatest();
    follow_.jumped();
    followMoved();
}

void TaskViewsBridge::scrolled(double top, double height, double contentHeight) {
    if (relaying_) return;
    top_ = top;
    // Hands over the bottom edge of the view: a top of 300 and a height of 500 give 800, to be set
    // against the content's height.
    follow_.scrolled(top + height, contentHeight);
    followMoved();
}

void TaskViewsBridge::runClock() {
    // The conversation drives the clock while it shows; elsewhere it rests.
    clock_.run(router_.destination.get().isHome() ? clockInterval(clockKey(model_)) : std::nullopt);
}

// Built anew at each read, with one time zone and one locale for the whole list.
QVariantList TaskViewsBridge::entries() const {
    const auto zone = ToviPlatform::TimeZone::current();
    const std::string locale = QLocale().name().toStdString();
    QVariantList out;
    for (const auto& task : model_.tasks.get()) {
        const auto terms = taskEntryTerms(task, model_);
        // The terms from the rules supply waiting and stoppable; showAll is filled in from the set
        // kept here, by task id.
        auto entry = taskEntryMap(task,
                                  {.waiting = terms.waiting,
                                   .stoppable = terms.stoppable,
                                   .showAll = showAll_.contains(task.id),
                                   .desktop = model_.desktop.get()},
                                  zone, locale);
        const auto button = readAloudButton(task, model_);
        // The other readAloud keys exist only when this one is true, so the QML has to check it
        // first.
        entry.insert("readAloud", button.has_value());
        if (button) {
            entry.insert("readAloudTitle", qtext(button->title));
            entry.insert("readAloudSymbol", symbolGlyph(button->symbol));
            entry.insert("readAloudSymbolName", qtext(button->symbol));
            entry.insert("readAloudEnabled", button->enabled);
            entry.insert("readAloudHelp",
                         qtext(ToviPlatform::DesktopWords::worded(button->help, model_.desktop.get())));
        }
        out.push_back(entry);
    }
    return out;
}

QVariantList TaskViewsBridge::rules() const {
    QVariantList out;
    for (const auto& rule : model_.standingRules.get()) {
        const auto sentence = StandingRuleTexts::sentence(rule.when, rule.request);
        // The colon belongs to the drawn text only; the sentence behind the remove label is made
        // from the bare when and request.
        out.push_back(QVariantMap{{"id", qtext(rule.id)},
                                  {"symbol", symbolGlyph(StandingRuleTexts::symbol(rule.trigger))},
                                  {"symbolName", qtext(StandingRuleTexts::symbol(rule.trigger))},
                                  {"when", qtext(rule.when + ": ")},
                                  {"request", qtext(rule.request)},
                                  {"paused", qtext(StandingRuleTexts::pausedLine(rule.paused).value_or(""))},
                                  {"removeLabel", qtext(StandingRuleTexts::removeLabel(sentence))},
                                  {"removeHelp", qtext(StandingRuleTexts::removeHelp)}});
    }
    return out;
}

QString TaskViewsBridge::elapsed(double sinceSeconds) const {
    return qtext(StepRowLogic::elapsed(ToviPlatform::Date{sinceSeconds}, clock_.now().get()));
}

void TaskViewsBridge::toggleSteps(const QString& id) {
    const std::string key = id.toStdString();
    // erase returns how many ids it removed: 0 means the card was folded, so the id goes in; 1
    // means it was open and is now folded.
    if (!showAll_.erase(key)) showAll_.insert(key);
    // The tasks themselves have not changed, so toEnd stays false and relaid puts the list back at
    // top_.
    entriesChanged();
}

void TaskViewsBridge::stop() {
    if (model_.isRunning.get()) model_.actions.get().stop();
}

void TaskViewsBridge::readReply(const QString& id) {
    // The button may be drawn a moment after the rules changed: ask them again.
    for (const auto& task : model_.tasks.get())
        if (task.id == id.toStdString()) {
            // The first task with this id settles it, and a missing or disabled button does
            // nothing.
            const auto button = readAloudButton(task, model_);
            if (button && button->enabled) model_.actions.get().readReply(task.id);
            return;
        }
}

void TaskViewsBridge::openKeySettings() { router_.focusKeyField(); }

void TaskViewsBridge::removeRule(const QString& id) { model_.removeStandingRule(id.toStdString()); }

}  // namespace ToviUI
