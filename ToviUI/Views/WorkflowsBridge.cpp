/*
 * Turns the state of the model, the page and the cards into values QML can bind to, and QML's
 * calls into page and card actions. Observers of the model and the router end in announce, whose
 * one signal makes QML read the properties again; edits kept only in the page or a card have to
 * announce themselves. Typing into a card's inputs takes a second signal, so the card list is not
 * rebuilt under the cursor. The live cards stay in cards_, and QML gets plain maps made from
 * copies.
 */
#include "ToviUI/Views/WorkflowsBridge.h"

#include <QVariantMap>

#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

WorkflowsBridge::WorkflowsBridge(AppModel& model, ToviRouter& router, QObject* parent)
    : QObject(parent), model_(model), router_(router) {
    // From here on page_ always holds a page: it is replaced but never emptied, which the
    // unchecked page_-> calls rely on.
    page_.emplace(model_, router_);
    auto on = [this] { announce(); };
    // The cards are synced before the signal, because cards() leaves out a workflow that has no
    // entry in cards_ yet.
    watches_.push_back(model_.workflows.observe([this] {
        syncCards();
        announce();
    }));
    // A braced list like this needs fields of one type; the others are watched one by one below.
    for (auto* field :
         {&model_.workflowPointActive, &model_.replayingWorkflow, &model_.isRunning, &model_.companionOpen})
        watches_.push_back(field->observe(on));
    watches_.push_back(model_.workflowDraft.observe(on));
    watches_.push_back(model_.workflowPointMessage.observe(on));
    watches_.push_back(model_.workflowPointReview.observe(on));
    watches_.push_back(model_.workflowProblem.observe(on));
    watches_.push_back(model_.confirm.observe(on));
    watches_.push_back(model_.question.observe(on));
    watches_.push_back(model_.settings.observe(on));
    watches_.push_back(model_.modelSettings.observe(on));
    const auto follow = [this] {
        const bool onPage = std::holds_alternative<ToviDestination::Workflows>(router_.destination.get().value);
        // Compared with the last known state, so the page is renewed only on arriving and told
        // only on leaving; a move between two other destinations just announces.
        if (onPage && !onPage_) {
            // The page is made afresh: no name typed, every card fresh.
            page_.emplace(model_, router_);
            // Emptied before syncCards, which would otherwise carry the old cards' typed inputs
            // into the new ones.
            cards_.clear();
            expanded_.clear();
            syncCards();
        } else if (!onPage && onPage_) {
            page_->disappeared();
        }
        onPage_ = onPage;
        announce();
    };
    watches_.push_back(router_.destination.observe(follow));
    syncCards();
    // Run once by hand, so that onPage_ matches the destination the router already has.
    follow();
}

// Builds each card anew from the saved workflow, so a changed name or step is picked up, and
// replays the typed inputs by step index. Nothing else is copied from the old card, and a workflow
// gone from the list loses its card.
void WorkflowsBridge::syncCards() {
    std::map<std::string, SavedWorkflowCard> kept;
    for (const auto& item : model_.workflows.get()) {
        SavedWorkflowCard fresh(model_, router_, item);
        if (const auto old = cards_.find(item.id); old != cards_.end())
            for (const auto& [index, text] : old->second.inputs()) fresh.type(index, text);
        kept.emplace(item.id, std::move(fresh));
    }
    cards_ = std::move(kept);
}

// Null for an id without a card. The pointer leads into cards_ and lasts only until syncCards
// replaces the map, so it must not be stored. The busy flag is refreshed at each lookup, since a
// card does not follow the page by itself.
SavedWorkflowCard* WorkflowsBridge::card(const QString& id) {
    const auto found = cards_.find(id.toStdString());
    if (found == cards_.end()) return nullptr;
    found->second.busy = page_->cardBusy();
    return &found->second;
}

QString WorkflowsBridge::problem() const { return qtext(model_.workflowProblem.get().value_or("")); }

int WorkflowsBridge::area() const {
    // Without a default, a compiler that checks enum switches can point out a new area. QML
    // compares the numbers, so they must stay as the header lists them.
    switch (page_->area()) {
        case WorkflowPage::Area::recording:
            return 0;
        case WorkflowPage::Area::blocked:
            return 1;
        case WorkflowPage::Area::start:
            break;
    }
    return 2;
}

QString WorkflowsBridge::recordingHeader() const { return qtext(page_->recordingHeader()); }

QStringList WorkflowsBridge::draftLines() const {
    QStringList lines;
    const auto& draft = model_.workflowDraft.get();
    // No draft gives an empty list, the same as a draft without steps.
    if (!draft) return lines;
    for (std::size_t i = 0; i < draft->size(); ++i) lines.push_back(qtext(page_->recordingStepLine(i, (*draft)[i])));
    return lines;
}

QString WorkflowsBridge::name() const { return qtext(page_->name); }

int WorkflowsBridge::teaching() const {
    switch (page_->teaching()) {
        case WorkflowPage::Teaching::review:
            return 0;
        case WorkflowPage::Teaching::pointing:
            return 1;
        case WorkflowPage::Teaching::instruction:
            break;
    }
    return 2;
}

QString WorkflowsBridge::reviewSummary() const {
    const auto& review = model_.workflowPointReview.get();
    return review ? qtext(review->summary) : QString();
}

QString WorkflowsBridge::reviewExplanation() const {
    const auto& review = model_.workflowPointReview.get();
    return review ? qtext(WorkflowPage::reviewExplanation(*review)) : QString();
}

QString WorkflowsBridge::pointMessage() const { return qtext(model_.workflowPointMessage.get().value_or("")); }

QVariantList WorkflowsBridge::cards() const {
    QVariantList out;
    const bool busy = page_->cardBusy();
    // Walks the model's list rather than cards_, because the map is sorted by id and would lose
    // the list's order.
    for (const auto& item : model_.workflows.get()) {
        const auto found = cards_.find(item.id);
        if (found == cards_.end()) continue;
        // A copy, since this method is const and the busy flag must be set before the card's other
        // values are read.
        SavedWorkflowCard shown = found->second;
        shown.busy = busy;
        QVariantList steps;
        for (std::size_t i = 0; i < item.steps.size(); ++i) {
            const auto& step = item.steps[i];
            // A step that takes no text still gets each key, with empty strings, so the QML never
            // reads an undefined value.
            steps.push_back(QVariantMap{
                {"line", qtext(workflowStepLine(i, step))},
                {"takesText", step.inputLabel.has_value()},
                {"placeholder", step.inputLabel ? qtext(SavedWorkflowCard::inputPlaceholder(*step.inputLabel)) : ""},
                {"accessible",
                 step.inputLabel ? qtext(SavedWorkflowCard::inputAccessibilityLabel(i, *step.inputLabel)) : ""},
                {"typed", qtext(shown.typed(static_cast<int>(i)))}});
        }
        out.push_back(QVariantMap{{"id", qtext(item.id)},
                                  {"name", qtext(item.name)},
                                  {"label", qtext(shown.label())},
                                  {"busy", busy},
                                  {"expanded", expanded_.contains(item.id)},
                                  {"steps", steps},
                                  {"runEnabled", shown.runEnabled()},
                                  {"renaming", shown.renaming()},
                                  {"newName", qtext(shown.newName)},
                                  {"deleting", shown.deleting()},
                                  {"deleteTitle", qtext(shown.deleteTitle())}});
    }
    return out;
}

void WorkflowsBridge::record() {
    // Asked again here because QML can make the call whatever state the button was last drawn in.
    if (page_->startEnabled()) page_->record();
    announce();
}

void WorkflowsBridge::teach() {
    if (page_->startEnabled() && page_->offersTeaching()) page_->teach();
    announce();
}

// These two, like point, cancelPoint and addStep below, emit nothing themselves: QML hears of
// their effect only through a watched field.
void WorkflowsBridge::continueInConversation() { page_->continueInConversation(); }
void WorkflowsBridge::discard() { page_->discard(); }

void WorkflowsBridge::setName(const QString& name) {
    // The name is a plain field of the page that no observer watches, hence the announcement by
    // hand.
    page_->name = name.toStdString();
    announce();
}

void WorkflowsBridge::finish() {
    page_->finish();
    announce();
}

void WorkflowsBridge::point() { page_->point(); }
void WorkflowsBridge::cancelPoint() { page_->cancelPoint(); }
void WorkflowsBridge::addStep() { page_->addStep(); }

// A busy or unknown card ignores the text, but the tick still rises. Only inputsChanged is
// emitted, so the cards property is not read again and the field being typed in stays as it is.
void WorkflowsBridge::typeInput(const QString& id, int index, const QString& text) {
    if (auto* found = card(id); found && !found->busy) found->type(index, text.toStdString());
    ++inputsTick_;
    Q_EMIT inputsChanged();
}

// A method has no notify signal of its own, so a QML binding on it follows typing only if it also
// reads inputsTick.
bool WorkflowsBridge::runEnabled(const QString& id) {
    const auto* found = card(id);
    return found && found->runEnabled();
}

void WorkflowsBridge::toggleCard(const QString& id) {
    const std::string key = id.toStdString();
    // erase returns how many ids it removed: 1 means the card was open and is now closed, 0 that
    // it was closed and is opened by the insert.
    if (!expanded_.erase(key)) expanded_.insert(key);
    announce();
}

void WorkflowsBridge::run(const QString& id) {
    // An id without a card changes nothing, here and in the calls below, though changed is still
    // emitted.
    if (auto* found = card(id)) found->run();
    announce();
}

void WorkflowsBridge::startRename(const QString& id) {
    if (auto* found = card(id)) found->startRename();
    announce();
}

void WorkflowsBridge::setNewName(const QString& id, const QString& name) {
    if (auto* found = card(id)) found->newName = name.toStdString();
    announce();
}

void WorkflowsBridge::cancelRename(const QString& id) {
    if (auto* found = card(id)) found->cancelRename();
    announce();
}

void WorkflowsBridge::saveName(const QString& id) {
    if (auto* found = card(id)) found->saveName();
    announce();
}

void WorkflowsBridge::askDelete(const QString& id) {
    if (auto* found = card(id)) found->askDelete();
    announce();
}

void WorkflowsBridge::deleteClosed(const QString& id) {
    if (auto* found = card(id)) found->deleteClosed();
    announce();
}

void WorkflowsBridge::confirmDelete(const QString& id) {
    if (auto* found = card(id); found && found->deleting()) {
        found->confirmDelete();
        found->deleteClosed();
    }
    announce();
}

}  // namespace ToviUI
