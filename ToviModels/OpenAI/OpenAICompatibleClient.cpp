/*
 * Talks to servers that take OpenAI-style chat completions, and adapts to what each one turns out
 * to support. A streamed request goes from stream through produce, which picks between the short
 * reply schema, native tools and tools described in text, then through runCompact or run to
 * exchange, where a parser turns server data into events. When a server refuses a feature, produce
 * retries without it and sets a flag so that later requests skip the failed attempt. Those flags,
 * the remembered call extras, the stream count and the current warm-up token are shared between
 * threads and guarded by lock_. Warm-ups, picture questions and the model list use plain
 * whole-reply requests on the same session.
 */
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"

#include <algorithm>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMRequest;
namespace Text = ToviPlatform::Text;
namespace Http = ToviPlatform::Http;

namespace {

// Bounds the memory a long-lived client spends on call extras; rememberExtras evicts beyond it.
constexpr std::size_t maxRememberedExtras = 400;
// Stands in for an address that cannot be made into a URL. The .invalid ending is reserved and
// does not resolve in public DNS, so requests to it fail instead of reaching some other host.
constexpr const char* placeholderURL = "http://unreadable-address.invalid";

bool isASCIIAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text reads as an absolute URL with a host: scheme, "://", an
// authority with a non-empty host and an optional numeric port, then only
// characters a URL may carry.
bool isValidURL(std::string_view text) {
    auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0 || !isASCIIAlpha(text[0])) return false;
    for (char c : text.substr(0, sep))
        if (!isASCIIAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    // Reading each byte as unsigned puts UTF-8 bytes at 0x80 and above, so the range test refuses
    // them along with spaces and control characters.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F ||
            std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    std::string_view rest = text.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Anything up to the last @ is user information and must not be taken for the host.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    // A bracketed IPv6 host has colons of its own, so the port is looked for after the bracket.
    // For "[::1]:8080" close is 4, the host is "[::1]" and the port "8080"; "[]" has close at 1
    // and is refused.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else {
        // Splits at the first colon, so an unbracketed "a:b:c" gives the port "b:c", which the
        // digit test at the end turns down.
        if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        for (char c : host)
            if (!isASCIIAlpha(c) && !isDigit(c) &&
                std::string_view("-._~%!$&'()*+,;=").find(c) == std::string_view::npos)
                return false;
    }
    if (host.empty()) return false;
    // all_of is true for an empty range, so a missing port passes. The port is limited by its
    // length, not by its numeric value.
    return std::all_of(port.begin(), port.end(), isDigit) && port.size() <= 5;
}

// Only the haystack is lowercased, so needles must be given in lower case or they cannot match.
bool contains(std::string_view haystack, std::initializer_list<const char*> needles) {
    std::string lower = Text::lowercased(haystack);
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* n) { return lower.find(n) != std::string::npos; });
}

// An error without a status, such as one raised before the server replied, matches no list.
bool statusIn(const LLMError& error, std::initializer_list<std::int64_t> statuses) {
    return error.status && std::find(statuses.begin(), statuses.end(), *error.status) != statuses.end();
}

// Header names are compared without regard to case and the old entry is removed first, so the last
// call for a name wins and no duplicate is sent.
void setHeader(Http::Headers& headers, const std::string& name, const std::string& value) {
    auto same = [&](const auto& h) { return Text::lowercased(h.first) == Text::lowercased(name); };
    headers.erase(std::remove_if(headers.begin(), headers.end(), same), headers.end());
    headers.emplace_back(name, value);
}

// The request for a whole JSON reply with its own time-out.
HTTPRequest wholeReply(HTTPRequest request, double timeout) {
    // Replaces the event-stream Accept header that makeURLRequest sets on requests with a body.
    setHeader(request.headers, "Accept", "application/json");
    request.timeout = timeout;
    return request;
}

LLMError noAnswer(const std::string& provider) {
    return LLMError(LLMError::Kind::badReply, provider + " sent a reply without an answer in it.");
}

const ToviPlatform::Logger& clientLog() {
    static const ToviPlatform::Logger log("Tovi", "models");
    return log;
}

// The address is normalised here because the client's config is const once built; the constructor
// itself takes baseURL as given.
std::shared_ptr<OpenAICompatibleClient> preset(OpenAICompatibleConfig config) {
    config.baseURL = OpenAICompatibleClient::url(config.baseURL);
    return std::make_shared<OpenAICompatibleClient>(std::move(config));
}

}  // namespace

// The member is named through this-> because the parameter of the same name has already been moved
// from. This relies on config being declared before session_ in the class.
OpenAICompatibleClient::OpenAICompatibleClient(Config config, Timing timing)
    : config(std::move(config)), session_(HTTP::makeSession(this->config.requestTimeout)), timing_(timing) {}

OpenAICompatibleClient::~OpenAICompatibleClient() { session_->finishTasksAndInvalidate(); }

std::string OpenAICompatibleClient::url(std::string_view typed) {
    std::string text = Text::trimmed(typed);
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (text.find("://") != std::string::npos) return text;
    // The http form is a trial, needed because the host can be split out only once there is a
    // scheme.
    std::string withHTTP = "http://" + text;
    std::string scheme = "https://";
    if (isValidURL(withHTTP)) {
        std::string host = Http::splitURL(withHTTP).host;
        // Private addresses and bare names such as "nas", with neither dot nor colon, get plain
        // http; other hosts keep https.
        if (HTTP::isPrivateHost(withHTTP) || host.find_first_of(".:") == std::string::npos) scheme = "http://";
    }
    std::string result = scheme + text;
    return isValidURL(result) ? result : placeholderURL;
}

// --- Presets ------------------------------------------------------------------

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::openAI(const std::string& model,
                                                                       const std::string& key) {
    // Differs from the other presets in sending the output limit as maxCompletionTokens.
    return preset({.baseURL = "https://api.openai.com/v1",
                   .apiKey = key,
                   .model = model,
                   .providerName = "OpenAI",
                   .parallelToolCalls = true,
                   .sendReasoningEffort = true,
                   .maxTokensField = Config::MaxTokensField::maxCompletionTokens,
                   .requestTimeout = 60});
}

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::openRouter(const std::string& model,
                                                                           const std::string& key) {
    return preset({.baseURL = "https://openrouter.ai/api/v1",
                   .apiKey = key,
                   .model = model,
                   .providerName = "OpenRouter",
                   .extraHeaders = {{"X-Title", std::string(ToviCore::AssistantName::display)}},
                   .parallelToolCalls = true,
                   .sendReasoningEffort = true,
                   .maxTokensField = Config::MaxTokensField::maxTokens,
                   .requestTimeout = 60});
}

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::gemini(const std::string& model,
                                                                       const std::string& key) {
    // parallelToolCalls stays absent and sendReasoningEffort stays false here, unlike in the two
    // presets above.
    return preset({.baseURL = "https://generativelanguage.googleapis.com/v1beta/openai",
                   .apiKey = key,
                   .model = model,
                   .providerName = "Gemini",
                   .maxTokensField = Config::MaxTokensField::maxTokens,
                   .requestTimeout = 60});
}

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::selfHosted(const std::string& baseURL,
                                                                           const std::string& model,
                                                                           const std::optional<std::string>& apiKey) {
    std::optional<std::string> key = apiKey;
    // A key of nothing but blanks counts as no key, so no Authorization header with an empty token
    // is sent.
    if (key && Text::trimmed(*key, Text::CharSet::whitespaces).empty()) key.reset();
    // Tool support differs between such servers, so detection is on: a refusal of tools makes
    // produce switch to the text form.
    return preset({.baseURL = baseURL,
                   .apiKey = key,
                   .model = model,
                   .providerName = "Self-hosted",
                   .autoDetectToolSupport = true,
                   .maxTokensField = Config::MaxTokensField::maxTokens,
                   .requestTimeout = 60});
}

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::ollama(const std::string& model) {
    // Needs no key. The time-out is three times that of the hosted presets, which leaves a local
    // model longer to produce its first output.
    return preset({.baseURL = "http://localhost:11434/v1",
                   .model = model,
                   .providerName = "Ollama",
                   .autoDetectToolSupport = true,
                   .maxTokensField = Config::MaxTokensField::maxTokens,
                   .requestTimeout = 180});
}

std::shared_ptr<OpenAICompatibleClient> OpenAICompatibleClient::lmStudio(const std::string& model) {
    return preset({.baseURL = "http://localhost:1234/v1",
                   .model = model,
                   .providerName = "LM Studio",
                   .autoDetectToolSupport = true,
                   .maxTokensField = Config::MaxTokensField::maxTokens,
                   .requestTimeout = 180});
}

// --- Small queries --------------------------------------------------------------

std::string OpenAICompatibleClient::label() const { return config.providerName + " \u00B7 " + config.model; }

// Takes lock_, which is not recursive, as do the four getters after it. Code that already holds
// the lock must read the fields directly, as produce does.
bool OpenAICompatibleClient::toolsOff() const {
    std::lock_guard<std::mutex> guard(lock_);
    return toolsOff_;
}
bool OpenAICompatibleClient::compactOff() const {
    std::lock_guard<std::mutex> guard(lock_);
    return compactOff_;
}
bool OpenAICompatibleClient::thinkingRefused() const {
    std::lock_guard<std::mutex> guard(lock_);
    return thinkingRefused_;
}
int OpenAICompatibleClient::streamingCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return streaming_;
}
// Returns a copy, so a request body can be built from it without holding the lock while another
// stream adds extras.
OpenAICompatibleClient::Extras OpenAICompatibleClient::callExtras() const {
    std::lock_guard<std::mutex> guard(lock_);
    return callExtras_;
}

bool OpenAICompatibleClient::usesTextToolFallback() const { return toolsOff() || !config.supportsTools; }

// Prewarm relies on a true result meaning that request.compact is present. The test must stay in
// step with the one in produce, or a warm-up would send a different body from the real request.
bool OpenAICompatibleClient::usesCompactReplies(const LLMRequest& request) const {
    return config.compactReplies && request.compact && !compactOff();
}

bool OpenAICompatibleClient::supportsThinking() const {
    if (!config.thinkingEffort) return false;
    // Trimmed and lowercased first, so " Off " also counts as no thinking.
    std::string word = Text::lowercased(Text::trimmed(*config.thinkingEffort, Text::CharSet::whitespaces));
    return !word.empty() && word != "off" && !thinkingRefused();
}

// Both the status and a word in the message must match. A 400 about something else returns false,
// and runCompact then treats the refusal as uncertain.
bool OpenAICompatibleClient::rejectsSchema(const LLMError& error) {
    return statusIn(error, {400, 404, 422, 501}) &&
           contains(error.message, {"response_format", "json_schema", "schema", "grammar", "guided", "structured"});
}

bool OpenAICompatibleClient::rejectsTools(const LLMError& error) {
    return statusIn(error, {400, 422, 501}) && contains(error.message, {"tool", "function"});
}

HTTPRequest OpenAICompatibleClient::makeURLRequest(const std::string& path, const std::optional<JSON>& body,
                                                   const std::optional<std::string>& schema) const {
    HTTPRequest request;
    request.url = config.baseURL + "/" + path;
    // A starting value: wholeReply and warm put their own over it, and streams pass
    // config.requestTimeout to the transport separately.
    request.timeout = 60;
    if (body) {
        request.method = "POST";
        request.body = withSchema(*body, schema);
        setHeader(request.headers, "Content-Type", "application/json");
        setHeader(request.headers, "Accept", "text/event-stream");
    }
    if (config.apiKey) setHeader(request.headers, "Authorization", "Bearer " + *config.apiKey);
    // Set last so that a configured header replaces any of the same name above, Authorization
    // included.
    for (const auto& [name, value] : config.extraHeaders) setHeader(request.headers, name, value);
    return request;
}

// --- Streaming ------------------------------------------------------------------

void OpenAICompatibleClient::stream(const LLMRequest& request, const EventHandler& onEvent, const Cancel& cancel) {
    std::shared_ptr<ToviCore::CancelToken> warm;
    {
        // Raising the count and taking the warm-up token happen under one lock. A prewarm running
        // at the same time therefore either sees the count and does not send, or has stored its
        // token in time to be cancelled here.
        std::lock_guard<std::mutex> guard(lock_);
        ++streaming_;
        warm = std::move(warmTask_);
        warmTask_.reset();
    }
    // Cancelled after the lock is released, so whatever the cancellation sets off can take lock_
    // itself.
    if (warm) warm->cancel("a stream opened");
    // Lowers the count in a destructor so that it also falls when the stream throws; a count left
    // too high would stop every later prewarm.
    struct Lowered {
        OpenAICompatibleClient& client;
        ~Lowered() {
            std::lock_guard<std::mutex> guard(client.lock_);
            --client.streaming_;
        }
    } lowered{*this};
    makeEventStream([&](const Emit& emit) { produce(request, emit, cancel); }, onEvent, cancel);
}

// Reading the old value and setting the flag in one locked step means that two streams failing
// together log a single notice. Nothing here clears the flag again, so it lasts for the life of
// the client.
void OpenAICompatibleClient::giveUpCompact() {
    bool was;
    {
        std::lock_guard<std::mutex> guard(lock_);
        was = compactOff_;
        compactOff_ = true;
    }
    if (!was)
        clientLog().notice(ToviCore::AssistantName::named("@NAME@: ") + config.providerName +
                           " could not be held to the short reply schema; using tool calls from now on.");
}

void OpenAICompatibleClient::markThinkingRefused() {
    bool was;
    {
        std::lock_guard<std::mutex> guard(lock_);
        was = thinkingRefused_;
        thinkingRefused_ = true;
    }
    if (!was)
        clientLog().notice(
            ToviCore::AssistantName::named("@NAME@: ") + config.providerName +
            " refused a request at the thinking effort; thinking requests go at the base effort from now on.");
}

// Each fallback gets a fresh request and parser, and its flag is set according to what the outcome
// proves. Errors that fit no fallback go to the caller.
void OpenAICompatibleClient::produce(const LLMRequest& original, const Emit& emit, const Cancel& cancel) {
    bool toolsOffNow, compactOffNow, thinkingRefusedNow;
    {
        // One snapshot serves the whole call, so a flag changed by a parallel stream cannot alter
        // the choice halfway through.
        std::lock_guard<std::mutex> guard(lock_);
        toolsOffNow = toolsOff_;
        compactOffNow = compactOff_;
        thinkingRefusedNow = thinkingRefused_;
    }
    LLMRequest request = original;
    if (thinkingRefusedNow) request.thinking = false;
    LLMRequest plain = request;
    plain.thinking = false;
    // Dropping thinking is worth a retry only if it changes the effort sent; with equal efforts
    // the retry would repeat the refused value.
    const bool thinkingMatters = request.thinking && reasoningEffort(request, config) != reasoningEffort(plain, config);
    const bool fallback = toolsOffNow || !config.supportsTools;
    // Detection needs tools in the request and native tools still in use; without it, a refusal of
    // tools is not answered with the text form.
    const bool detect = config.autoDetectToolSupport && config.supportsTools && !request.tools.empty() && !fallback;
    const bool compact = config.compactReplies && request.compact && !compactOffNow;

    const LLMRequest* toolRequest = &request;
    if (compact) {
        std::optional<CompactUnsupported> refusal;
        try {
            runCompact(request, emit, cancel);
            return;
        } catch (const CompactUnsupported& e) {
            refusal = e;
        }
        // A 400 or 422 may be about the effort and not the schema, so the compact form is tried
        // once more without thinking. Success proves the effort was at fault and keeps compact
        // replies on.
        if (thinkingMatters && refusal->cause && statusIn(*refusal->cause, {400, 422})) {
            try {
                runCompact(plain, emit, cancel);
                markThinkingRefused();
                return;
            } catch (const CompactUnsupported& e) {
                refusal = e;
                // Refused both ways, so the tool request below also goes without thinking, which
                // rules out another thinking retry there.
                toolRequest = &plain;
            }
        }
        // A certain refusal turns compact replies off at once and goes on to the ordinary run
        // below. An uncertain one might mean the request itself is bad, so compact is given up
        // only after a tool run has succeeded.
        if (refusal->certain) {
            giveUpCompact();
        } else {
            try {
                run(*toolRequest, fallback, detect, emit, cancel);
            } catch (const LLMError& e) {
                // Both forms failed, so the first refusal is reported, being the answer to the
                // request as first meant.
                if (refusal->cause) throw *refusal->cause;
                throw;
            }
            giveUpCompact();
            return;
        }
    }

    const LLMRequest& r = *toolRequest;
    try {
        run(r, fallback, detect, emit, cancel);
        return;
    } catch (const LLMError& e) {
        // A refusal that names tools is handled as such even when thinking is on, because dropping
        // the effort would not cure it.
        const bool refusesTools = detect && rejectsTools(e);
        if (statusIn(e, {400, 422}) && thinkingMatters && r.thinking && !refusesTools) {
            // The flag is set after this returns; if the plain request fails too, its error leaves
            // from here and thinking stays enabled.
            run(plain, fallback, detect, emit, cancel);
            markThinkingRefused();
            return;
        }
        if (!refusesTools) throw;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set before the retry, so later requests start with text tools even if the retry fails
        // for another reason.
        toolsOff_ = true;
    }
    // Detection is off now because tools are already described in text, and no further fallback
    // follows.
    run(r, true, false, emit, cancel);
}

LLMError OpenAICompatibleClient::scrubbed(LLMError error) const {
    // The configured sentence replaces the server's words entirely, while the status is kept so
    // that callers can still test it.
    if (config.refusedSentence && error.kind == LLMError::Kind::unauthorized)
        return LLMError(LLMError::Kind::unauthorized, *config.refusedSentence, error.status);
    return HTTP::hidingKey(std::move(error), config.apiKey);
}

void OpenAICompatibleClient::exchange(const HTTPRequest& request, OpenAIStreamParser& parser, const Emit& emit,
                                      const Cancel& cancel) {
    try {
        exchangeOnce(request, parser, emit, cancel);
    } catch (const LLMError& e) {
        throw scrubbed(e);
    }
}

// Feeds the parser from either kind of reply. When streamSSE hands back a raw body instead of
// events, that body is parsed as JSON and passed through the same parser, piece by piece if it is
// an array of chunks.
void OpenAICompatibleClient::exchangeOnce(const HTTPRequest& request, OpenAIStreamParser& parser, const Emit& emit,
                                          const Cancel& cancel) {
    auto feed = [&](std::string_view data) {
        for (const auto& event : parser.consume(data)) emit(event);
    };
    auto raw = HTTP::streamSSE(
        *session_, request, config.providerName, config.requestTimeout,
        [&](const SSEEvent& event) { feed(event.data); }, cancel, timing_);
    if (raw) {
        JSON whole = HTTP::wholeBody(*raw, config.providerName);
        if (const auto* chunks = whole.arrayValue())
            for (const auto& chunk : *chunks) feed(chunk.text());
        else
            feed(whole.text());
    }
    // Checked before finish, so a reply without any choice ends as an error and not as a normal
    // completion.
    if (!parser.sawChoice) throw noAnswer(config.providerName);
    for (const auto& event : parser.finish()) emit(event);
}

void OpenAICompatibleClient::runCompact(const LLMRequest& request, const Emit& emit, const Cancel& cancel) {
    if (!request.compact) throw CompactUnsupported(true, std::nullopt);
    const auto& form = *request.compact;
    HTTPRequest http = makeURLRequest("chat/completions", compactBody(request, form, config), form.schema);
    std::set<std::string> names;
    OpenAIStreamParser parser(false, names, false, form.toolName);
    try {
        exchange(http, parser, emit, cancel);
    } catch (const LLMError& e) {
        // Unsupported is reported only while nothing has been shown and no call emitted, because
        // produce answers it by sending again. After visible output, a second attempt would repeat
        // text or run an action twice.
        if (!parser.anyCallEmitted && !parser.shownAny) {
            if (rejectsSchema(e)) throw CompactUnsupported(true, e);
            if (statusIn(e, {400, 422})) throw CompactUnsupported(false, e);
        }
        // An action stream already opened is told of the failure before the throw, so its reader
        // is not left waiting for more input.
        if (parser.actionStream) parser.actionStream->fail(e.message);
        throw;
    } catch (...) {
        if (parser.actionStream) parser.actionStream->fail("the connection to the model failed");
        throw;
    }
    // Here the exchange itself succeeded but the parser could not hold the reply to the form, so
    // the refusal is certain and has no server error as its cause.
    if (parser.compactFailed) throw CompactUnsupported(true, std::nullopt);
}

void OpenAICompatibleClient::run(const LLMRequest& request, bool fallback, bool detect, const Emit& emit,
                                 const Cancel& cancel) {
    Extras extras = callExtras();
    HTTPRequest http = makeURLRequest("chat/completions", body(request, config, fallback, extras), std::nullopt);
    std::set<std::string> names;
    for (const auto& tool : request.tools) names.insert(tool.name);
    // Text is read for calls when tools were sent in text form, or while detecting, when the model
    // may write a call as text.
    OpenAIStreamParser parser(!request.tools.empty() && fallback, names, detect);
    exchange(http, parser, emit, cancel);
    // Text calls found while detecting are served as calls; only a refusal
    // of tools by the server turns native tools off.
    rememberExtras(parser);
}

// callExtras_ finds extras by call id and extraOrder_ keeps the ids in order of arrival; the two
// must hold the same ids. An id already known is skipped, since queueing it twice would make a
// later eviction remove it too early.
void OpenAICompatibleClient::rememberExtras(const OpenAIStreamParser& parser) {
    if (parser.extras.empty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& id : parser.extraIds) {
        if (callExtras_.count(id)) continue;
        callExtras_.emplace(id, parser.extras.at(id));
        extraOrder_.push_back(id);
    }
    // With 400 ids stored, a reply adding two brings the queue to 402, and the two oldest leave
    // both containers.
    while (extraOrder_.size() > maxRememberedExtras) {
        callExtras_.erase(extraOrder_.front());
        extraOrder_.pop_front();
    }
}

// --- Side requests ----------------------------------------------------------------

void OpenAICompatibleClient::warm() {
    try {
        HTTPRequest request = makeURLRequest("models", std::nullopt, std::nullopt);
        // Short, because the reply is discarded and nothing depends on it.
        request.timeout = 5;
        HTTP::get(*session_, request, config.providerName);
    } catch (...) {
        // A warm-up only opens the connection early; the real request reports any failure.
    }
}

void OpenAICompatibleClient::prewarm(const LLMRequest& request) {
    if (!config.prewarms) return;
    JSON warmBody;
    std::optional<std::string> schema;
    bool toolsOffNow;
    {
        std::lock_guard<std::mutex> guard(lock_);
        toolsOffNow = toolsOff_;
    }
    // Asked outside the locked block above, because usesCompactReplies takes lock_ itself and
    // would deadlock inside it.
    if (usesCompactReplies(request)) {
        warmBody = compactBody(request, *request.compact, config);
        schema = request.compact->schema;
    } else {
        warmBody = body(request, config, toolsOffNow || !config.supportsTools, callExtras());
    }
    HTTPRequest http =
        wholeReply(makeURLRequest("chat/completions", prewarmBody(std::move(warmBody), config), schema), 15);

    auto task = ToviCore::CancelToken::make();
    std::shared_ptr<ToviCore::CancelToken> replaced;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Tested under the same lock that stores the token, so a warm-up cannot slip in beside a
        // stream that has just opened.
        if (streaming_ > 0) return;
        replaced = std::move(warmTask_);
        warmTask_ = task;
    }
    if (replaced) replaced->cancel("a newer warm-up");
    try {
        HTTP::get(*session_, http, config.providerName, task);
    } catch (...) {
        // A prewarm that fails or is replaced changes nothing; the next model call reports its own failure.
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Cleared only if the token is still this call's own; a newer prewarm may have stored its
    // token meanwhile, and a stream must still be able to cancel that one.
    if (warmTask_ == task) warmTask_.reset();
}

ToviCore::PictureAnswer OpenAICompatibleClient::answerCounted(const std::string& question, const std::string& jpeg,
                                                              const std::string& schema,
                                                              ToviCore::ReasoningEffort effort, const Cancel& cancel) {
    // Refused before any request is built, both for models not configured to locate and for an
    // empty picture.
    if (!config.locates || jpeg.empty())
        throw LLMError(LLMError::Kind::badReply, "This model cannot be asked about a picture.");
    HTTPRequest http =
        wholeReply(makeURLRequest("chat/completions", pictureBody(question, jpeg, effort, config), schema), 6);
    try {
        return readPictureAnswer(HTTP::get(*session_, http, config.providerName, cancel), config.providerName);
    } catch (const LLMError& e) {
        throw scrubbed(e);
    }
}

std::string OpenAICompatibleClient::answer(const std::string& question, const std::string& jpeg,
                                           const std::string& schema, ToviCore::ReasoningEffort effort,
                                           const Cancel& cancel) {
    return answerCounted(question, jpeg, schema, effort, cancel).text;
}

// Follows choices[0].message.content and checks each level's type, so a missing or oddly shaped
// level throws the unreadable error instead of dereferencing null.
ToviCore::PictureAnswer OpenAICompatibleClient::readPictureAnswer(std::string_view body, const std::string& provider) {
    const LLMError unreadable(LLMError::Kind::badReply,
                              provider + ToviCore::AssistantName::named(" sent a reply @NAME@ could not read."));
    auto parsed = JSON::parse(body);
    if (!parsed || !parsed->objectValue()) throw unreadable;
    const JSON* choices = (*parsed)["choices"];
    const JSON* first = choices && choices->arrayValue() ? (*choices)[0] : nullptr;
    const JSON* message = first && first->objectValue() ? (*first)["message"] : nullptr;
    const JSON* content = message && message->objectValue() ? (*message)["content"] : nullptr;
    if (!content || !content->stringValue()) throw unreadable;
    // A finish reason of "length" means the output limit was hit, so the partial text is refused
    // rather than returned as an answer.
    if (const JSON* reason = (*first)["finish_reason"];
        reason && reason->stringValue() && *reason->stringValue() == "length")
        throw LLMError(LLMError::Kind::badReply, provider + " cut its answer short.");
    ToviCore::PictureAnswer answer{*content->stringValue(), std::nullopt};
    // Missing or null usage leaves answer.usage absent, which differs from zero. Within a usage
    // object, a count that is missing or not an integer reads as 0.
    if (const JSON* u = (*parsed)["usage"]; u && !u->isNull()) {
        auto count = [&](const JSON* v) { return v ? v->intValue().value_or(0) : 0; };
        ToviCore::LLMUsage usage;
        if (u->objectValue()) {
            usage.inputTokens = count((*u)["prompt_tokens"]);
            usage.outputTokens = count((*u)["completion_tokens"]);
            const JSON* details = (*u)["prompt_tokens_details"];
            usage.cachedTokens = count(details ? (*details)["cached_tokens"] : nullptr);
        }
        answer.usage = usage;
    }
    return answer;
}

// Accepts a bare array or an object with the list under "data" or "models", the first that is an
// array winning. JSON with no such list gives an empty result; only text that does not parse
// throws.
std::vector<std::string> OpenAICompatibleClient::readModelList(std::string_view body, const std::string& provider) {
    auto parsed = JSON::parse(body);
    if (!parsed)
        throw LLMError(LLMError::Kind::badReply,
                       provider + ToviCore::AssistantName::named(" sent a model list @NAME@ could not read."));
    const JSON::Array* entries = parsed->arrayValue();
    if (!entries && parsed->objectValue()) {
        for (const char* key : {"data", "models"}) {
            if (const JSON* list = (*parsed)[key]; list && list->arrayValue()) {
                entries = list->arrayValue();
                break;
            }
        }
    }
    std::vector<std::string> ids;
    if (!entries) return ids;
    for (const auto& entry : *entries) {
        if (!entry.objectValue()) continue;
        // Takes the first of the three keys that holds a string, so {"id":"a","name":"B"} yields
        // "a". An entry with none of them is left out.
        for (const char* key : {"id", "name", "model"}) {
            if (const JSON* v = entry[key]; v && v->stringValue()) {
                ids.push_back(*v->stringValue());
                break;
            }
        }
    }
    return ids;
}

std::vector<std::string> OpenAICompatibleClient::listModels(const Cancel& cancel) {
    try {
        std::string reply =
            HTTP::get(*session_, makeURLRequest("models", std::nullopt, std::nullopt), config.providerName, cancel);
        return readModelList(reply, config.providerName);
    } catch (const LLMError& e) {
        throw scrubbed(e);
    }
}

}  // namespace ToviModels

namespace ToviCore {

using Field = ToviModels::OpenAICompatibleConfig::MaxTokensField;

// The match is exact and case-sensitive; any other text gives nullopt, leaving the choice of a
// default to the caller.
template <>
std::optional<Field> fromRaw<Field>(std::string_view text) {
    if (text == "max_tokens") return Field::maxTokens;
    if (text == "max_completion_tokens") return Field::maxCompletionTokens;
    return std::nullopt;
}

template <>
const std::vector<Field>& allCases<Field>() {
    // Static, so the returned reference stays valid after the call. A new enum value has to be
    // added here and in fromRaw.
    static const std::vector<Field> all{Field::maxTokens, Field::maxCompletionTokens};
    return all;
}

}  // namespace ToviCore
