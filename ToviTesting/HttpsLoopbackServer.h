/*
 * TLS ends here and the decrypted bytes go on to the plain server over a second loopback
 * connection. One thread accepts, and each accepted connection gets a relay thread that carries
 * both directions. The raised stop flag is what gets these threads out of their waits. The
 * destructor joins them before it frees the TLS context they use, and connection threads are kept
 * until then, even after their connection has closed.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests: a test certificate authority made
// afresh issues the server's certificate (for the address 127.0.0.1), and a
// TLS front relays each connection to a LoopbackServer, whose scripted
// handler answers as it does over plain HTTP. A client that trusts the
// authority's certificate (authorityPEM) talks to it with verification on.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/TlsLoopbackServer.h"

namespace ToviTesting {

// A certificate authority for one test run, and the certificates it issues.
class TestAuthority {
public:
    TestAuthority() {
        key_ = EVP_EC_gen("P-256");
        // Without an issuer, make() names the certificate as its own issuer and signs it with its
        // own key, which gives a self-signed root.
        cert_ = make("Lanternfly Test Authority", key_, nullptr, nullptr,
                     {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}});
    }
    ~TestAuthority() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's certificate in PEM form, for a client to trust.
    [[nodiscard]] std::string pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert_);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The bytes belong to the BIO, so they are copied out before it is freed.
        std::string out(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return out;
    }

    // A server certificate for 127.0.0.1 over `key`; the caller frees it.
    [[nodiscard]] X509* issueForLoopback(EVP_PKEY* key) const {
        // The address stands in the subject alternative name as an IP entry, which is what a
        // client checks when it connects to 127.0.0.1.
        return make("127.0.0.1", key, cert_, key_,
                    {{NID_basic_constraints, "critical,CA:FALSE"},
                     {NID_key_usage, "critical,digitalSignature"},
                     {NID_ext_key_usage, "serverAuth"},
                     {NID_subject_alt_name, "IP:127.0.0.1"}});
    }

private:
    struct Extension {
        int nid;
        const char* value;
    };

    // Builds and signs one certificate, which the caller owns; `key` stays the caller's too. A
    // null `issuer` and `issuerKey` mean self-signed.
    static X509* make(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                      const std::vector<Extension>& extensions) {
        // Shared by all authorities in the process, and atomic so that tests on several threads
        // still get distinct serial numbers.
        static std::atomic<long> serial{1};
        X509* cert = X509_new();
        if (!key || !cert) throw std::runtime_error("could not make a test certificate");
        // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // Valid from an hour ago, so a small clock difference does not make it "not yet valid",
        // until a day from now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509_set_pubkey(cert, key);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The extensions below draw on this context: "hash" is computed from the subject's public
        // key, so the key must already be set, and "keyid:always" copies the issuer's key
        // identifier, which the root has because it went through here as well.
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        std::vector<Extension> all = extensions;
        all.push_back({NID_subject_key_identifier, "hash"});
        if (issuer) all.push_back({NID_authority_key_identifier, "keyid:always"});
        for (const auto& [nid, value] : all) {
            X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
            if (!ext) throw std::runtime_error("could not make a test certificate extension");
            // Adds a copy, so the original is still ours to free.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers every field and extension set above.
        if (X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
            throw std::runtime_error("could not sign a test certificate");
        return cert;
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

class HttpsLoopbackServer {
public:
    explicit HttpsLoopbackServer(LoopbackServer::Handler handler) : plain_(std::move(handler)) {
        key_ = EVP_EC_gen("P-256");
        cert_ = authority_.issueForLoopback(key_);
        ctx_ = serverContext(cert_, key_);
        listenFd_ = listenOnLoopback(port_);
        // Started last, since the thread uses the listening socket and the TLS context at once.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~HttpsLoopbackServer() {
        // The order counts: the flag wakes the acceptor, and only once that is joined can
        // connections_ no longer grow while it is walked.
        stopped_.raise();
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : connections_)
            if (t.joinable()) t.join();
        ::close(listenFd_);
        plain_.stop();
        SSL_CTX_free(ctx_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }

    HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
    HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string authorityPEM() const { return authority_.pem(); }
    LoopbackServer& plain() { return plain_; }
    std::vector<RecordedRequest> requests() const { return plain_.requests(); }
    void release() { plain_.release(); }

private:
    void acceptLoop() {
        while (!stopped_.raised()) {
            // Yields the position of the readable descriptor; anything but 0 goes back to the loop
            // condition, which sees a raised flag.
            if (awaitReadable({listenFd_, stopped_.fd()}) != 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { relay(fd); });
        }
    }

    // One connection: the handshake, then bytes both ways until either side closes.
    void relay(int fd) {
        // Bounds each read on the client's socket to 5 s, the handshake's included, so a silent
        // client cannot hold this thread, and the destructor's join, forever.
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // The plain server is contacted only after a completed handshake, so a client that refuses
        // the certificate leaves no request there.
        const int backend = SSL_accept(ssl) == 1 ? connectToPlain() : -1;
        if (backend >= 0) {
            char buffer[16384];
            while (!stopped_.raised()) {
                // Bytes already decrypted inside the SSL object do not make the socket readable,
                // so they are taken first; waiting on the descriptor could stall on data that is
                // already here.
                const int ready = SSL_pending(ssl) > 0 ? 0 : awaitReadable({fd, backend, stopped_.fd()});
                if (ready == 0) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0 || !sendAll(backend, buffer, static_cast<std::size_t>(n))) break;
                } else if (ready == 1) {
                    const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
                    if (n <= 0 || SSL_write(ssl, buffer, static_cast<int>(n)) <= 0) break;
                } else {
                    break;
                }
            }
            SSL_shutdown(ssl);
            ::close(backend);
        }
        ERR_clear_error();
        // Does not close the socket: SSL_set_fd leaves the descriptor with the caller.
        SSL_free(ssl);
        ::close(fd);
    }

    int connectToPlain() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(plain_.port()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // send may take only part of the data: if 10000 of 16384 bytes go, the next round sends the
    // other 6384. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    static bool sendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    LoopbackServer plain_;
    TestAuthority authority_;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    RaisedFlag stopped_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched only by the acceptor, then the destructor
};

}  // namespace ToviTesting
