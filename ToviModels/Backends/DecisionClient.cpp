/*
 * Asks a decision model a batch of questions in one POST and turns its JSON reply into answers
 * keyed by question name. decide checks the questions and the address, builds the body, runs the
 * request on a thread of its own and waits for the outcome, the deadline or a cancel, whichever
 * comes first. The thread and the caller share just a one-shot result and a cancel token, so the
 * caller can leave while the request is still ending. The reply is read leniently: the helpers
 * accept several shapes for a choice, a number or a set of probabilities, and leave a field empty
 * when none fits.
 */
#include "ToviModels/Backends/DecisionClient.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <variant>

#include "ToviCore/Models/ServerAddress.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::DecisionAnswer;
using ToviCore::DecisionQuestion;
using ToviCore::LLMError;
namespace Text = ToviPlatform::Text;

namespace {

const std::string provider = "The decision model";

std::string blankTrimmed(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespaces); }

// A finite number: a JSON number, or a string that reads wholly as one.
std::optional<double> number(const JSON* value) {
    if (!value) return std::nullopt;
    std::optional<double> n;
    if (value->kind() == JSON::Case::integer || value->kind() == JSON::Case::number) {
        n = value->doubleValue();
    } else if (const std::string* s = value->stringValue()) {
        std::string text = blankTrimmed(*s);
        // strtod skips leading white space by itself, so text that still starts with a newline
        // after the trim is refused here.
        if (text.empty() || Text::inSet(static_cast<unsigned char>(text[0]), Text::CharSet::whitespacesAndNewlines))
            return std::nullopt;
        char* end = nullptr;
        double parsed = std::strtod(text.c_str(), &end);
        // The whole text must be used up: "0.7" passes, while "0.7x" stops at the x and gives
        // nothing.
        if (end != text.c_str() + text.size()) return std::nullopt;
        n = parsed;
    }
    // strtod also reads "inf" and "nan", and gives infinity for a number too large for a double;
    // none of these gets through.
    if (n && !std::isfinite(*n)) return std::nullopt;
    return n;
}

// Gives null both for a missing key and for a value that is not a string, so callers can try the
// next key.
const std::string* string(const JSON& object, std::string_view key) {
    const JSON* v = object[key];
    return v ? v->stringValue() : nullptr;
}

// Takes a bare string as the choice, or an object in which "choice" goes before "label". Any other
// shape gives an answer with nothing set.
DecisionAnswer choiceAnswer(const JSON& member, const std::vector<std::string>& labels) {
    DecisionAnswer answer;
    if (const std::string* s = member.stringValue()) {
        answer.choice = *s;
    } else if (member.objectValue()) {
        if (const std::string* c = string(member, "choice"))
            answer.choice = *c;
        else if (const std::string* l = string(member, "label"))
            answer.choice = *l;
        if (const JSON* p = member["probabilities"])
            answer.probabilities = NemotronDecisionClient::probabilities(*p, labels);
        answer.confidence = number(member["confidence"]);
    }
    return answer;
}

DecisionAnswer yesNoAnswer(const JSON& member) {
    DecisionAnswer answer;
    if (member.objectValue()) {
        answer.yes = number(member["noul"]);
        // Reached when "noul" is missing or not a readable number, so a usable "noul" wins over
        // "probability".
        if (!answer.yes) answer.yes = number(member["probability"]);
        answer.confidence = number(member["confidence"]);
    } else {
        answer.yes = number(&member);
    }
    return answer;
}

// Writes one key and string value, both escaped. Commas are left to the caller.
void writeMember(std::string& out, std::string_view key, std::string_view value) {
    JSON::writeString(key, out);
    out += ':';
    JSON::writeString(value, out);
}

// scheme://authority and the path of a URL.
std::pair<std::string, std::string> splitPath(const std::string& url) {
    std::size_t sep = url.find("://");
    std::size_t from = sep == std::string::npos ? 0 : sep + 3;
    std::size_t slash = url.find('/', from);
    if (slash == std::string::npos) return {url, ""};
    return {url.substr(0, slash), url.substr(slash)};
}

}  // namespace

NemotronDecisionClient::NemotronDecisionClient(const std::string& baseURL, const std::string& model,
                                               const std::optional<std::string>& apiKey, Timing timing)
    : endpoint_(endpoint(baseURL)), model_(Text::trimmed(model)), session_(HTTP::makeSession(30)), timing_(timing) {
    // Trimming is just for the blank test; the key itself is kept as given.
    if (apiKey && !blankTrimmed(*apiKey).empty()) apiKey_ = *apiKey;
}

NemotronDecisionClient::~NemotronDecisionClient() { session_->finishTasksAndInvalidate(); }

// Completes the address by what its path already ends in: a path of /v1 becomes /v1/systemone, and
// an empty path gets /v1/systemone as a whole.
std::string NemotronDecisionClient::endpoint(std::string_view base) {
    std::string url = OpenAICompatibleClient::url(base);
    auto [head, path] = splitPath(url);
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Trailing slashes were cut from path, not from url, so a complete address is returned just as
    // it came from OpenAICompatibleClient::url.
    if (path.ends_with("/systemone")) return url;
    if (path.ends_with("/v1")) return head + path + "/systemone";
    return head + path + "/v1/systemone";
}

// Falls back from the model name to the server's host and then to a plain word, so the part after
// the dot is never empty.
std::string NemotronDecisionClient::label() const {
    std::string name = model_;
    if (name.empty()) name = ToviPlatform::Http::splitURL(endpoint_).host;
    if (name.empty()) name = "server";
    return "Decision \u00B7 " + name;
}

void NemotronDecisionClient::check(const std::vector<DecisionQuestion>& questions) {
    if (questions.empty() || questions.size() > maxQuestions)
        throw LLMError(LLMError::Kind::badReply, "The decision model takes 1 to 512 questions per request.");
    // Names become keys of one JSON object in the request and of the answer map, so two equal ones
    // could not be told apart.
    std::set<std::string> names;
    for (const auto& q : questions)
        if (!names.insert(q.name).second)
            throw LLMError(LLMError::Kind::badReply, "Two decision questions have the same name.");
    for (const auto& q : questions) {
        const auto* choice = q.kind.asChoice();
        if (!choice) continue;
        if (choice->options.empty() || choice->options.size() > maxOptions)
            throw LLMError(LLMError::Kind::badReply, "The decision model takes 1 to 256 options per question.");
        // A new set for each question: labels are keys within that question's criteria, so two
        // questions may share a label.
        std::set<std::string> labels;
        for (const auto& option : choice->options)
            if (!labels.insert(option.label).second)
                throw LLMError(LLMError::Kind::badReply, "Two options of \"" + q.name + "\" have the same label.");
    }
}

// The text is built by hand, in the caller's order of questions and options. One yes-or-no
// question gives {"model":"m","state":"s","questions":{"q":{"type":"noul","instructions":"i"}}}; a
// choice also gets "criteria", which maps labels to descriptions.
std::string NemotronDecisionClient::body(const std::string& model, const std::string& state,
                                         const std::vector<DecisionQuestion>& questions) {
    std::string out = "{";
    // An empty model leaves the member out instead of sending an empty name.
    if (!model.empty()) {
        writeMember(out, "model", model);
        out += ',';
    }
    writeMember(out, "state", state);
    out += ",\"questions\":{";
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const auto& q = questions[i];
        if (i) out += ',';
        JSON::writeString(q.name, out);
        out += ":{";
        const auto* choice = q.kind.asChoice();
        writeMember(out, "type", choice ? "choice" : "noul");
        out += ',';
        writeMember(out, "instructions", q.instructions);
        if (choice) {
            out += ",\"criteria\":{";
            for (std::size_t j = 0; j < choice->options.size(); ++j) {
                if (j) out += ',';
                writeMember(out, choice->options[j].label, choice->options[j].description);
            }
            out += '}';
        }
        out += '}';
    }
    out += "}}";
    return out;
}

// Reads three shapes: a list of objects with a label and a number, a list of bare numbers, and an
// object from label to number. The labels argument matters for bare numbers alone, which are
// matched by position: [0.2, 0.8] with labels a and b gives a 0.2 and b 0.8.
std::map<std::string, double> NemotronDecisionClient::probabilities(const JSON& json,
                                                                    const std::vector<std::string>& labels) {
    std::map<std::string, double> out;
    if (const JSON::Array* list = json.arrayValue()) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const JSON& element = (*list)[i];
            if (element.objectValue()) {
                const std::string* label = nullptr;
                // The first key holding a string wins; the number below is looked for in the same
                // way.
                for (const char* key : {"label", "choice", "option", "name", "key"})
                    if ((label = string(element, key))) break;
                std::optional<double> p;
                for (const char* key : {"probability", "prob", "p"})
                    if ((p = number(element[key]))) break;
                if (label && p) out[*label] = *p;
            } else if (auto p = number(&element); p && i < labels.size()) {
                // Numbers beyond the last label have no option to belong to and are ignored.
                out[labels[i]] = *p;
            }
        }
    } else if (const JSON::Object* object = json.objectValue()) {
        for (const auto& [label, value] : *object) {
            // A value may be the number itself or an object that holds it under "probability".
            std::optional<double> p = value.objectValue() ? number(value["probability"]) : number(&value);
            if (p) out[label] = *p;
        }
    }
    return out;
}

// Goes by the questions asked, so names in the reply that nobody asked for are ignored.
NemotronDecisionClient::Answers NemotronDecisionClient::parseAnswers(const JSON& json,
                                                                     const std::vector<DecisionQuestion>& questions) {
    Answers answers;
    const JSON* members = json["answers"];
    if (!members || !members->objectValue()) return answers;
    for (const auto& q : questions) {
        const JSON* member = (*members)[q.name];
        // An unanswered question gets no entry, so callers must expect fewer answers than
        // questions. A member that is there but unreadable does get an entry, with nothing set.
        if (!member) continue;
        if (const auto* choice = q.kind.asChoice()) {
            std::vector<std::string> labels;
            for (const auto& option : choice->options) labels.push_back(option.label);
            answers[q.name] = choiceAnswer(*member, labels);
        } else {
            answers[q.name] = yesNoAnswer(*member);
        }
    }
    return answers;
}

NemotronDecisionClient::Answers NemotronDecisionClient::decide(const std::string& state,
                                                               const std::vector<DecisionQuestion>& questions,
                                                               std::chrono::duration<double> timeout,
                                                               const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    check(questions);
    // The state and the options describe the person's screen: never over plain http to another machine.
    if (!ToviCore::ServerAddress::secureOrLocal(endpoint_))
        throw LLMError(LLMError::Kind::notConfigured,
                       "The decision model's server must use https unless it runs on this computer.");
    HTTPRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (apiKey_) request.headers.emplace_back("Authorization", "Bearer " + *apiKey_);
    request.body = body(model_, state, questions);
    const double seconds = timeout.count();
    // The floor keeps the transfer's own limit above zero even for a zero or negative timeout. The
    // wait below uses the unraised seconds.
    request.timeout = std::max(seconds, 0.05);

    // The request runs on a thread of its own so that a hung connection
    // cannot hold the caller past its time limit.
    using Outcome = std::variant<std::string, LLMError>;
    auto shot = ToviCore::OneShot<Outcome>::make();
    auto requestToken = ToviCore::CancelToken::make();
    // Everything is captured by value, shared pointers included, and this is left out: the thread
    // may go on after decide has thrown and its locals are gone.
    requests_.start([session = session_, request, requestToken, shot] {
        try {
            shot->resolve(HTTP::get(*session, request, provider, requestToken));
        } catch (const LLMError& e) {
            shot->resolve(e);
        } catch (...) {
            // Other exceptions must become an outcome as well, or the caller would wait out its
            // whole time limit and be told of a slow answer.
            shot->resolve(LLMError(LLMError::Kind::network, "The decision model could not be reached."));
        }
    });

    auto got = shot->waitFor(*timing_.sleeper, timing_.clock->now() + seconds, cancel.get());
    // Done on every way out of the wait. After a timeout or a cancel it tells the request to end,
    // which matters because the destructor waits for these threads.
    requestToken->cancel("decided");
    // Comes before the other outcomes, so a cancelled caller is told it was stopped even if an
    // answer or the deadline arrived at the same moment.
    if (cancel && cancel->isCancelled()) throw stoppedError();
    if (!got) throw LLMError(LLMError::Kind::network, "The decision model took too long to answer.");
    // A server may quote the key back; it stays out of every sentence.
    if (const auto* error = std::get_if<LLMError>(&*got)) {
        if (error->kind == LLMError::Kind::cancelled) throw stoppedError();
        throw HTTP::hidingKey(*error, apiKey_);
    }
    JSON json = HTTP::wholeBody(std::get<std::string>(*got), provider);
    // An error member set to null counts as no error. A real one wins even if answers are present.
    if (const JSON* error = json.objectValue() ? json["error"] : nullptr; error && !error->isNull())
        throw HTTP::hidingKey(LLMError(LLMError::Kind::server, "The decision model reported an error: " +
                                                                   OpenAIStreamParser::errorText(*error)),
                              apiKey_);
    // parseAnswers gives an empty map for missing answers, so the difference is made here: an
    // empty answers object is a valid reply, while a missing one, or one that is not an object,
    // throws.
    if (const JSON* answers = json.objectValue() ? json["answers"] : nullptr; answers && answers->objectValue())
        return parseAnswers(json, questions);
    throw LLMError(LLMError::Kind::badReply, "The decision model sent a reply without answers.");
}

}  // namespace ToviModels
