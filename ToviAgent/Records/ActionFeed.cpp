/*
 * Turns one tool call into parse results that next() returns one by one. A complete call is parsed
 * whole in the constructor and waits in the ready queue. A streamed call is read item by item:
 * sight names become points, the action is parsed as a batch of one, and the results join the same
 * queue. take() empties that queue from the front and leaves the entry's note, seen and look in
 * the fields, so a caller reads them before calling next() again.
 */
#include "ToviAgent/Records/ActionFeed.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;

ActionFeed::ActionFeed(const ToviCore::ToolCall& call, const std::optional<std::string>& toolName,
                       std::optional<ToviCore::Observation> look_, Resolver resolver, std::string noSightText)
    : stream(call.stream), observation(std::move(look_)), sight(std::move(resolver)), noSight(std::move(noSightText)) {
    if (stream) return;
    for (auto& noted : ActionCodec::parseNoted(call.arguments, toolName, observation ? &*observation : nullptr))
        ready.push_back(Entry{std::move(noted.result), std::move(noted.note), std::nullopt, std::nullopt});
}

ParseResult ActionFeed::take() {
    Entry entry = std::move(ready.front());
    ready.pop_front();
    note = std::move(entry.note);
    seen = std::move(entry.seen);
    look = std::move(entry.look);
    return std::move(entry.result);
}

// Sets count to the refused action's number, so the refusal uses up a place and the action after
// it gets n + 1.
ParseIssue ActionFeed::refuse(std::int64_t n, const std::string& why) {
    count = n;
    return ParseIssue{n, "Action " + std::to_string(n) + ": " + why, std::nullopt};
}

std::optional<ParseResult> ActionFeed::next(const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    for (;;) {
        // Cleared on entry so that a miss from an earlier call is not taken for one of this call.
        missKind.reset();
        missedWhat.reset();
        if (!ready.empty()) return take();
        if (!stream) return std::nullopt;

        ToviCore::ActionStream::Item item = stream->next(cancel);
        if (const auto* failed = item.asFailed()) {
            cutOff = failed->message;
            return std::nullopt;
        }
        const auto* object = item.asAction();
        if (!object) return std::nullopt;

        const std::int64_t n = count + 1;
        std::string text = object->json;
        std::optional<Json> parsed = JC::parse(text);
        // JSON that is not an object skips the sight step, but its text still goes to the parser
        // below, which decides what to report.
        if (parsed && !parsed->is_object()) parsed.reset();
        std::optional<Sight::Look> itemLook = parsed ? Sight::look(*parsed) : std::nullopt;

        std::optional<Sight::Found> found;
        std::optional<std::string> sightNote;
        const Sight::Names names = parsed ? Sight::wanted(*parsed) : Sight::Names{};
        if (!halted && parsed && !LiveLoop::isLoop(*parsed) && !names.isEmpty()) {
            if (!sight) return refuse(n, noSight);
            Sight::Points points;
            for (const Sight::Ask& ask : names.all()) {
                // An ask named twice in one action goes to the resolver once, and both uses share
                // the point.
                if (points.count(ask)) continue;
                if (ask.problem) return refuse(n, *ask.problem);
                auto answer = sight(ask);
                if (const auto* miss = std::get_if<Sight::Miss>(&answer)) {
                    ParseIssue issue = refuse(n, miss->message);
                    missKind = miss->kind;
                    missedWhat = ToviPlatform::Text::lowercased(ask.text());
                    return issue;
                }
                points.emplace(ask, std::get<ToviCore::Point>(answer));
            }
            const std::string rewritten = JC::encode(Sight::resolved(*parsed, points));
            if (ToviPlatform::Text::isValidUTF8(rewritten)) text = rewritten;
            Sight::Found f{names, {}};
            // Keeps one point per name in the order of names, repeats included, so the two lists
            // line up.
            for (const Sight::Ask& ask : names.all()) f.points.push_back(points.at(ask));
            found = std::move(f);
            sightNote = Sight::note(names, points);
        }

        const auto results = ActionCodec::parseNoted("{\"actions\":[" + text + "]}", std::nullopt,
                                                     observation ? &*observation : nullptr);
        for (const auto& noted : results) {
            if (const ParseIssue* issue = issueOf(noted.result)) {
                // The parser saw a batch of one and so speaks of action 1. With n = 4, "Action 1:
                // why" loses its first 8 characters and becomes "Action 4: why".
                ParseIssue renumbered = *issue;
                renumbered.index = n;
                if (renumbered.message.starts_with("Action 1"))
                    renumbered.message = "Action " + std::to_string(n) + renumbered.message.substr(8);
                ready.push_back(Entry{std::move(renumbered), std::nullopt, std::nullopt, std::nullopt});
                continue;
            }
            std::string joined;
            for (const std::optional<std::string>& part : {sightNote, noted.note})
                if (part && !part->empty()) joined += (joined.empty() ? "" : "; ") + *part;
            ready.push_back(Entry{noted.result, joined.empty() ? std::nullopt : std::optional<std::string>(joined),
                                  found, itemLook});
        }
        count += static_cast<std::int64_t>(results.size());
        // If the parser returned nothing for this item, the loop goes on to the next one.
        if (!ready.empty()) return take();
    }
}

}  // namespace ToviAgent
