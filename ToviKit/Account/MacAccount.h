#pragma once
// Sign-in to the account service: the OAuth 2.0 authorization-code flow with
// PKCE (S256) through the hosted sign-in page, redirected to the loopback
// address where the app's browser session listens (RFC 8252), and the
// service's calls that check and end a session. One MacAccount is one
// attempt: its state and verifier never leave the process except as the
// "state" query item, the challenge and the sign-in body. Nothing here logs
// an address, a code, a verifier or a token.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Runtime/CancelToken.h"

namespace ToviKit {

// Where the account service and the hosted sign-in page are, and how the
// service's calls travel.
struct AccountService {
    // The service's JSON interface; each call's path is appended to it.
    std::string base = "https://account.lanternfly.app/api/mac/";
    // The hosted sign-in page's authorization endpoint.
    std::string authorizeEndpoint = "https://sign-in.lanternfly.app/oauth2/authorize";
    // Longest silence of one call, in seconds.
    double timeout = 15;
    // PEM certificates trusted in place of the system's (tests).
    std::optional<std::string> trustedCertificates;
};

struct MacAccount {
    struct Session {
        std::string email;
        std::string token;
        bool operator==(const Session&) const = default;
    };

    // What the account calls throw besides transport failures
    // (ToviPlatform::Http::Error) and unreadable replies
    // (ToviPlatform::JsonDecodeError).
    class Failure : public std::exception {
    public:
        enum class Kind { denied, unavailable, invalidCallback };
        explicit Failure(Kind kind) : kind_(kind) {}
        [[nodiscard]] Kind kind() const { return kind_; }
        const char* what() const noexcept override;

    private:
        Kind kind_;
    };

    // Session tokens: this prefix, then exactly 64 lowercase hex digits.
    static constexpr std::string_view tokenPrefix = "lft_";

    // The redirect address for a browser session listening on that port.
    [[nodiscard]] static std::string loopbackRedirect(int port);

    // A new attempt with a fresh state and verifier, redirected to `redirect`.
    explicit MacAccount(std::string redirect, AccountService service = {});

    std::string state;
    std::string verifier;
    std::string redirect;
    AccountService service;

    // Fetches the client identifier ("config") and answers the hosted
    // sign-in address of this attempt; `google` asks the page to go straight
    // to Google's sign-in.
    [[nodiscard]] std::string authorize(bool google, const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const;
    [[nodiscard]] std::string authorizationURL(std::string_view client, bool google) const;
    // Checks the callback address, sends its code with the verifier
    // ("sign-in") and answers the session once its form is accepted.
    [[nodiscard]] Session exchange(std::string_view callback,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const;
    // The authorization code of a callback address that passes every check
    // (else Failure invalidCallback).
    [[nodiscard]] std::string code(std::string_view callback) const;

    // The e-mail address of the token's session ("session").
    [[nodiscard]] static std::string verify(std::string_view token, const AccountService& service = {},
                                            const std::shared_ptr<ToviCore::CancelToken>& cancel = {});
    // Ends the token's session at the service ("sign-out").
    static void signOut(std::string_view token, const AccountService& service = {},
                        const std::shared_ptr<ToviCore::CancelToken>& cancel = {});

    // 32 secure random bytes as unpadded base64url: 43 characters.
    [[nodiscard]] static std::string random();
    // The unpadded base64url SHA-256 of the verifier's bytes.
    [[nodiscard]] static std::string challenge(std::string_view verifier);

    // The service's replies. Each throws ToviPlatform::JsonDecodeError when
    // the body is not a JSON object with the member as a string.
    [[nodiscard]] static std::string readClient(std::string_view body);  // configuration: "client"
    [[nodiscard]] static Session readSession(std::string_view body);     // sign-in: "email", "token"
    [[nodiscard]] static std::string readEmail(std::string_view body);   // session: "email"
    // True for a token of the service's form.
    [[nodiscard]] static bool isTokenForm(std::string_view token);

    // One call: the body of a 200 reply. 401 or 403 throw denied, any other
    // status unavailable; no redirect is followed.
    [[nodiscard]] static std::string request(std::string_view path, const std::optional<std::string>& token,
                                             const std::optional<std::string>& body, const AccountService& service,
                                             const std::shared_ptr<ToviCore::CancelToken>& cancel = {});
};

}  // namespace ToviKit
