/*
 * Plays the account service's side of a browser sign-in and answers each request with the full
 * text of an HTTP reply. The authorize page checks the query and hands its redirect, state and
 * challenge to a form; posting that form stores a grant under a fresh code and redirects the
 * browser back with it. The sign-in call then trades the code and its verifier for a token, which
 * later calls present as a bearer header. Codes and sessions are shared maps in memory, guarded by
 * one mutex that the handlers take themselves, so none of them may be called with it held.
 */
#include "ToviKit/Account/DemoAccountService.h"

#include "ToviKit/Account/AddressParts.h"
#include "ToviKit/Account/MacAccount.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;

namespace {

constexpr std::string_view json = "application/json";
constexpr std::string_view html = "text/html; charset=utf-8";
constexpr std::string_view hostedModelPath = "/api/model/v1/";

// Works character by character, so the "&" of an entity it has just written is not escaped again.
// Both kinds of quotes are covered because the result is placed inside quoted attributes.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The policy blocks scripts, images and other loads; inline style stays allowed because the body
// tag carries a style attribute. The body text goes in as it is, so callers must escape request
// data first.
std::string page(int status, std::string_view body) {
    return LoopbackHttp::reply(
        status, html,
        "<!doctype html><meta charset=\"utf-8\"><title>" + std::string(ToviPlatform::AssistantName::display) +
            " account (demo)</title><body style=\"font-family:sans-serif;max-width:28em;margin:4em auto\">" +
            std::string(body) + "</body>",
        {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
         {"X-Frame-Options", "DENY"}});
}

std::string jsonReply(int status, const Json& body) { return LoopbackHttp::reply(status, json, JC::encode(body)); }

// Each name's one value; none when a name comes twice or an item does not decode.
std::optional<std::map<std::string, std::string>> itemsOf(std::string_view query) {
    std::map<std::string, std::string> items;
    for (auto& item : AddressParts::queryItems(query)) {
        // emplace leaves an existing entry alone and reports false, so "state=a&state=b" gives no
        // map at all rather than either value.
        if (!item.name || !item.value || !items.emplace(*item.name, *item.value).second) return std::nullopt;
    }
    return items;
}

// A missing name and an empty value both read as "", so a caller that needs a value has to refuse
// the empty string.
std::string value(const std::map<std::string, std::string>& items, const std::string& name) {
    const auto found = items.find(name);
    return found == items.end() ? std::string() : found->second;
}

// The app's loopback redirect, and only that: http, 127.0.0.1, a port, "/auth/callback".
bool isLoopbackRedirect(std::string_view redirect) {
    constexpr std::string_view head = "http://127.0.0.1:";
    constexpr std::string_view tail = "/auth/callback";
    if (!redirect.starts_with(head) || !redirect.ends_with(tail)) return false;
    const std::string_view port = redirect.substr(head.size(), redirect.size() - head.size() - tail.size());
    // At most five digits keeps stoi below from overflowing; "99999" still gets there and fails
    // the 65535 bound. Refusing a leading zero also refuses port 0.
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(std::string(port)) <= 65535;
}

// A rough shape test: exactly one "@", neither first nor last, at most 254 bytes, and only visible
// ASCII. A byte of 0x80 or more fails whether char is signed (it is negative) or unsigned.
bool isEmail(std::string_view email) {
    const auto at = email.find('@');
    if (email.size() > 254 || at == 0 || at == std::string_view::npos || at + 1 == email.size() ||
        email.find('@', at + 1) != std::string_view::npos)
        return false;
    for (char c : email)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

}  // namespace

std::string DemoAccountService::answer(const LoopbackHttp::Request& request) {
    const std::string_view target = request.target;
    const auto mark = target.find('?');
    // Without a "?" mark is npos, and substr then takes the whole target as the path.
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    // The handlers let a JsonDecodeError pass through, and the catch below turns it into a 400, so
    // one unreadable body does not end the serve loop.
    try {
        if (request.method == "GET" && path == "/oauth2/authorize") return authorizePage(query);
        if (request.method == "GET" && path == "/privacy")
            return page(200,
                        "<h1>Privacy (demo)</h1><p>This demo account service runs on your computer. It keeps the "
                        "addresses that sign in and their sessions in memory only, until it stops.</p>");
        if (request.method == "POST" && path == "/oauth2/approve") return approve(request.body);
        if (request.method == "GET" && path == "/api/mac/config") return jsonReply(200, {{"client", options_.client}});
        if (request.method == "POST" && path == "/api/mac/sign-in") return signIn(request.body);
        if (path.starts_with(hostedModelPath)) {
            if (!options_.hostedModel) return LoopbackHttp::reply(404, "text/plain; charset=utf-8", "Not found.\n");
            // The session's token is the hosted model's key.
            const auto token = bearer(request);
            {
                // The lock covers only the session lookup. The block ends before hostedModel is
                // called, so a slow model answer does not hold the mutex.
                std::lock_guard<std::mutex> guard(lock_);
                if (!token || !sessions_.contains(*token))
                    return jsonReply(401, {{"error", {{"message", "no such session"}}}});
            }
            // The path handed over has neither the prefix nor the query; "/api/model/v1/chat?x=1"
            // gives "chat", and the query can still be read from request.target.
            return options_.hostedModel(request, path.substr(hostedModelPath.size()));
        }
        // The session is looked up before the method, so an unknown token gets 401 with any
        // method, while a live one with the wrong method falls through to the 404.
        if (path == "/api/mac/session" || path == "/api/mac/sign-out") {
            const auto token = bearer(request);
            std::lock_guard<std::mutex> guard(lock_);
            const auto session = token ? sessions_.find(*token) : sessions_.end();
            if (session == sessions_.end()) return jsonReply(401, {{"error", "no such session"}});
            if (request.method == "GET" && path == "/api/mac/session")
                return jsonReply(200, {{"email", session->second}});
            if (request.method == "POST" && path == "/api/mac/sign-out") {
                sessions_.erase(session);
                return jsonReply(200, Json::object());
            }
        }
    } catch (const ToviPlatform::JsonDecodeError&) {
        return jsonReply(400, {{"error", "unreadable request"}});
    }
    return LoopbackHttp::reply(404, "text/plain; charset=utf-8", "Not found.\n");
}

// The next connection is accepted only after this reply has been sent, so a slow answer delays the
// requests behind it.
void DemoAccountService::serve(LoopbackHttp::Listener& listener, const ToviCore::CancelToken& cancel) {
    while (auto connection = listener.next(cancel)) connection->answer(answer(connection->request()));
}

std::string DemoAccountService::authorizePage(std::string_view query) const {
    const auto items = itemsOf(query);
    // A SHA-256 digest is 32 bytes, which takes 43 base64url characters without padding; another
    // length cannot be an S256 challenge.
    if (!items || value(*items, "response_type") != "code" || value(*items, "client_id") != options_.client ||
        value(*items, "scope") != "openid email" || !isLoopbackRedirect(value(*items, "redirect_uri")) ||
        value(*items, "code_challenge_method") != "S256" || value(*items, "code_challenge").size() != 43 ||
        value(*items, "state").empty())
        return page(400, "<p>This sign-in request is not valid.</p>");
    const bool google = value(*items, "identity_provider") == "Google";
    std::string body = "<h1>" + std::string(google ? "Sign in with Google" : "Sign in with email") + " (demo)</h1>";
    body += "<form method=\"post\" action=\"/oauth2/approve\">";
    // Nothing is stored when the page is shown; the browser carries these three values back in the
    // form, which is why approve checks them again.
    for (const char* name : {"redirect_uri", "state", "code_challenge"})
        body +=
            "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escaped(value(*items, name)) + "\">";
    body += "<p><label>Email address <input name=\"email\" type=\"email\" required autofocus></label></p>";
    body += "<p><button type=\"submit\">Sign in</button></p></form>";
    return page(200, body);
}

std::string DemoAccountService::approve(std::string_view form) {
    // A form's spaces come as "+".
    std::string query(form);
    // This must come before the items are decoded: a real plus arrives as "%2B" and has to
    // survive. "a%2Bb+c" becomes "a%2Bb c" and then "a+b c".
    for (auto& c : query)
        if (c == '+') c = ' ';
    const auto items = itemsOf(query);
    const std::string redirect = items ? value(*items, "redirect_uri") : "";
    const std::string state = items ? value(*items, "state") : "";
    const std::string email = items ? value(*items, "email") : "";
    // The redirect test has to stay first. When the form gave no items the redirect is "", the
    // test fails, and *items is never read.
    if (!isLoopbackRedirect(redirect) || state.empty() || value(*items, "code_challenge").size() != 43 ||
        !isEmail(email))
        return page(400, "<p>This sign-in request is not valid.</p>");
    const std::string code = MacAccount::random();
    {
        std::lock_guard<std::mutex> guard(lock_);
        codes_[code] = {.challenge = value(*items, "code_challenge"), .email = email};
    }
    // The redirect was found to end in "/auth/callback", so it has no query yet and "?" can start
    // one.
    const std::string location = redirect + "?code=" + ToviPlatform::FileURLs::percentEncoded(code) +
                                 "&state=" + ToviPlatform::FileURLs::percentEncoded(state);
    return LoopbackHttp::reply(302, html, "", {{"Location", location}});
}

std::string DemoAccountService::signIn(std::string_view body) {
    const auto parsed = JC::parse(body);
    if (!parsed || !parsed->is_object()) return jsonReply(400, {{"error", "unreadable request"}});
    const std::string code = JC::requireString(*parsed, "code");
    const std::string verifier = JC::requireString(*parsed, "verifier");
    // Held to the end, so two requests with the same code cannot both find the grant before one of
    // them erases it.
    std::lock_guard<std::mutex> guard(lock_);
    const auto grant = codes_.find(code);
    if (grant == codes_.end()) return jsonReply(400, {{"error", "invalid_grant"}});
    // A copy, because erasing the entry ends the iterator's use. The code is spent before the
    // verifier and the address are checked, so a failed attempt uses it up too.
    const Grant granted = grant->second;
    codes_.erase(grant);
    if (MacAccount::challenge(verifier) != granted.challenge) return jsonReply(400, {{"error", "invalid_grant"}});
    if (!options_.approved.empty() && !options_.approved.contains(granted.email))
        return jsonReply(403, {{"error", "not approved"}});
    // Thirty-two random bytes give 64 lower-case hex digits after the prefix, the form
    // MacAccount::isTokenForm asks for.
    const std::string token =
        std::string(MacAccount::tokenPrefix) + ToviPlatform::Crypto::hex(ToviPlatform::Crypto::randomBytes(32));
    sessions_[token] = granted.email;
    return jsonReply(200, {{"email", granted.email}, {"token", token}});
}

std::optional<std::string> DemoAccountService::bearer(const LoopbackHttp::Request& request) const {
    const auto authorization = request.header("authorization");
    // The scheme is matched with this exact case and one space, seven characters in all. Whether
    // the rest is a live token is for the caller to look up under the lock.
    if (!authorization || !authorization->starts_with("Bearer ")) return std::nullopt;
    return authorization->substr(7);
}

}  // namespace ToviKit
