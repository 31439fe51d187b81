#pragma once
// Hand-over of a streaming one-object reply's action items from the model
// client (the producer) to the engine (the one reader). Thread-safe; the
// stream's state is shared with cancellation handlers, so it outlives a
// reader that was cancelled late.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"

namespace ToviCore {

class CancelToken;

class ActionStream {
public:
    // What the reader gets.
    struct Item {
        // One complete action element, as JSON text.
        struct Action {
            std::string json;
            bool operator==(const Action&) const = default;
        };
        // The stream failed; a sentence saying why.
        struct Failed {
            std::string message;
            bool operator==(const Failed&) const = default;
        };
        // Ended normally, or this reader is not to wait any longer.
        struct End {
            bool operator==(const End&) const = default;
        };
        using Value = std::variant<Action, Failed, End>;
        Value value;

        Item() : value(End{}) {}
        template <class T>
        requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Item>)Item(T&& payload)
            : value(std::forward<T>(payload)) {}

        static Item action(std::string json) { return Item(Action{std::move(json)}); }
        static Item failed(std::string message) { return Item(Failed{std::move(message)}); }
        static Item end() { return Item(End{}); }

        const Action* asAction() const { return std::get_if<Action>(&value); }
        const Failed* asFailed() const { return std::get_if<Failed>(&value); }
        [[nodiscard]] bool isEnd() const { return std::holds_alternative<End>(value); }

        bool operator==(const Item&) const = default;
    };

    ActionStream();
    ~ActionStream();
    ActionStream(const ActionStream&) = delete;
    ActionStream& operator=(const ActionStream&) = delete;

    // Producer side. Pushes after the end are dropped; the first ending wins.
    void push(std::string actionJSON);
    void setUsage(LLMUsage usage);
    void finish(std::optional<std::string> text = std::nullopt);
    void fail(std::string message);

    // Reader side. Blocks until an action is ready or the stream ends. A
    // second reader supersedes the first (which gets end); cancelling the
    // token releases the waiting reader with end without ending the stream.
    Item next(const std::shared_ptr<CancelToken>& cancel = nullptr);

    [[nodiscard]] bool isEnded() const;
    // Every action accepted, in arrival order.
    [[nodiscard]] std::vector<std::string> actions() const;
    // The whole reply text when given at the end, else {"actions":[…]} built
    // from the accepted actions as they are.
    [[nodiscard]] std::string argumentsJSON() const;
    std::optional<LLMUsage> usage() const;
    // Whether a reader is blocked in next() (for diagnostics and tests).
    [[nodiscard]] bool hasWaitingReader() const;

    struct State;

private:
    void end(Item item, std::optional<std::string> text);

    std::shared_ptr<State> state_;
};

}  // namespace ToviCore
