/*
 * Passes action items from a producer to one blocking reader, directly when the reader is waiting
 * and through a queue when it is not. push, the two endings, next and the cancellation handler
 * share one State under its lock. Whoever takes the waiter out of the state under that lock is the
 * one to resolve it, after unlocking, so no two of them resolve the same waiter. Queued items are
 * read before the ending, which then stays for later reads.
 */
#include "ToviCore/Models/ActionStream.h"

#include <deque>
#include <mutex>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviCore {

using Waiter = OneShot<ActionStream::Item>;

struct ActionStream::State {
    std::mutex lock;
    // Never holds items while a waiter is stored: push queues only when nobody waits, and next
    // stores a waiter only when the queue is empty.
    std::deque<std::string> queue;
    // Keeps every accepted action even after the reader has taken it, for actions and
    // argumentsJSON.
    std::vector<std::string> all;
    // Set once and never replaced; having a value is also what closes the stream to pushes.
    std::optional<Item> ending;
    std::shared_ptr<Waiter> waiter;
    std::optional<std::string> raw;
    std::optional<LLMUsage> usage;

    // The stored waiter, removed under the lock; resumed by the caller after
    // the lock is released.
    std::shared_ptr<Waiter> takeWaiterLocked() { return std::exchange(waiter, nullptr); }
};

ActionStream::ActionStream() : state_(std::make_shared<State>()) {}

ActionStream::~ActionStream() = default;

void ActionStream::push(std::string actionJSON) {
    std::shared_ptr<Waiter> waiting;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->ending) return;
        // Copied, because the string itself is moved later, either into the queue or to the
        // waiter.
        state_->all.push_back(actionJSON);
        waiting = state_->takeWaiterLocked();
        if (!waiting) state_->queue.push_back(std::move(actionJSON));
    }
    if (waiting) waiting->resolve(Item::action(std::move(actionJSON)));
}

// Works after the ending too, so counts that arrive late are kept; the last call wins.
void ActionStream::setUsage(LLMUsage usage) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->usage = usage;
}

void ActionStream::finish(std::optional<std::string> text) { end(Item::end(), std::move(text)); }

void ActionStream::fail(std::string message) { end(Item::failed(std::move(message)), std::nullopt); }

void ActionStream::end(Item item, std::optional<std::string> text) {
    std::shared_ptr<Waiter> waiting;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->ending) return;
        // Copied, since the waiter is given the item itself below.
        state_->ending = item;
        if (text) state_->raw = std::move(text);
        waiting = state_->takeWaiterLocked();
    }
    if (waiting) waiting->resolve(std::move(item));
}

ActionStream::Item ActionStream::next(const std::shared_ptr<CancelToken>& cancel) {
    auto waiter = Waiter::make();
    std::shared_ptr<Waiter> superseded;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // The order of these checks matters. After push(A), push(B) and fail, next gives A, then
        // B, then the failure on each further call. A cancelled token still receives queued items
        // and the ending; it only keeps the reader from blocking.
        if (!state_->queue.empty()) {
            Item item = Item::action(std::move(state_->queue.front()));
            state_->queue.pop_front();
            return item;
        }
        if (state_->ending) return *state_->ending;
        if (cancel && cancel->isCancelled()) return Item::end();
        superseded = std::exchange(state_->waiter, waiter);
    }
    if (superseded) superseded->resolve(Item::end());

    std::optional<std::int64_t> key;
    if (cancel) {
        // Releases this reader only: a newer reader that took its place keeps waiting.
        std::weak_ptr<State> weakState = state_;
        // Held weakly, so a handler still registered with the token keeps neither the state nor
        // the waiter alive; if either is gone there is nobody to release.
        std::weak_ptr<Waiter> weakWaiter = waiter;
        key = cancel->addHandler([weakState, weakWaiter] {
            auto state = weakState.lock();
            auto mine = weakWaiter.lock();
            if (!state || !mine) return;
            bool released = false;
            {
                std::lock_guard<std::mutex> guard(state->lock);
                // False when a push, an ending or a newer reader has already taken this waiter,
                // which is then theirs to resolve.
                if (state->waiter == mine) {
                    state->waiter = nullptr;
                    released = true;
                }
            }
            if (released) mine->resolve(Item::end());
        });
    }
    Item item = waiter->wait();
    // The token may outlive this call, so the handler is taken off it.
    if (cancel) cancel->removeHandler(key);
    return item;
}

// Can be true while queued items are still unread.
bool ActionStream::isEnded() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->ending.has_value();
}

std::vector<std::string> ActionStream::actions() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->all;
}

std::string ActionStream::argumentsJSON() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Only finish can supply this text; after fail the reply is built from the items. Actions
    // {"a":1} and {"b":2} give {"actions":[{"a":1},{"b":2}]}, none gives an empty list, and before
    // the ending the result covers what has arrived so far.
    if (state_->raw) return *state_->raw;
    std::string text = "{\"actions\":[";
    for (std::size_t i = 0; i < state_->all.size(); ++i) {
        if (i > 0) text += ",";
        text += state_->all[i];
    }
    return text + "]}";
}

std::optional<LLMUsage> ActionStream::usage() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->usage;
}

bool ActionStream::hasWaitingReader() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->waiter != nullptr;
}

}  // namespace ToviCore
