/*
 * Carries out the app's side of a browser sign-in and the session calls that follow. One object
 * stands for one attempt: it makes a random state and verifier, builds the address to open, and
 * later accepts only a callback that matches its own redirect and state. It then trades the
 * callback's code and the verifier for a session, so the same object must serve from authorize to
 * exchange. The calls to the service share one static function, which checks the service's address
 * before sending and turns a status other than 200 into a Failure.
 */
#include "ToviKit/Account/MacAccount.h"

#include <algorithm>

#include "ToviKit/Account/AddressParts.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/System/Log.h"

namespace ToviKit {

namespace Http = ToviPlatform::Http;
namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
using Kind = MacAccount::Failure::Kind;

namespace {

const ToviPlatform::Logger& log() {
    // Never deleted, so logging still works while other static objects are being destroyed at
    // exit.
    static const ToviPlatform::Logger* logger = new ToviPlatform::Logger("Tovi", "account");
    return *logger;
}

// Throws JsonDecodeError, not Failure, for a body that is not JSON. Nothing here converts it, so
// callers of authorize, exchange and verify have to expect both.
Json object(std::string_view body) {
    auto json = JC::parse(body);
    if (!json) throw JsonDecodeError("The data couldn't be read because it isn't in the correct format.");
    JC::requireObject(*json, "reply");
    return std::move(*json);
}

bool isClientIdentifier(std::string_view client) {
    return !client.empty() && client.size() <= 128 && std::all_of(client.begin(), client.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// An https address, or an http one to this machine's loopback address:
// the session token and the code never cross a network in the clear.
bool isServiceAddress(const AddressParts::Parts& parts) {
    if (!parts.authority || parts.authority->empty() || parts.fragment) return false;
    if (parts.scheme == "https") return true;
    if (parts.scheme != "http" || parts.authority->find('@') != std::string::npos) return false;
    const std::string_view authority = *parts.authority;
    const std::string_view host = authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1)
                                                             : authority.substr(0, authority.find(':'));
    return host == "127.0.0.1" || host == "[::1]";
}

}  // namespace

const char* MacAccount::Failure::what() const noexcept {
    switch (kind_) {
        case Kind::denied:
            return "The account service refused the account or session.";
        case Kind::unavailable:
            return "The account service did not answer in a usable way.";
        case Kind::invalidCallback:
            return "The sign-in callback address is not this attempt's.";
    }
    return "";
}

// code() compares the callback with this text exactly, and the demo service accepts only this
// shape, so a change has to be made in all of them.
std::string MacAccount::loopbackRedirect(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/auth/callback";
}

MacAccount::MacAccount(std::string redirect, AccountService service)
    : state(random()), verifier(random()), redirect(std::move(redirect)), service(std::move(service)) {}

// 32 random bytes give 43 characters that need no escaping in an address.
std::string MacAccount::random() {
    return ToviPlatform::Crypto::base64urlEncode(ToviPlatform::Crypto::randomBytes(32));
}

// The S256 form: the hash of the verifier's text, not of the bytes it was made from. Only this
// hash goes through the browser; the verifier itself is first sent in exchange.
std::string MacAccount::challenge(std::string_view verifier) {
    const auto digest = ToviPlatform::Crypto::sha256(verifier);
    return ToviPlatform::Crypto::base64urlEncode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string MacAccount::authorize(bool google, const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    return authorizationURL(readClient(request("config", std::nullopt, std::nullopt, service, cancel)), google);
}

std::string MacAccount::authorizationURL(std::string_view client, bool google) const {
    // The identifier comes from a service reply, so its form is checked before it becomes part of
    // an address.
    if (!isClientIdentifier(client)) throw Failure(Kind::unavailable);
    // The endpoint must be an absolute address of its own, https unless on this machine.
    const auto endpoint = AddressParts::split(service.authorizeEndpoint);
    // An endpoint with a query is refused because the items below start their own with "?".
    if (!endpoint || !isServiceAddress(*endpoint) || endpoint->query) throw Failure(Kind::unavailable);
    const std::pair<std::string_view, std::string> items[] = {
        {"response_type", "code"},
        {"client_id", std::string(client)},
        {"scope", "openid email"},
        {"redirect_uri", redirect},
        {"state", state},
        {"code_challenge_method", "S256"},
        {"code_challenge", challenge(verifier)},
        {"identity_provider", "Google"},
    };
    std::string url = service.authorizeEndpoint;
    for (std::size_t i = 0; i < std::size(items); ++i) {
        // The loop ends here for an e-mail sign-in, so this item has to stay last in the list; one
        // placed after it would be lost as well.
        if (items[i].first == "identity_provider" && !google) break;
        url += i == 0 ? "?" : "&";
        url += std::string(items[i].first) + "=" + ToviPlatform::FileURLs::percentEncoded(items[i].second);
    }
    return url;
}

// Takes the code out of the address the browser brought back, and throws invalidCallback unless
// the address is this attempt's redirect plus a query with exactly one state and one code. Other
// items are ignored, so a callback that reports an error and has no code fails the same way.
std::string MacAccount::code(std::string_view callback) const {
    const auto parts = AddressParts::split(callback);
    if (!parts || !parts->query) throw Failure(Kind::invalidCallback);
    // Everything but the query must be the redirect address itself.
    if (!parts->scheme || !parts->authority || parts->fragment ||
        *parts->scheme + "://" + *parts->authority + parts->path != redirect)
        throw Failure(Kind::invalidCallback);
    std::vector<std::optional<std::string>> states, codes;
    for (auto& item : AddressParts::queryItems(*parts->query)) {
        if (item.name == "state") states.push_back(std::move(item.value));
        if (item.name == "code") codes.push_back(std::move(item.value));
    }
    // The value is optional, and one without a value equals no string, so a bare "state" is
    // refused here as well.
    if (states.size() != 1 || states[0] != state) throw Failure(Kind::invalidCallback);
    if (codes.size() != 1 || !codes[0] || codes[0]->empty()) throw Failure(Kind::invalidCallback);
    return *codes[0];
}

MacAccount::Session MacAccount::exchange(std::string_view callback,
                                         const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    // Checked before anything is sent, so a foreign callback causes no network call and does not
    // reveal the verifier.
    const std::string authorization = code(callback);
    const Json body = {{"code", authorization}, {"verifier", verifier}};
    Session session = readSession(request("sign-in", std::nullopt, JC::encode(body), service, cancel));
    // A reply of 200 can still hold a token of another form; it is refused here, so a caller never
    // receives a session that isTokenForm would later reject.
    if (!isTokenForm(session.token) || session.email.empty()) {
        log().error("The sign-in reply held no usable session.");
        throw Failure(Kind::unavailable);
    }
    return session;
}

// Returning at all means that the service still knows the token. A Failure of kind denied means it
// refused the token; unavailable says nothing about the session.
std::string MacAccount::verify(std::string_view token, const AccountService& service,
                               const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::string email = readEmail(request("session", std::string(token), std::nullopt, service, cancel));
    if (email.empty()) throw Failure(Kind::unavailable);
    return email;
}

void MacAccount::signOut(std::string_view token, const AccountService& service,
                         const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    (void)request("sign-out", std::string(token), std::string("{}"), service, cancel);
}

std::string MacAccount::readClient(std::string_view body) { return JC::requireString(object(body), "client"); }

// Both fields must be present as strings; whether they are usable is checked in exchange.
MacAccount::Session MacAccount::readSession(std::string_view body) {
    const Json reply = object(body);
    return {.email = JC::requireString(reply, "email"), .token = JC::requireString(reply, "token")};
}

std::string MacAccount::readEmail(std::string_view body) { return JC::requireString(object(body), "email"); }

// The prefix and then exactly 64 lower-case hex digits; upper-case digits are refused.
bool MacAccount::isTokenForm(std::string_view token) {
    if (token.size() != tokenPrefix.size() + 64 || !token.starts_with(tokenPrefix)) return false;
    const std::string_view digits = token.substr(tokenPrefix.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string MacAccount::request(std::string_view path, const std::optional<std::string>& token,
                                const std::optional<std::string>& body, const AccountService& service,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (const auto base = AddressParts::split(service.base); !base || !isServiceAddress(*base) || base->query) {
        log().error("The account service's address is neither https nor on this machine.");
        throw Failure(Kind::unavailable);
    }
    Http::Request call{.method = body ? "POST" : "GET", .url = service.base + std::string(path)};
    if (token) call.headers.emplace_back("Authorization", "Bearer " + *token);
    if (body) {
        call.headers.emplace_back("Content-Type", "application/json");
        call.body = *body;
    }
    call.timeout = service.timeout;
    // Declared outside the block so that the reply outlives the session that fetched it.
    Http::Response reply;
    {
        // A session of its own: nothing kept, no redirect followed (the
        // transfer never follows one), gone when the call ends.
        Http::Session session({.timeout = service.timeout,
                               .maxConnectionsPerHost = 1,
                               .trustedCertificates = service.trustedCertificates});
        Http::Cancellation transfer;
        // Passes a cancellation of the caller's token on to the running transfer. It is declared
        // after the transfer and so is destroyed before it, which keeps the link from pointing at
        // something gone.
        Http::CancelLink link(cancel, transfer);
        reply = session.fetch(call, &transfer);
    }
    // Only 200 counts as success; another 2xx or a redirect ends as unavailable.
    if (reply.head.status == 200) return std::move(reply.body);
    log().error("The account service answered " + std::to_string(reply.head.status) + " to " + std::string(path) + ".");
    // Kept apart from the other failures so that a caller can tell a refused session from a
    // service that is merely out of order.
    if (reply.head.status == 401 || reply.head.status == 403) throw Failure(Kind::denied);
    throw Failure(Kind::unavailable);
}

}  // namespace ToviKit
