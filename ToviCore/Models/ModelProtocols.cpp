/*
 * Supplies the fallback behaviour for clients and sessions that do not override the optional
 * calls. Picture questions end in one shared error, and the counted form and the turn with a
 * thinking flag forward to the simpler virtual call, so a subclass that overrides only that one
 * serves both.
 */
#include "ToviCore/Models/ModelProtocols.h"

namespace ToviCore {

LLMError pictureQuestionsUnsupported() {
    return LLMError(LLMError::Kind::badReply, "This model cannot be asked about a picture.");
}

std::string LLMClient::answer(const std::string&, const std::string&, const std::string&, ReasoningEffort,
                              const std::shared_ptr<CancelToken>&) {
    throw pictureQuestionsUnsupported();
}

PictureAnswer LLMClient::answerCounted(const std::string& question, const std::string& jpeg, const std::string& schema,
                                       ReasoningEffort effort, const std::shared_ptr<CancelToken>& cancel) {
    // The call is virtual, so a subclass's own answer() runs here; the empty second member means
    // no usage is known.
    return PictureAnswer{answer(question, jpeg, schema, effort, cancel), std::nullopt};
}

TurnResult ModelSession::turn(const std::vector<LLMPart>& input, bool, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<CancelToken>& cancel) {
    // Overload resolution picks the four-argument turn, which each subclass must implement, so
    // this does not call itself.
    return turn(input, onEvent, onToolCall, cancel);
}

std::string ModelSession::answer(const std::string&, const std::string&, const std::string&,
                                 const std::shared_ptr<CancelToken>&) {
    throw pictureQuestionsUnsupported();
}

PictureAnswer ModelSession::answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema, const std::shared_ptr<CancelToken>& cancel) {
    return PictureAnswer{answer(question, jpeg, schema, cancel), std::nullopt};
}

}  // namespace ToviCore
