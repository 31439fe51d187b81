/*
 * Keeps a table from each character to the key and modifiers that type it on the current keyboard
 * layout. The table is built on the main executor when there is one and swapped in under a lock,
 * so lookups on other threads work on a finished snapshot. Queued builds and the source observer
 * hold the shared State weakly and do nothing once it is gone. Until a table with entries exists,
 * stroke answers from the US layout. attachKeyboardLayout gives the actuator its layout and starts
 * the first build.
 */
#include "ToviAct/Text/KeyboardLayout.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/Waits.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;

namespace {

struct ModifierState {
    std::uint32_t state;
    std::uint64_t flags;
};

// The order matters: makeTable keeps the first stroke found for a character, so one without
// modifiers wins over shift, then option, then both.
constexpr std::array<ModifierState, 4> modifierStates{{
    {P::ModifierState::none, 0},
    {P::ModifierState::shift, KeyCodes::shiftFlag},
    {P::ModifierState::option, KeyCodes::optionFlag},
    {P::ModifierState::shift | P::ModifierState::option, KeyCodes::shiftFlag | KeyCodes::optionFlag},
}};

// Both ends are included, so 0 to 50 gives 51 codes. The upper end must stay below 65535, or the
// 16-bit counter wraps and the loop never ends.
std::vector<std::uint16_t> codes(std::uint16_t from, std::uint16_t to) {
    std::vector<std::uint16_t> out;
    for (auto c = from; c <= to; ++c) out.push_back(c);
    return out;
}

// The typing keys (0…50, 93, 94), then the others (65…127).
const std::array<std::vector<std::uint16_t>, 2>& keyLists() {
    static const std::array<std::vector<std::uint16_t>, 2> lists = [] {
        auto typing = codes(0, 50);
        typing.push_back(93);
        typing.push_back(94);
        return std::array<std::vector<std::uint16_t>, 2>{typing, codes(65, 127)};
    }();
    return lists;
}

KeyboardLayout::Table strokesOf(P::KeyboardLayouts& layouts, const P::InputSource& source, std::uint32_t keyboardType) {
    if (!source.hasLayoutData) return {};
    return KeyboardLayout::makeTable([&](std::uint16_t code, std::uint32_t state) -> std::optional<std::string> {
        // Fresh for each key, so a dead key probed earlier cannot combine with the next one.
        std::uint32_t deadKeyState = 0;
        const auto out =
            layouts.translate(source, code, P::KeyAction::down, state, keyboardType, true, deadKeyState, 8);
        // Only output of exactly one UTF-16 unit is kept; empty results, longer strings and
        // characters that need a surrogate pair are left out.
        if (out.status != 0 || out.text.size() != 1) return std::nullopt;
        return P::Text::fromUTF16(out.text);
    });
}

}  // namespace

struct KeyboardLayout::State {
    State(P::MainExecutor* executor, ActClock clock) : main(executor), time(clock) {}

    P::MainExecutor* const main;
    const ActClock time;
    std::shared_ptr<P::KeyboardLayouts> layouts;  // none: no layouts to read
    std::optional<P::KeyboardLayouts::ObserverToken> observer;

    // Guards the four fields below it. The layouts are read outside it, which keeps a slow build
    // from blocking lookups.
    mutable std::mutex lock;
    std::string sourceID;
    // Replaced whole and never edited, so a reader that copied the pointer keeps a consistent
    // table through a rebuild.
    std::shared_ptr<const Table> strokes = std::make_shared<Table>();
    bool built = false;
    bool queued = false;  // a build waits on the main executor

    // Without a main executor any thread may build.
    [[nodiscard]] bool onMain() const { return !main || main->isMainThread(); }

    [[nodiscard]] bool isBuilt() const {
        std::lock_guard<std::mutex> guard(lock);
        return built;
    }

    // Main thread only.
    void rebuild() {
        Table table;
        std::string id;
        if (layouts) {
            const auto type = layouts->keyboardType();
            if (auto current = layouts->currentKeyboardLayoutSource()) {
                table = strokesOf(*layouts, *current, type);
                // Lets cmd+c work on a layout such as Russian, where no key types a Latin c: the
                // ASCII-capable layout supplies the missing letters.
                if (auto ascii = layouts->currentASCIICapableKeyboardLayoutSource())
                    table.merge(strokesOf(*layouts, *ascii, type));  // the current layout's entries stay
                id = current->id;
            }
        }
        auto made = std::make_shared<const Table>(std::move(table));
        std::lock_guard<std::mutex> guard(lock);
        sourceID = std::move(id);
        strokes = std::move(made);
        // Set even when no source was found and the table is empty, so lookups do not build again
        // each time; a change of source still does.
        built = true;
    }

    void buildUnlessBuilt() {
        if (!isBuilt()) rebuild();
    }

    // Queues one build on the main executor; true when one was already queued.
    bool queueBuild(const std::shared_ptr<State>& self) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (queued) return true;
            queued = true;
        }
        main->post([weak = std::weak_ptr<State>(self)] {
            auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard<std::mutex> guard(state->lock);
                // Cleared before the build, so a request arriving during it can queue another;
                // buildUnlessBuilt makes an extra one cheap.
                state->queued = false;
            }
            state->buildUnlessBuilt();
        });
        return false;
    }
};

// The given clock and sleeper are used only as a pair. If one is missing both come from the
// system, since a wait timed by one and slept by the other would not add up.
KeyboardLayout::KeyboardLayout(Setup setup)
    : state_(std::make_shared<State>(
          setup.main, ActClock{setup.clock && setup.sleeper ? *setup.clock : ToviCore::systemTime().clock,
                               setup.clock && setup.sleeper ? *setup.sleeper : ToviCore::systemTime().sleeper})) {
    state_->layouts = P::desktop().keyboardLayoutsFacility;
    if (!state_->layouts) return;
    // The notice comes on whatever thread changed the source; the table is
    // rebuilt on the main thread.
    state_->observer = state_->layouts->addSourceChangedObserver([weak = std::weak_ptr<State>(state_)] {
        auto state = weak.lock();
        if (!state) return;
        // Calls rebuild and not buildUnlessBuilt, because a table that is already built belongs to
        // the old source.
        if (!state->main) {
            state->rebuild();
            return;
        }
        state->main->post([weak] {
            if (auto later = weak.lock()) later->rebuild();
        });
    });
}

KeyboardLayout::~KeyboardLayout() {
    if (state_->layouts && state_->observer) state_->layouts->removeSourceChangedObserver(*state_->observer);
}

// Off the main thread this only queues the build and returns, so isWarm may still be false
// afterwards.
void KeyboardLayout::warmUp() {
    if (state_->onMain()) {
        state_->buildUnlessBuilt();
        return;
    }
    if (!state_->isBuilt()) (void)state_->queueBuild(state_);
}

bool KeyboardLayout::isWarm() const { return state_->isBuilt(); }

std::string KeyboardLayout::currentLayoutID() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->sourceID;
}

std::optional<KeyStroke> KeyboardLayout::stroke(std::string_view character) {
    // The table holds lowercased characters, so "A" finds the stroke of "a", without shift.
    const auto key = P::Text::lowercased(character);
    if (!state_->isBuilt()) {
        if (state_->onMain()) {
            state_->rebuild();
        } else {
            (void)state_->queueBuild(state_);
            // The token is never cancelled and the poll's answer is dropped: if the build is still
            // not done, usable stays false and the US layout answers below.
            const ToviCore::CancelToken never;
            (void)poll(100, 5, never, state_->time, [&] { return state_->isBuilt(); });
        }
    }
    std::shared_ptr<const Table> table;
    bool usable = false;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        table = state_->strokes;
        usable = state_->built && !table->empty();
    }
    if (auto hit = table->find(key); hit != table->end()) return hit->second;
    // A miss in a usable table is final, because a US key code could type something else on this
    // layout.
    if (usable) return std::nullopt;
    const auto& us = KeyCodes::usLayout();
    if (auto hit = us.find(key); hit != us.end()) return hit->second;
    return std::nullopt;
}

KeyPlanner::Resolver KeyboardLayout::resolver() {
    // Captures this, so the resolver must not outlive the KeyboardLayout; planKeys uses it within
    // one call.
    return [this](std::string_view key) { return stroke(key); };
}

KeyboardLayout::Table KeyboardLayout::makeTable(const Probe& probe) {
    Table table;
    // The typing keys go through all four modifier states before the other keys are tried. On a US
    // layout "+" is therefore shift with code 24, not the keypad's 69, although the keypad needs
    // no modifier.
    for (const auto& list : keyLists()) {
        for (const auto& modifier : modifierStates) {
            for (auto code : list) {
                auto text = probe(code, modifier.state);
                if (!text) continue;
                auto lower = P::Text::lowercased(*text);
                const auto scalars = P::Text::scalars(lower);
                // Skips control characters, such as what return gives, and text that lowercasing
                // turned into several scalars.
                if (scalars.size() != 1 || P::Text::isControl(scalars.front())) continue;
                // emplace leaves an existing entry alone, which is what makes the loop order
                // decide.
                table.emplace(std::move(lower), KeyStroke{.code = code, .flags = modifier.flags});
            }
        }
    }
    return table;
}

}  // namespace ToviAct

namespace ToviAct {

void MacActuator::attachKeyboardLayout(std::shared_ptr<KeyboardLayout> given, ToviPlatform::MainExecutor* main) {
    // A layout passed in keeps its own clock; one made here waits by the actuator's time.
    keyboardLayout_ = given ? std::move(given)
                            : std::make_shared<KeyboardLayout>(KeyboardLayout::Setup{
                                  .main = main, .clock = &time_.clock, .sleeper = &time_.sleeper});
    keyboardLayout_->warmUp();
}

}  // namespace ToviAct
