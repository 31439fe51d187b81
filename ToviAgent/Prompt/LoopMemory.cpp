#include "ToviAgent/Prompt/LoopMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviPlatform/Text/ShortHash.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

std::vector<LoopMemory::Entry>::iterator find(std::vector<LoopMemory::Entry>& entries, const std::string& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const LoopMemory::Entry& e) { return e.key == key; });
}

bool known(const LoopMemory::Entry& entry, const ScreenState& state) {
    return std::any_of(entry.states.begin(), entry.states.end(), [&](const ScreenState& s) { return s.same(state); });
}

}  // namespace

ScreenState::ScreenState(const ToviCore::Observation& look, std::optional<std::vector<std::uint8_t>> thumbnail)
    : thumb(std::move(thumbnail)) {
    ObservationRenderer::Hasher h;
    h.add(look.app.has_value());
    if (look.app) h.add(static_cast<std::int64_t>(look.app->pid));
    h.add(look.windowTitle);
    h.add(look.url.has_value());
    if (look.url) h.add(*look.url);
    h.add(look.notice.has_value());
    if (look.notice) h.add(*look.notice);
    auto listed = ObservationRenderer::listedElements(look);
    h.add(static_cast<std::int64_t>(listed.size()));
    frames.reserve(listed.size());
    for (const auto* element : listed) {
        const auto& e = *element;
        h.add(e.id);
        h.add(e.role);
        h.add(e.label);
        h.add(e.value);
        h.add(e.enabled);
        frames.push_back(e.frame);
    }
    structure = h.state;
}

bool ScreenState::same(const ScreenState& other) const {
    if (structure != other.structure) return false;
    if (frames.size() != other.frames.size()) return false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& a = frames[i];
        const auto& b = other.frames[i];
        if (std::abs(a.x - b.x) > 16 || std::abs(a.y - b.y) > 16 || std::abs(a.w - b.w) > 16 ||
            std::abs(a.h - b.h) > 16)
            return false;
    }
    if (thumb.has_value() != other.thumb.has_value()) return false;
    if (!thumb) return true;
    if (thumb->size() != other.thumb->size()) return false;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < thumb->size(); ++i)
        if (std::abs(int((*thumb)[i]) - int((*other.thumb)[i])) > 40 && ++differing > 16) return false;
    return true;
}

std::optional<LoopMemory::Entry> LoopMemory::entry(const std::string& key) const {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == entries.end()) return std::nullopt;
    return *it;
}

bool LoopMemory::refuses(const std::string& key, const ScreenState& from) const {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    return it != entries.end() && it->strikes >= 4 && known(*it, from);
}

std::optional<LoopMemory::Entry> LoopMemory::strike(const std::string& key) {
    auto it = find(entries, key);
    if (it == entries.end()) return std::nullopt;
    Entry changed = std::move(*it);
    entries.erase(it);
    ++changed.strikes;
    entries.push_back(changed);
    return changed;
}

LoopMemory::Entry LoopMemory::record(const std::string& key, const std::string& label, const ScreenState& after) {
    Entry changed;
    auto it = find(entries, key);
    if (it == entries.end()) {
        changed = Entry{key, label, {after}, 0, 1};
    } else {
        changed = std::move(*it);
        entries.erase(it);
        if (known(changed, after)) {
            ++changed.strikes;
        } else {
            changed.states.push_back(after);
            if (changed.states.size() > maxStates)
                changed.states.erase(
                    changed.states.begin(),
                    changed.states.begin() + static_cast<std::ptrdiff_t>(changed.states.size() - maxStates));
            changed.strikes = 0;
        }
        ++changed.runs;
    }
    changed.label = label;
    entries.push_back(changed);
    if (entries.size() > maxEntries)
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - maxEntries));
    return changed;
}

std::string LoopMemory::stepKey(const ToviCore::Action& action, const Sight::Names* seen,
                                const ToviCore::Observation* look) {
    std::string key = seen ? Sight::key(action, *seen) : ActionCodec::describe(action, look);
    // The description quotes a long text only in part: the whole text tells two apart.
    const std::string* text = nullptr;
    if (const auto* type = action.as<ToviCore::Action::Type>()) text = &type->text;
    if (const auto* set = action.as<ToviCore::Action::SetValue>()) text = &set->value;
    if (text && text->size() > shownWhole) key += "#" + ToviPlatform::Text::shortHash(*text);
    return key;
}

std::string LoopMemory::batchKey(const std::vector<std::string>& stepKeys) {
    return ToviPlatform::Text::joined(stepKeys, "|");
}

std::string LoopMemory::refusal(const Entry& entry, bool pictures) {
    return "not run: you have done this " + std::to_string(entry.runs) +
           " times with no lasting effect on the screen. Do something different: read the screen" +
           (pictures ? " and the picture" : "") + " again and find what is actually wrong";
}

std::string LoopMemory::note(const Entry& entry, bool pictures) {
    return "You have now done " + entry.label + " " + std::to_string(entry.runs) +
           " times, and the screen keeps coming back to how it already was after it: it has had no lasting effect. "
           "Do something different: read the screen" +
           (pictures ? " and the picture" : "") + " again and find what is actually wrong.";
}

}  // namespace ToviAgent
