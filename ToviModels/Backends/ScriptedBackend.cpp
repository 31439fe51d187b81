/*
 * Plays a list of prepared replies as if a model were streaming them, and checks any back-end with
 * a short trial turn. Sessions opened on one ScriptedBackend share its client and so draw from the
 * same script. Each stream() call takes its step and the settings it needs under the client's
 * lock, then waits and emits without it, so a slow reply does not block other callers. selfTest()
 * is independent of the script: it opens a session, limits the turn with a watchdog and turns
 * success or failure into one result.
 */
#include "ToviModels/Backends/ScriptedBackend.h"

#include <cmath>
#include <utility>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Loop/LoopTask.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMEvent;

// The label is copied first and moved into the client second. That order comes from the class,
// where label_ is declared before client; swapped, label_ would copy a moved-from string.
ScriptedBackend::ScriptedBackend(std::vector<Step> steps, double latency, double chunkDelay, std::string label,
                                 bool thinks, Timing timing)
    : label_(label),
      client(std::make_shared<ScriptedClient>(std::move(steps), latency, chunkDelay, std::move(label), thinks, timing)),
      timing_(timing) {}

LoopSession::Options ScriptedBackend::sessionOptions() {
    // The hosted back-ends' limits, with a short retry delay.
    LoopSession::Options options = ModelBackends::sessionOptions();
    options.retryDelay = 0.005;
    return options;
}

std::vector<ToviCore::LLMRequest> ScriptedBackend::requests() const { return client->requests(); }

// Hands on the same timing the client uses, so retry delays and scripted pauses run on one clock.
// The cancel token is not used.
std::shared_ptr<ToviCore::ModelSession> ScriptedBackend::makeSession(const ToviCore::SessionConfig& config,
                                                                     const std::shared_ptr<ToviCore::CancelToken>&) {
    return LoopSession::make(client, config, sessionOptions(), timing_);
}

// The delays, the thinking flag and the timing are const members, so they are read without the
// lock; the script, the forms and the records change and need it.
ScriptedClient::ScriptedClient(std::vector<Step> steps, double latency, double chunkDelay, std::string label,
                               bool thinks, Timing timing)
    : label_(std::move(label)),
      steps_(std::move(steps)),
      latency_(latency),
      chunkDelay_(chunkDelay),
      supportsThinking_(thinks),
      timing_(timing) {}

// Returns a copy made under the lock, so a caller can inspect it while another thread is
// streaming.
std::vector<ToviCore::LLMRequest> ScriptedClient::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void ScriptedBackend::setForms(ScriptedForms forms) { client->setForms(std::move(forms)); }

// Replaces the forms as a whole, including picture answers not yet used.
void ScriptedClient::setForms(ScriptedForms forms) {
    std::lock_guard<std::mutex> guard(lock_);
    forms_ = std::move(forms);
}

// Needs both the form switched on and a request that offers it. stream() does not consult this: it
// plays an Actions step whatever the answer here.
bool ScriptedClient::usesCompactReplies(const ToviCore::LLMRequest& request) const {
    std::lock_guard<std::mutex> guard(lock_);
    return forms_.compact && request.compact.has_value();
}

bool ScriptedClient::answersAboutPictures() const {
    std::lock_guard<std::mutex> guard(lock_);
    return forms_.pictures;
}

// Applies to replies that start afterwards, since stream() copies the value together with its
// step.
void ScriptedClient::reportUsage(std::optional<ToviCore::LLMUsage> usage) {
    std::lock_guard<std::mutex> guard(lock_);
    usage_ = usage;
}

// stream() copies the hook under the lock and calls it after releasing it, so the hook may itself
// call methods of this client.
void ScriptedClient::setPrepare(Prepare prepare) {
    std::lock_guard<std::mutex> guard(lock_);
    prepare_ = std::move(prepare);
}

std::vector<PictureQuestion> ScriptedClient::pictureQuestions() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pictureQuestions_;
}

// Takes the same path as answerCounted(), so the question is recorded and an answer used up; only
// the usage is dropped.
std::string ScriptedClient::answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                                   ToviCore::ReasoningEffort effort,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return answerCounted(question, jpeg, schema, effort, cancel).text;
}

ToviCore::PictureAnswer ScriptedClient::answerCounted(const std::string& question, const std::string& jpeg,
                                                      const std::string& schema, ToviCore::ReasoningEffort,
                                                      const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::optional<PictureStep> step;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Thrown before the question is recorded, so pictureQuestions() lists only questions asked
        // while the form was on.
        if (!forms_.pictures) throw LLMError(LLMError::Kind::badReply, "This model cannot be asked about a picture.");
        pictureQuestions_.push_back(PictureQuestion{question, jpeg, schema});
        if (!forms_.answers.empty()) {
            // The answer is taken before the wait below, so a question cancelled during the
            // latency still uses it up.
            step = std::move(forms_.answers.front());
            forms_.answers.erase(forms_.answers.begin());
        }
    }
    // A false return from the sleeper means the wait was cancelled. With zero latency the token is
    // not looked at here.
    if (latency_ > 0 && !timing_.sleeper->sleep(latency_, cancel.get())) throw ToviCore::CancellationError();
    if (!step) throw LLMError(LLMError::Kind::badReply, "The script has no answer left for a picture question.");
    if (const auto* error = std::get_if<LLMError>(&step->value)) throw *error;
    return std::get<ToviCore::PictureAnswer>(step->value);
}

void ScriptedClient::stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                            const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    // Stays in place when the script has run out, so further requests get a plain "Done." and not
    // an error, unlike picture questions.
    Step step = Step::text("Done.");
    std::int64_t number;
    Prepare prepare;
    std::optional<ToviCore::LLMUsage> usage;
    {
        // Recording the request, numbering it and taking its step happen under one lock, so
        // parallel requests cannot swap steps. Requests that later fail or are cancelled are
        // recorded too.
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        // Counts every request, not only tool replies: a text reply followed by a tool reply gives
        // the call id "call_2_0".
        number = ++counter_;
        usage = usage_;
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.erase(steps_.begin());
        }
        prepare = prepare_;
    }
    // Works on this call's own copy of the step, before its kind is examined, so the hook may even
    // replace one kind with another.
    if (prepare) prepare(step, request);
    auto pause = [&](double seconds) {
        if (seconds > 0 && !timing_.sleeper->sleep(seconds, cancel.get())) throw ToviCore::CancellationError();
    };
    // The body captures this call's locals by reference, so it must not run after stream()
    // returns.
    makeEventStream(
        [&](const EventEmitter& emit) {
            pause(latency_);
            // Comes after the latency but before any event, so a scripted failure looks like a
            // request that broke without output.
            if (const auto* fail = std::get_if<Step::Fail>(&step.value)) throw fail->error;
            if (const auto* text = std::get_if<Step::Text>(&step.value)) {
                std::size_t from = 0;
                // Splits at spaces and puts each space in front of the following piece: "All is
                // well" goes out as "All", " is", " well", which join to the exact text. An empty
                // text still emits one empty piece.
                for (bool first = true;; first = false) {
                    std::size_t space = text->text.find(' ', from);
                    std::string piece = text->text.substr(from, space == std::string::npos ? space : space - from);
                    if (!first) pause(chunkDelay_);
                    emit(LLMEvent::text(first ? piece : " " + piece));
                    if (space == std::string::npos) break;
                    from = space + 1;
                }
            } else if (const auto* tools = std::get_if<Step::Tools>(&step.value)) {
                for (std::size_t i = 0; i < tools->calls.size(); ++i) {
                    if (i > 0) pause(chunkDelay_);
                    emit(LLMEvent::toolCall(tools->calls[i]));
                }
            } else if (const auto* streamed = std::get_if<Step::Actions>(&step.value)) {
                auto stream = std::make_shared<ToviCore::ActionStream>();
                const std::string name = request.compact ? request.compact->toolName : "computer";
                // Sent before the first action, with empty arguments and the live stream, so the
                // receiver can take actions while they are still being pushed.
                emit(LLMEvent::toolCall(ToviCore::ToolCall{"call_" + std::to_string(number) + "_0", name, "", stream}));
                try {
                    for (std::size_t i = 0; i < streamed->actions.size(); ++i) {
                        if (i > 0) pause(chunkDelay_);
                        stream->push(streamed->actions[i]);
                    }
                } catch (...) {
                    // A cancelled pause would otherwise leave the stream neither finished nor
                    // failed. The rethrow then ends the request with the original error.
                    stream->fail("the connection to the model failed");
                    throw;
                }
                // Set before finish(), so the usage is in place when the stream ends.
                if (usage) stream->setUsage(*usage);
                stream->finish(streamed->text);
            } else if (const auto* tool = std::get_if<Step::Tool>(&step.value)) {
                emit(LLMEvent::toolCall(
                    ToviCore::ToolCall{"call_" + std::to_string(number) + "_0", tool->name, tool->arguments, nullptr}));
            }
            // Reached by each kind of step except Fail, which has thrown. Without a usage to
            // report, the event carries a default one.
            emit(LLMEvent::done(usage.value_or(ToviCore::LLMUsage{})));
        },
        onEvent, cancel);
}

std::string selfTestDetail(const std::exception& error) {
    const auto* llm = dynamic_cast<const LLMError*>(&error);
    std::string message = llm ? llm->message : std::string(error.what());
    // The hint depends on the wording at the start of the message as well as the error kind; other
    // network errors keep their text unchanged.
    if (llm && llm->kind == LLMError::Kind::network && message.starts_with("The secure connection to https://"))
        message +=
            " If this server has no TLS (a model server on your own network often does not), write its "
            "address with http:// in front.";
    return message;
}

namespace {

// Shared between selfTest() and the turn's callbacks, which hold it by shared pointer and may run
// on other threads. The time is in seconds from the start.
struct Box {
    std::mutex lock;
    std::optional<double> firstToken;
    bool called = false;
};

std::string roundedMs(double ms) { return std::to_string(std::llround(ms)) + " ms"; }

}  // namespace

SelfTestResult selfTest(ToviCore::ModelBackend& backend, double timeoutSeconds, Timing timing) {
    ToviCore::SessionConfig config(
        "You are checking that tools work. Call the ping tool once, then reply with the single word: ready.",
        {ToviCore::ToolSpec{"ping", "Checks the connection. Call it once.",
                            R"({"type":"object","properties":{"note":{"type":"string"}}})"}},
        ToviCore::ReasoningEffort::low, 256, 1, std::nullopt, 4096);
    // Taken before the session is opened, so the reported time includes opening it.
    const double start = timing.clock->now();
    auto since = [&] { return (timing.clock->now() - start) * 1000; };

    std::shared_ptr<ToviCore::ModelSession> session;
    try {
        session = backend.makeSession(config, nullptr);
    } catch (const std::exception& e) {
        // Returns directly because there is no watchdog or session to clean up yet. An
        // UnavailableBackend ends here, with its stored sentence as the detail.
        return SelfTestResult{false, since(), selfTestDetail(e)};
    } catch (...) {
        return SelfTestResult{false, since(), "The model could not be reached."};
    }

    ToviPlatform::ThreadGroup watching("tovi.model.check");
    auto watchdog = LoopTask::start(
        watching, [session, timeoutSeconds, timing](const std::shared_ptr<ToviCore::CancelToken>& token) {
            // The second check covers a cancel that arrives just as the sleep runs out, when the
            // turn may already be over.
            if (timing.sleeper->sleep(timeoutSeconds, token.get()) && !token->isCancelled()) session->interrupt();
        });
    auto box = std::make_shared<Box>();
    // Each return after this point must go through here. The watchdog is stopped and waited for
    // first, so it cannot interrupt a session that is being closed.
    auto end = [&](SelfTestResult result) {
        watchdog->cancel();
        watchdog->wait();
        // Waits for the interrupted loop to wind down before the caller's clock may go.
        session->close();
        return result;
    };

    ToviCore::TurnResult turn;
    try {
        turn = session->turn(
            {ToviCore::LLMPart::text("Run the check now.")},
            [box, start, timing](const ToviCore::SessionEvent& event) {
                if (!std::holds_alternative<ToviCore::SessionEvent::FirstToken>(event.value)) return;
                std::lock_guard<std::mutex> guard(box->lock);
                // Only the first one counts; the request that follows the tool result may report
                // another.
                if (!box->firstToken) box->firstToken = timing.clock->now() - start;
            },
            [box](const ToviCore::ToolCall&) {
                {
                    std::lock_guard<std::mutex> guard(box->lock);
                    box->called = true;
                }
                ToviCore::ToolResult result;
                result.ok = true;
                result.text = "pong";
                return result;
            },
            nullptr);
    } catch (const std::exception& e) {
        // Measured before end(), whose waiting would otherwise be added to the time.
        double ms = since();
        return end(SelfTestResult{false, ms, selfTestDetail(e)});
    } catch (...) {
        double ms = since();
        return end(SelfTestResult{false, ms, "The model call failed."});
    }

    double ms;
    bool called;
    {
        std::lock_guard<std::mutex> guard(box->lock);
        // Stored in seconds and reported in milliseconds: 0.42 becomes 420. If no first token was
        // reported, the whole elapsed time stands in.
        ms = box->firstToken ? *box->firstToken * 1000 : since();
        called = box->called;
    }
    // Tested before the tool call, so a model that called ping but did not finish in time still
    // fails. The cast drops fractions: 7.9 is shown as 7.
    if (turn.interrupted)
        return end(SelfTestResult{false, ms,
                                  "The model did not finish within " +
                                      std::to_string(static_cast<std::int64_t>(timeoutSeconds)) + " seconds."});
    // The tool call alone decides; the wording of the final reply is not compared with "ready".
    if (called) return end(SelfTestResult{true, ms, "Your model works: first token in " + roundedMs(ms) + "."});
    return end(
        SelfTestResult{false, ms,
                       "The model answered (first token in " + roundedMs(ms) +
                           ToviCore::AssistantName::named(
                               ") but did not call the test tool. @NAME@ needs a model that supports tool calls.")});
}

}  // namespace ToviModels
