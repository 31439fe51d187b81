#pragma once
// The live socket of both live back-ends: one websocket connection with the
// given header fields. Opening returns at once; a connection that cannot be
// made shows as its end. Text messages, and binary ones that are UTF-8, go
// to the message callback in order; the end is reported once. Releasing the
// socket closes its connection. A key travels over plain ws to this machine
// only, and never in the address.
#include <memory>
#include <mutex>
#include <string>

#include "ToviModels/Live/LiveVocabulary.h"
#include "ToviPlatform/Net/WebSocket.h"

namespace ToviModels {

class WebSocketLive final : public LiveSocket {
public:
    // The standard transport: a 30 s handshake, 16 MiB messages, keep-alive
    // pings with a 60 s idle time-out.
    [[nodiscard]] static ToviPlatform::WebSocket::Options standardTransport();

    WebSocketLive(std::string url, ToviPlatform::Http::Headers headers,
                  ToviPlatform::WebSocket::Options transport = standardTransport());
    ~WebSocketLive() override;
    WebSocketLive(const WebSocketLive&) = delete;
    WebSocketLive& operator=(const WebSocketLive&) = delete;

    void open(MessageHandler onMessage, CloseHandler onClose) override;
    void send(const std::string& text) override;
    void close() override;

    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const ToviPlatform::Http::Headers& headers() const { return transport_.headers; }

    struct State;

private:
    std::string url_;
    ToviPlatform::WebSocket::Options transport_;
    std::shared_ptr<State> state_;
};

}  // namespace ToviModels
