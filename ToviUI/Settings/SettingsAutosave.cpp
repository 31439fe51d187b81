/*
 * Keeps a draft and the base it was edited from, and turns their differences into saves. A changed
 * draft goes through edited(), which flushes at once or starts a timer that flushes; flush()
 * merges base, draft and the hook's current settings and makes the result both the new base and
 * the new draft. Settings arriving from outside are merged too, but become the base as they are,
 * so unsaved edits still differ from it and stay pending.
 */
#include "ToviUI/Settings/SettingsAutosave.h"

#include <utility>

namespace ToviUI {

namespace {

// Only the fields listed by the caller can carry an edit. With base 10, edited 20 and incoming 30
// the result is 20; with edited still at 10 it stays 30.
template <class T, class... Fields>
void takeEdits(T& result, const T& base, const T& edited, Fields... fields) {
    ((result.*fields = (edited.*fields == base.*fields) ? result.*fields : edited.*fields), ...);
}

}  // namespace

UISettings SettingsMerge::merge(const UISettings& base, const UISettings& edited, const UISettings& incoming) {
    UISettings result = incoming;
    using S = UISettings;
    takeEdits(result, base, edited, &S::listenMode, &S::wakeWord, &S::endSilenceMS, &S::sounds, &S::talkShortcut,
              &S::stopShortcut, &S::summonShortcut, &S::taskMinutes, &S::taskRounds, &S::autonomy, &S::takeover,
              &S::hiddenApps, &S::inputStyle, &S::showPointer, &S::showBar, &S::screenshotEdge, &S::maxElements,
              &S::readPictures, &S::prepareScreen, &S::keepHistory, &S::auditLog, &S::auditIncludesTypedText,
              &S::serverHost);
    return result;
}

UIModelSettings SettingsMerge::merge(const UIModelSettings& base, const UIModelSettings& edited,
                                     const UIModelSettings& incoming) {
    UIModelSettings result = incoming;
    using M = UIModelSettings;
    takeEdits(result, base, edited, &M::provider, &M::baseURL, &M::model, &M::tier, &M::decisionURL, &M::decisionModel,
              &M::effort, &M::thinkingEffort);
    return result;
}

// draft_ reads from the member hooks_, not the moved-from parameter, so hooks_ must stay declared
// before draft_ and base_.
SettingsAutosave::SettingsAutosave(UIScheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)), draft_(hooks_.current()), base_(draft_) {}

SettingsAutosave::~SettingsAutosave() { cancelTask(); }

void SettingsAutosave::cancelTask() {
    if (task_) task_();
    task_ = nullptr;
}

bool SettingsAutosave::store(UISettings& field, const UISettings& value) {
    if (field == value) return false;
    field = value;
    hooks_.changed();
    return true;
}

void SettingsAutosave::setDraft(UISettings value) {
    if (store(draft_, value)) edited();
}

void SettingsAutosave::edited() {
    // Comes before the comparison, so an edit taken back to the base value leaves no timer behind.
    cancelTask();
    if (draft_ == base_) return;
    const bool immediate = draft_.autonomy != base_.autonomy || draft_.hiddenApps != base_.hiddenApps ||
                           draft_.prepareScreen != base_.prepareScreen || draft_.taskMinutes != base_.taskMinutes ||
                           draft_.taskRounds != base_.taskRounds;
    if (immediate) {
        flush();
        return;
    }
    task_ = scheduler_.after(delay, [this] {
        // The timer has already fired; clearing it keeps cancelTask() from calling its cancel
        // function.
        task_ = nullptr;
        flush();
    });
}

void SettingsAutosave::flush() {
    cancelTask();
    if (draft_ == base_) return;
    const UISettings current = hooks_.current();
    UISettings merged = SettingsMerge::merge(base_, draft_, current);
    merged.serverHours = current.serverHours;
    // The base goes first: edited() below then finds draft and base equal and returns instead of
    // flushing again.
    store(base_, merged);
    if (store(draft_, merged)) edited();
    if (merged != current) hooks_.save(merged);
}

void SettingsAutosave::incoming(const UISettings& incoming) {
    const UISettings merged = SettingsMerge::merge(base_, draft_, incoming);
    store(base_, incoming);
    if (store(draft_, merged)) edited();
}

}  // namespace ToviUI
