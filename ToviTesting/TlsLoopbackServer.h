#pragma once
// A TLS server on 127.0.0.1 for tests, with a freshly made self-signed
// certificate that no client trusts. It performs the handshake on every
// connection and records what arrives after it, so a test can show that a
// client which checks certificates sends nothing (no request, no key).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ToviTesting/LoopbackServer.h"

namespace ToviTesting {

// A server context over the certificate and its key. No session tickets:
// nothing is written after the handshake but what the server sends itself,
// so a client that closes early cannot break the read of what it sent.
inline SSL_CTX* serverContext(X509* cert, EVP_PKEY* key) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
        throw std::runtime_error("could not set up the test TLS context");
    SSL_CTX_set_num_tickets(ctx, 0);
    return ctx;
}

class TlsLoopbackServer {
public:
    TlsLoopbackServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        if (!key_ || !cert_) throw std::runtime_error("could not make a test certificate");
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert_, name);
        X509_set_pubkey(cert_, key_);
        X509_sign(cert_, key_, EVP_sha256());

        ctx_ = serverContext(cert_, key_);

        listenFd_ = listenOnLoopback(port_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~TlsLoopbackServer() {
        stopping_ = true;
        stopped_.raise();
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : connections_)
            if (t.joinable()) t.join();
        ::close(listenFd_);
        SSL_CTX_free(ctx_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }

    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return accepted_.load(); }
    // Everything any client sent after a completed handshake.
    std::string received() const {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }

    // A client that skips the certificate check sends the bytes; true when
    // the handshake and the write went through. It shows the server works.
    bool sendUnchecked(const std::string& bytes) const {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        bool sent = false;
        SSL* ssl = nullptr;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            sent = SSL_connect(ssl) == 1 && SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
            if (sent) {
                // Waits (bounded) for the server to close after reading.
                timeval limit{2, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                SSL_shutdown(ssl);
                char byte;
                SSL_read(ssl, &byte, 1);
            }
        }
        ERR_clear_error();
        if (ssl) SSL_free(ssl);
        ::close(fd);
        SSL_CTX_free(ctx);
        return sent;
    }
    // Waits (bounded) until `n` bytes arrived after handshakes.
    bool waitForReceived(std::size_t n, double seconds = 10) const {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return received_.size() >= n; });
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            if (awaitReadable({listenFd_, stopped_.fd()}) != 0) continue;
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (SSL_accept(ssl) == 1) {
            char buffer[4096];
            while (!stopping_) {
                int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    received_.append(buffer, static_cast<std::size_t>(n));
                }
                arrived_.notify_all();
            }
        }
        ERR_clear_error();
        SSL_free(ssl);
        ::close(fd);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    RaisedFlag stopped_;
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched only by the acceptor, then the destructor
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::string received_;
};

}  // namespace ToviTesting
