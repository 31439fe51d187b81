#pragma once
// Hands the actions of one call of the computer tool out one at a time, in
// batch order. A call whose arguments still stream is read object by object
// as the model client completes them: sight names are resolved first and the
// parser's messages are renumbered to the action's place in the batch.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ToviAgent/ActionLanguage/ParseIssue.h"
#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

class ActionFeed {
public:
    struct Entry {
        ParseResult result;
        std::optional<std::string> note;
        std::optional<Sight::Found> seen;
        std::optional<Sight::Look> look;
    };
    // Finds one ask in the picture; may wait for the model.
    using Resolver = std::function<std::variant<ToviCore::Point, Sight::Miss>(const Sight::Ask&)>;

    ActionFeed(const ToviCore::ToolCall& call, const std::optional<std::string>& toolName,
               std::optional<ToviCore::Observation> observation, Resolver sight, std::string noSight);

    // The next result, or none when the batch is over (or ended by failure:
    // see cutOff). Waits for the stream and the resolver.
    [[nodiscard]] std::optional<ParseResult> next(const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr);
    bool streamed() const { return stream != nullptr; }

    std::deque<Entry> ready;
    std::shared_ptr<ToviCore::ActionStream> stream;
    std::optional<ToviCore::Observation> observation;
    Resolver sight;  // empty when pictures cannot be asked about
    std::int64_t count = 0;
    std::optional<std::string> cutOff;
    std::optional<std::string> note;
    std::optional<Sight::Found> seen;
    std::optional<Sight::Look> look;
    std::optional<Sight::Miss::Kind> missKind;
    std::optional<std::string> missedWhat;
    bool halted = false;  // set by the caller: sight names are no longer resolved
    std::string noSight;

private:
    ParseResult take();
    ParseIssue refuse(std::int64_t n, const std::string& why);
};

}  // namespace ToviAgent
