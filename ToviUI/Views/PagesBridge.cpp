/*
 * Turns the state of the activity and memory pages into strings, lists and maps for QML and
 * carries QML's actions back to it. Getters keep no cache: each read works from the current model
 * and page object. For activity, a change in a watched model field or in the router's destination,
 * or a search, selection or clear step, ends in announce(), whose signal makes QML read again.
 * Memory signals likewise for the note list and its two input fields.
 */
#include "ToviUI/Views/PagesBridge.h"

#include <QLocale>

#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/TaskViewsBridge.h"

namespace ToviUI {

namespace {
std::string localeName() { return QLocale().name().toStdString(); }

// Symbols go out both as glyph and as name. The bolt and waveform are in every row, so the instant
// and spoken flags must be read with them.
QVariantMap rowMap(const UITask& task, const ToviPlatform::TimeZone& zone, std::string_view locale) {
    const auto look = activityRow(task, zone, locale);
    return {{"id", qtext(task.id)},
            {"text", qtext(task.text)},
            {"spinner", look.spinner},
            {"symbol", symbolGlyph(look.symbol)},
            {"symbolName", qtext(look.symbol)},
            {"colour", badgeColourName(look.colour)},
            {"time", qtext(look.time)},
            {"steps", qtext(look.steps)},
            {"duration", qtext(look.duration)},
            {"instant", look.instant},
            {"instantSymbol", symbolGlyph("bolt.fill")},
            {"instantSymbolName", QStringLiteral("bolt.fill")},
            {"spoken", look.spoken},
            {"spokenSymbol", symbolGlyph("waveform")},
            {"spokenSymbolName", QStringLiteral("waveform")},
            {"accessible", qtext(look.accessibilityLabel)}};
}
}  // namespace

ActivityBridge::ActivityBridge(AppModel& model, ToviRouter& router, std::function<ToviPlatform::Date()> wallNow,
                               QObject* parent)
    : QObject(parent), model_(model), router_(router), wallNow_(std::move(wallNow)) {
    // Needed before follow() below, which makes a page only when activity is the destination;
    // started elsewhere, page_ would be empty, and the getters dereference it unchecked.
    page_.emplace(model_);
    auto on = [this] { announce(); };
    watches_.push_back(model_.history.observe(on));
    watches_.push_back(model_.isRunning.observe(on));
    watches_.push_back(model_.confirm.observe(on));
    watches_.push_back(model_.question.observe(on));
    watches_.push_back(model_.settings.observe(on));
    // Only the step from another page onto activity builds a new page object; a destination change
    // that stays on activity keeps the search and selection. Either way the change is announced.
    const auto follow = [this] {
        const bool onPage = std::holds_alternative<ToviDestination::Activity>(router_.destination.get().value);
        // The page is made afresh each time it comes into view.
        if (onPage && !onPage_) {
            page_.emplace(model_);
            page_->shown();
        }
        onPage_ = onPage;
        announce();
    };
    watches_.push_back(router_.destination.observe(follow));
    // The direct call covers a bridge built while activity is already open.
    follow();
}

QString ActivityBridge::query() const { return qtext(page_->query()); }

int ActivityBridge::listState() const {
    switch (activityList(model_.history.get(), page_->filtered())) {
        case ActivityList::noActivity:
            return 0;
        case ActivityList::noResults:
            return 1;
        case ActivityList::list:
            break;
    }
    return 2;
}

QString ActivityBridge::noActivityText() const {
    return qtext(ToviUI::noActivityText(model_.settings.get().keepHistory));
}

QVariantList ActivityBridge::sections() const {
    const auto zone = ToviPlatform::TimeZone::current();
    const auto locale = localeName();
    QVariantList out;
    for (const auto& section : page_->sections(wallNow_(), zone, locale)) {
        QVariantList rows;
        for (const auto& task : section.tasks) rows.push_back(rowMap(task, zone, locale));
        out.push_back(QVariantMap{{"title", qtext(section.title)}, {"rows", rows}});
    }
    return out;
}

QString ActivityBridge::selection() const { return qtext(page_->selection().value_or("")); }

std::optional<UITask> ActivityBridge::selected() const {
    const auto filtered = page_->filtered();
    // The pointer can lead into the local list, so the task is copied out before that list goes.
    const UITask* task = selectedRequest(page_->selection(), filtered);
    return task ? std::optional(*task) : std::nullopt;
}

bool ActivityBridge::hasDetail() const { return selected().has_value(); }

QVariantMap ActivityBridge::detail() const {
    const auto task = selected();
    if (!task) return {};
    return taskEntryMap(*task, {.showAll = true}, ToviPlatform::TimeZone::current(), localeName());
}

QString ActivityBridge::detailDate() const {
    const auto task = selected();
    if (!task) return {};
    // The skeleton names the wanted fields only; the locale decides their order.
    return qtext(ToviPlatform::Dates::formatSkeleton(task->started, "EEEEyMMMMdjmm", ToviPlatform::TimeZone::current(),
                                                     localeName()));
}

bool ActivityBridge::editEnabled() const {
    const auto task = selected();
    return task && activityButtons(*task, model_).edit;
}

bool ActivityBridge::againEnabled() const {
    const auto task = selected();
    return task && activityButtons(*task, model_).again;
}

void ActivityBridge::search(const QString& query) {
    page_->search(query.toStdString());
    announce();
}

void ActivityBridge::select(const QString& id) {
    page_->select(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
    announce();
}

void ActivityBridge::askClear() {
    page_->askClear();
    announce();
}

void ActivityBridge::clear() {
    // Nothing is cleared unless the page is waiting for the confirmation, so askClear() has to
    // come first.
    if (!page_->confirmingClear()) return;
    page_->clear();
    announce();
}

void ActivityBridge::cancelClear() {
    page_->clearClosed();
    announce();
}

void ActivityBridge::edit() {
    const auto task = selected();
    // The button's rule is checked again here, since the task may have changed after QML last read
    // editEnabled; with no selection nothing happens.
    if (task && activityButtons(*task, model_).edit) editRequest(*task, router_);
}

void ActivityBridge::again() {
    const auto task = selected();
    if (task && activityButtons(*task, model_).again) repeatRequest(*task, model_, router_);
}

MemoryBridge::MemoryBridge(AppModel& model, QObject* parent) : QObject(parent), model_(model), row_(model) {
    watches_.push_back(model_.notes.observe([this] { Q_EMIT changed(); }));
}

QVariantList MemoryBridge::notes() const {
    QVariantList out;
    const auto& notes = model_.notes.get();
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto tag = noteTag(notes[i]);
        out.push_back(QVariantMap{{"id", qtext(notes[i].id)},
                                  {"text", qtext(notes[i].text)},
                                  {"tag", qtext(tag.text)},
                                  {"named", tag.named},
                                  {"last", i + 1 == notes.size()}});
    }
    return out;
}

QString MemoryBridge::text() const { return qtext(row_.text); }
QString MemoryBridge::app() const { return qtext(row_.app); }

void MemoryBridge::setText(const QString& text) {
    // Stops a binding loop: the signal can make a bound field write the same text back, and that
    // second call ends here.
    if (qtext(row_.text) == text) return;
    row_.text = text.toStdString();
    Q_EMIT changed();
}

void MemoryBridge::setApp(const QString& app) {
    if (qtext(row_.app) == app) return;
    row_.app = app.toStdString();
    Q_EMIT changed();
}

void MemoryBridge::add() {
    // Success is read from the text: it was filled before and row_.add() emptied it. An add with
    // no text leaves the tick alone.
    const bool had = !row_.text.empty();
    row_.add();
    if (had && row_.text.empty()) ++focusTick_;
    // Sent after the tick is raised, because a signal from the notes watch may come before it.
    Q_EMIT changed();
}

void MemoryBridge::forget(const QString& id) {
    for (const auto& note : model_.notes.get())
        if (qtext(note.id) == id) {
            // Copied first, as forgetNote() gets the model that owns the list being walked:
            // removing the entry would leave the reference dangling. The loop's iterators would be
            // stale too, hence the return.
            const UINote found = note;
            forgetNote(model_, found);
            return;
        }
}

}  // namespace ToviUI
