/*
 * Carries requests to model servers and turns the outcome into streamed events, a body, or an
 * LLMError whose sentence can be shown to the user. streamSSE and get take the same path: check
 * that the key may go to this address, link the caller's cancel token to the transfer, run it,
 * then map a failed transfer with mapTransportError and a status outside 2xx with errorFor.
 * streamSSE also runs an IdleWatch on a second thread, which cancels the transfer when the stream
 * goes quiet for too long.
 */
#include "ToviModels/Transport/HTTP.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "ToviCore/Models/ServerAddress.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviModels/Transport/RetryAfter.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
namespace Http = ToviPlatform::Http;
namespace Text = ToviPlatform::Text;

// One wording for a cancel, whether it surfaces as a CancellationError or as the transport's
// cancelled code.
LLMError stoppedError() { return LLMError(LLMError::Kind::cancelled, "Stopped."); }

// Timing holds pointers, so the clock and the sleeper must outlive each IdleWatch built with it.
Timing Timing::system() {
    auto& time = ToviCore::systemTime();
    return Timing{&time.clock, &time.sleeper};
}

// --- IdleWatch ---------------------------------------------------------------

namespace {

// Whole milliseconds of at least 0.05 s; a time-out that is not a finite
// number (or beyond any real wait) means no limit.
std::int64_t watchMilliseconds(double seconds) {
    constexpr double endless = 1e15;
    // Written as a negated comparison because NaN compares false with everything and so ends up
    // here together with infinity; casting either to an integer would be undefined. Values below
    // the bound still fit after the multiplication, as 1e15 * 1000 is under the int64 limit of
    // about 9.2e18.
    if (!(seconds < endless)) return static_cast<std::int64_t>(endless);
    // 1.5 gives 1500; zero and negative values give 50.
    return static_cast<std::int64_t>(std::max(seconds, 0.05) * 1000);
}

}  // namespace

// Silence is counted from construction, so a stream that never calls touch times out as well.
IdleWatch::IdleWatch(double timeoutSeconds, Timing timing)
    : timeoutMs(watchMilliseconds(timeoutSeconds)), timing_(timing), last_(timing.clock->now()) {}

// Called while run reads last_ on another thread, hence the lock.
void IdleWatch::touch() {
    std::lock_guard<std::mutex> guard(lock_);
    last_ = timing_.clock->now();
}

bool IdleWatch::fired() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fired_;
}

// Sleeps for what is left of the limit, then measures again, since touch may have moved last_
// meanwhile. With a limit of 60 s, a last touch at 100 and the clock at 130 it sleeps 30 s; if
// touch came at 150, it finds 50 s left at 160 and sleeps again. Cancelling is looked at before
// each measurement, so a stopped watch ends without calling onIdle.
void IdleWatch::run(const std::function<void()>& onIdle, const ToviCore::CancelToken& cancel) {
    while (!cancel.isCancelled()) {
        double remaining;
        {
            std::lock_guard<std::mutex> guard(lock_);
            remaining = static_cast<double>(timeoutMs) / 1000.0 - (timing_.clock->now() - last_);
            // Set before onIdle runs, so that when the cancelled transfer fails, fired() already
            // tells a stall from a stop by the user.
            if (remaining <= 0) fired_ = true;
        }
        if (remaining > 0) {
            timing_.sleeper->sleep(remaining, &cancel);
            continue;
        }
        // Runs once at most and without the lock held, so the callback may call touch or fired.
        onIdle();
        return;
    }
}

namespace HTTP {

namespace {

bool is2xx(long status) { return status >= 200 && status <= 299; }

// Thrown from the body callback to stop reading an error body.
struct StopReading {};

using Http::CancelLink;

std::string decodedPrefix(std::string_view body, std::size_t limit) {
    std::string_view head = body.substr(0, std::min(limit, body.size()));
    // Do not cut a UTF-8 sequence in half at the limit.
    if (head.size() < body.size()) {
        // body[cut] is the first byte left out. If it is a continuation byte, the cut moves back
        // to the lead byte and the whole character is dropped: with a limit of 300 and a two-byte
        // letter at 299 and 300, 299 bytes remain. Three steps are enough, as a UTF-8 sequence has
        // at most 4 bytes.
        std::size_t cut = head.size();
        while (cut > 0 && cut > head.size() - 3 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
        head = body.substr(0, cut);
    }
    return Text::trimmed(Text::sanitizeUTF8(head));
}

}  // namespace

std::shared_ptr<HTTPSession> makeSession(double timeout) {
    Http::SessionOptions options;
    options.timeout = timeout;
    options.resourceTimeout = 1800;
    options.maxConnectionsPerHost = 6;
    return std::make_shared<HTTPSession>(options);
}

std::string place(const std::string& url) {
    Http::URLParts parts = Http::splitURL(url);
    std::string out = parts.scheme.value_or("http") + "://" + parts.host;
    if (parts.port) out += ":" + std::to_string(*parts.port);
    return out;
}

// Judges the text alone and looks no name up, so a name that resolves to a private address gives
// false unless it is localhost or ends in .local or .localhost. Case and IPv6 brackets are removed
// first, so [::1] counts as ::1.
bool isPrivateHostName(std::string_view hostName) {
    std::string host = Text::lowercased(hostName);
    while (!host.empty() && host.front() == '[') host.erase(0, 1);
    while (!host.empty() && host.back() == ']') host.pop_back();
    if (host.empty()) return false;
    auto endsWith = [&](std::string_view end) {
        return host.size() >= end.size() && host.compare(host.size() - end.size(), end.size(), end) == 0;
    };
    if (host == "localhost" || host == "::1" || endsWith(".local") || endsWith(".localhost")) return true;
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string piece = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) {
            if (piece.find_first_not_of("0123456789") != std::string::npos) return false;
            int n = 0;
            // Capping at 256 after each digit keeps a long run of digits from overflowing int and
            // still fails the test for 255 below: 999 goes 9, 99, 256.
            for (char c : piece) n = std::min(n * 10 + (c - '0'), 256);
            numbers.push_back(n);
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (numbers.size() != 4) return false;
    for (int n : numbers)
        if (n > 255) return false;
    int a = numbers[0], b = numbers[1];
    return a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

// Text without :// is not taken for a host: a bare localhost:1234 gives false.
bool isPrivateHost(std::string_view url) {
    if (url.find("://") == std::string_view::npos) return false;
    return isPrivateHostName(Http::splitURL(url).host);
}

// The first string found wins, in the order error.message, error, message, detail, then msg in the
// first entry of detail: {"error":"no model","message":"x"} gives "no model". For an array, just
// error.message of its first element is tried. JSON in no such shape gives nullopt, not its raw
// text.
std::optional<std::string> serverMessage(std::string_view body) {
    auto parsed = JSON::parse(body);
    if (parsed) {
        const JSON* object = &*parsed;
        if (const JSON::Array* a = parsed->arrayValue()) {
            if (a->empty()) return std::nullopt;
            const JSON* e = (*a)[0]["error"];
            if (e && e->objectValue())
                if (const JSON* m = (*e)["message"])
                    if (const std::string* s = m->stringValue()) return *s;
            return std::nullopt;
        }
        if (!object->objectValue()) return std::nullopt;
        if (const JSON* e = (*object)["error"]) {
            if (e->objectValue())
                if (const JSON* m = (*e)["message"])
                    if (const std::string* s = m->stringValue()) return *s;
            if (const std::string* s = e->stringValue()) return *s;
        }
        if (const JSON* m = (*object)["message"])
            if (const std::string* s = m->stringValue()) return *s;
        if (const JSON* d = (*object)["detail"]) {
            if (const std::string* s = d->stringValue()) return *s;
            if (const JSON* first = (*d)[0])
                if (first->objectValue())
                    if (const JSON* msg = (*first)["msg"])
                        if (const std::string* s = msg->stringValue()) return *s;
        }
        return std::nullopt;
    }
    // Not JSON, so the text itself is quoted, up to 300 bytes, unless it starts like a web page.
    std::string text = decodedPrefix(body, 300);
    if (text.empty() || text.front() == '<') return std::nullopt;
    return text;
}

// Expects a status outside 2xx. The single codes must be tested before the general 4xx branch,
// which would take them otherwise. Status 422 with {"detail":"bad field"} becomes badReply,
// "rejected the request (422)", followed by "said: bad field".
LLMError errorFor(std::int64_t status, std::string_view body, const std::string& provider, bool keySent) {
    auto said = serverMessage(body);
    LLMError::Kind kind;
    std::string sentence;
    if (status == 401 || status == 403) {
        kind = LLMError::Kind::unauthorized;
        // A request that carried no key was not refused one.
        sentence = keySent ? provider + " refused the key."
                           : provider + " asked for a key, and none is saved for it. Add one in Settings \u203A Model.";
    } else if (status == 404) {
        kind = LLMError::Kind::notConfigured;
        sentence = provider + " does not know this model or address.";
    } else if (status == 408) {
        kind = LLMError::Kind::network;
        sentence = provider + " timed out.";
    } else if (status == 429) {
        kind = LLMError::Kind::rateLimited;
        sentence = provider + " is rate limiting requests.";
    } else if (status >= 400 && status <= 499) {
        kind = LLMError::Kind::badReply;
        sentence = provider + " rejected the request (" + std::to_string(status) + ").";
    } else {
        // Takes whatever is left, so a 3xx lands here along with the 5xx codes.
        kind = LLMError::Kind::server;
        sentence = provider + " had a problem (" + std::to_string(status) + ").";
    }
    if (said) sentence += " " + provider + " said: " + *said;
    return LLMError(kind, sentence, status);
}

namespace {

// The error with the wait the reply's Retry-After asks for, if it can be read.
LLMError withRetryAfter(LLMError error, const Http::ResponseHead& head) {
    if (const auto value = head.header("Retry-After")) {
        const auto date = head.header("Date");
        // The reply's own Date goes along because Retry-After may name a point in time instead of
        // a number of seconds.
        error.retryAfter = RetryAfter::seconds(*value, date ? std::optional<std::string_view>(*date) : std::nullopt);
    }
    return error;
}

}  // namespace

LLMError hidingKey(LLMError error, const std::optional<std::string>& key) {
    // An empty key would match at every position, and the loop below would never end.
    if (!key || key->empty()) return error;
    const std::string hidden = "(key hidden)";
    // The search goes on behind the inserted text, so a key that happens to occur inside "(key
    // hidden)" is not found again and again.
    for (std::size_t at = error.message.find(*key); at != std::string::npos;
         at = error.message.find(*key, at + hidden.size()))
        error.message.replace(at, key->size(), hidden);
    return error;
}

// Rethrows the stored exception to sort it by type, so error must not be null. An LLMError comes
// back unchanged, which keeps its kind and sentence when it has already been mapped.
LLMError mapTransportError(std::exception_ptr error, const std::string& provider,
                           const std::optional<std::string>& url) {
    const std::string where = url ? place(*url) : provider;
    try {
        std::rethrow_exception(error);
    } catch (const LLMError& e) {
        return e;
    } catch (const ToviCore::CancellationError&) {
        return stoppedError();
    } catch (const Http::Error& e) {
        using Code = Http::ErrorCode;
        switch (e.code()) {
            case Code::cancelled:
                return stoppedError();
            case Code::cannotConnectToHost:
                return LLMError(LLMError::Kind::network,
                                "Nothing is answering at " + where + ". Is the model server running?");
            case Code::timedOut:
                return LLMError(LLMError::Kind::network, provider + " took too long to answer.");
            case Code::notConnectedToInternet:
            case Code::networkConnectionLost:
                return LLMError(LLMError::Kind::network, "No network connection to " + provider + ".");
            case Code::cannotFindHost:
                return LLMError(LLMError::Kind::network, "Could not find " + where + ".");
            case Code::secureConnectionFailed:
            case Code::serverCertificateUntrusted:
            case Code::serverCertificateHasBadDate:
                return LLMError(LLMError::Kind::network, "The secure connection to " + where + " failed.");
            // These have no sentence of their own and use the general one below, with the
            // transport's description.
            case Code::badURL:
            case Code::other:
                break;
        }
        return LLMError(LLMError::Kind::network, "Could not reach " + provider + ": " + e.description());
    } catch (const std::exception& e) {
        return LLMError(LLMError::Kind::network, "Could not reach " + provider + ": " + e.what());
    } catch (...) {
        return LLMError(LLMError::Kind::network, "Could not reach " + provider + ": unknown error");
    }
}

// Must run before the session is used, since a key can't be called back once it is sent.
void refuseKeyInTheClear(const HTTPRequest& request) {
    if (auto sentence = ToviCore::ServerAddress::keyRefusal(request.url, request.headers))
        throw LLMError(LLMError::Kind::notConfigured, std::move(*sentence));
}

// Returns nullopt when the reply held event data, which handle has then received. Otherwise it
// returns the raw text of the 2xx reply, so the caller can still read it as one body.
std::optional<std::string> streamSSE(HTTPSession& session, const HTTPRequest& request, const std::string& provider,
                                     double idleTimeout, const EventHandler& handle,
                                     const std::shared_ptr<ToviCore::CancelToken>& cancel, Timing timing) {
    refuseKeyInTheClear(request);
    Http::Cancellation transfer;
    // Declared after transfer, so it is destroyed first.
    CancelLink link(cancel, transfer);

    long status = 0;
    bool headSeen = false;
    std::string errorBody;
    SSEDecoder decoder;
    std::string raw;
    std::unique_ptr<IdleWatch> watch;
    // A token apart from the caller's, so ending the watch does not look like a stop by the user.
    auto watchToken = ToviCore::CancelToken::make();
    std::thread watchThread;
    // Has to run on each way out once the transfer is over: destroying a std::thread that is still
    // joinable ends the program, and the thread uses transfer and watch until it is joined.
    // Without a 2xx head no thread was started, hence the joinable test.
    auto stopWatch = [&] {
        watchToken->cancel("done");
        if (watchThread.joinable()) watchThread.join();
    };

    Http::ResponseHead replied;
    auto onHead = [&](const Http::ResponseHead& head) {
        headSeen = true;
        status = head.status;
        replied = head;
        if (!is2xx(status)) return;
        // The watch starts with a 2xx head, so idleTimeout does not limit the wait for the head
        // itself.
        watch = std::make_unique<IdleWatch>(idleTimeout, timing);
        watchThread = std::thread(
            [&transfer, w = watch.get(), token = watchToken] { w->run([&transfer] { transfer.cancel(); }, *token); });
    };
    auto deliver = [&](std::optional<SSEEvent> event) {
        // Tested apart from event, so input that marks the decoder as touched but completes no
        // event still restarts the idle time. watch is set here because bytes reach the decoder
        // after a 2xx head only.
        if (decoder.touched) {
            decoder.touched = false;
            watch->touch();
        }
        if (event) handle(*event);
    };
    auto onData = [&](std::string_view chunk) {
        if (!is2xx(status)) {
            errorBody.append(chunk);
            // Enough has been read for an error sentence. The throw leaves perform and is caught
            // below as a normal end, so errorFor still gets what was collected.
            if (errorBody.size() > 65536) throw StopReading{};
            return;
        }
        for (char byte : chunk) {
            // Collected just until the first event data shows up, and capped, because raw is of
            // use only for a reply that turns out to be no event stream.
            if (!decoder.sawData && raw.size() < 8000000) raw.push_back(byte);
            deliver(decoder.push(byte));
        }
    };

    try {
        session.perform(request, onHead, onData, &transfer);
        if (headSeen && is2xx(status)) {
            // Hands over what the decoder still holds when the body ends.
            for (auto& event : decoder.finish()) handle(event);
        }
    } catch (const StopReading&) {
    } catch (...) {
        // The order of the tests decides the message. Without a head it is a transport failure;
        // with an error status, the status says more than the broken read. An LLMError, such as
        // one thrown by handle, passes as it is. A stall must be tested before the final mapping,
        // because the watch ends the transfer by cancelling it, and that would be reported as
        // "Stopped."
        std::exception_ptr failure = std::current_exception();
        stopWatch();
        if (!headSeen) throw mapTransportError(failure, provider, request.url);
        if (!is2xx(status))
            throw withRetryAfter(
                errorFor(status, errorBody, provider, ToviCore::ServerAddress::carriesKey(request.headers)),
                replied);  // a read failure ends the reading
        try {
            std::rethrow_exception(failure);
        } catch (const LLMError&) {
            throw;
        } catch (...) {
            // Not a model error: mapped below, as a stall or a transport failure.
        }
        if (watch && watch->fired())
            throw LLMError(LLMError::Kind::network, provider + " stopped sending anything for " +
                                                        std::to_string(static_cast<std::int64_t>(idleTimeout)) +
                                                        " seconds.");
        throw mapTransportError(failure, provider, request.url);
    }
    stopWatch();
    if (!is2xx(status))
        throw withRetryAfter(
            errorFor(status, errorBody, provider, ToviCore::ServerAddress::carriesKey(request.headers)), replied);
    if (!decoder.sawData) return raw;
    return std::nullopt;
}

// Tests for an empty body and a web page come first, since they allow a clearer sentence than a
// failed parse.
JSON wholeBody(std::string_view body, const std::string& provider) {
    std::string head = decodedPrefix(body, 2000);
    if (head.empty()) throw LLMError(LLMError::Kind::badReply, provider + " sent an empty reply.");
    if (head.front() == '<')
        throw LLMError(
            LLMError::Kind::badReply,
            provider + " sent a web page instead of a model reply. A proxy or sign-in page may be in the way.");
    if (auto parsed = JSON::parse(body)) return *parsed;
    // Not one JSON value, so each line is tried by itself and lines that do not parse are skipped.
    // Two lines {"a":1} and {"b":2} become an array of two; the call fails only when no line
    // parses.
    std::string text = Text::sanitizeUTF8(body);
    JSON::Array lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string piece = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!piece.empty())
            if (auto parsed = JSON::parse(piece)) lines.push_back(std::move(*parsed));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    if (!lines.empty()) return JSON(std::move(lines));
    throw LLMError(LLMError::Kind::badReply,
                   provider + ToviCore::AssistantName::named(" sent a reply @NAME@ could not read."));
}

// Throws for any status outside 2xx, so a returned body comes from a successful reply.
std::string get(HTTPSession& session, const HTTPRequest& request, const std::string& provider,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    refuseKeyInTheClear(request);
    Http::Cancellation transfer;
    CancelLink link(cancel, transfer);
    Http::Response response;
    try {
        response = session.fetch(request, &transfer);
    } catch (...) {
        throw mapTransportError(std::current_exception(), provider, request.url);
    }
    if (!is2xx(response.head.status))
        throw withRetryAfter(errorFor(response.head.status, response.body, provider,
                                      ToviCore::ServerAddress::carriesKey(request.headers)),
                             response.head);
    return response.body;
}

}  // namespace HTTP

// Cancelling is checked before producer starts and before each event, so onEvent gets none after a
// cancel is seen. The CancellationError travels up through producer, which must let it pass, and
// leaves as the same error a cancelled transfer gives. A null cancel means no checks. The emitter
// refers to the arguments of this call, so producer must not keep it for later.
void makeEventStream(const std::function<void(const EventEmitter&)>& producer,
                     const ToviCore::LLMClient::EventHandler& onEvent,
                     const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    EventEmitter emit = [&](const ToviCore::LLMEvent& event) {
        if (cancel) cancel->check();
        onEvent(event);
    };
    try {
        if (cancel) cancel->check();
        producer(emit);
    } catch (const ToviCore::CancellationError&) {
        throw stoppedError();
    }
}

}  // namespace ToviModels
