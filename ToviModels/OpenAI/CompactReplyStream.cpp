// The compact-reply side of OpenAIStreamParser: reply text goes to the
// scanner, each finished action into one ActionStream announced by a single
// tool call, and the reply is closed with a done action.
#include "ToviModels/OpenAI/OpenAIStreamParser.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMEvent;
namespace Text = ToviPlatform::Text;

namespace {

// Counts of zero mean nothing has been reported yet, and such a usage is not passed on.
bool hasUsage(const ToviCore::LLMUsage& usage) { return usage.inputTokens + usage.outputTokens > 0; }

std::string doneAction(const std::string& text, const std::optional<std::string>& next) {
    JSON::Object action{{"do", "done"}, {"text", text}};
    if (next) action["next"] = *next;
    return JSON(std::move(action)).text();
}

}  // namespace

// Text before the object goes through the think filter, since a brace inside thinking must not be
// taken for the start of the reply. Once the object has begun, text bypasses the filter and goes
// straight to the scanner.
void OpenAIStreamParser::routeCompact(std::string_view delta, Events& out) {
    std::string_view rest = delta;
    while (!rest.empty()) {
        if (scanner.objectStarted()) {
            compactText(rest, out);
            return;
        }
        std::size_t brace = rest.find('{');
        if (brace == std::string_view::npos) {
            if (std::string shown = think.feed(rest); !shown.empty()) compactText(shown, out);
            return;
        }
        if (std::string shown = think.feed(rest.substr(0, brace)); !shown.empty()) compactText(shown, out);
        // The brace opens the reply only if the filter is outside a thinking part and holds back
        // no undecided text. Otherwise the brace is fed to the filter and the search goes on
        // behind it.
        if (!think.inThink && think.pending.empty()) {
            compactText(rest.substr(brace), out);
            return;
        }
        if (std::string shown = think.feed("{"); !shown.empty()) compactText(shown, out);
        rest.remove_prefix(brace + 1);
    }
}

void OpenAIStreamParser::compactText(std::string_view text, Events& out) {
    CompactReplyScanner::Output got = scanner.feed(text);
    for (auto& action : got.actions) push(std::move(action), out);
    // With an action stream open, the reply text travels in the closing done action, so showing it
    // here would repeat it.
    if (actionStream || got.replyText.empty()) return;
    // Text under "reply" is held until next is known to be "done" or "ask". Without next, only
    // text under "done" is shown at once.
    bool final = scanner.next ? (*scanner.next == "done" || *scanner.next == "ask") : !scanner.textIsReply;
    if (!final) return;
    doneShown += got.replyText;
    showText(std::move(got.replyText), out);
}

void OpenAIStreamParser::push(std::string action, Events& out) {
    if (!actionStream) {
        actionStream = std::make_shared<ToviCore::ActionStream>();
        anyCallEmitted = true;
        std::string id = "reply_" + Text::lowercased(ToviPlatform::Crypto::uuid().substr(0, 8));
        out.push_back(LLMEvent::toolCall(ToviCore::ToolCall{id, compactTool.value_or(""), "", actionStream}));
    }
    // A stream first created at the end did not exist when finishCompact set the usage, so it gets
    // it here, before its action.
    if (atEnd && hasUsage(usage)) actionStream->setUsage(usage);
    actionStream->push(std::move(action));
}

bool OpenAIStreamParser::finishCompact(Events& out) {
    // Must be set before anything below can call push.
    atEnd = true;
    if (actionStream && hasUsage(usage)) actionStream->setUsage(usage);
    if (std::string rest = think.drain(); !rest.empty()) compactText(rest, out);

    auto whole = scanner.whole();
    if (!whole) {
        // Actions already handed out cannot be taken back, so the stream is closed and the reply
        // counts as handled.
        if (actionStream) {
            actionStream->finish();
            return true;
        }
        if (shownAny) return true;
        // A reply the output limit cut short is that, not a sign that the
        // server cannot keep to the schema.
        if (finishReason == "length") throw truncated();
        if (Text::trimmed(scanner.text).empty())
            throw LLMError(LLMError::Kind::server, "The model sent an empty reply.");
        compactFailed = true;
        return false;
    }
    auto pushRest = [&] {
        // Starts after the actions that were streamed: with 2 handed out and 3 parsed, only index
        // 2 is pushed.
        for (std::size_t i = static_cast<std::size_t>(scanner.actionCount); i < whole->actions.size(); ++i)
            push(whole->actions[i], out);
    };
    std::string replyText = Text::trimmed(scanner.text);
    if (whole->next) {
        pushRest();
        // Pushed even when the text is empty, which also guarantees that actionStream exists for
        // the next line.
        push(doneAction(whole->done, whole->next), out);
        actionStream->finish(replyText);
        return true;
    }
    bool blank = Text::trimmed(whole->done).empty();
    // A reply with no action and no text still yields one short wait, so a tool call is announced.
    if (whole->actions.empty() && blank && !actionStream && !shownAny) push(R"({"do":"wait","ms":200})", out);
    pushRest();
    if (actionStream) {
        if (!blank) push(doneAction(whole->done, std::nullopt), out);
        actionStream->finish(replyText);
    } else if (whole->done.size() > doneShown.size() && whole->done.compare(0, doneShown.size(), doneShown) == 0) {
        // Adds only what is missing: with "Hel" shown and "Hello" parsed, "lo" follows. If the
        // shown text is not the beginning of the parsed one, nothing is added.
        showText(whole->done.substr(doneShown.size()), out);
    }
    return true;
}

}  // namespace ToviModels
