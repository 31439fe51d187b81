/*
 * Wraps one websocket connection as a LiveSocket and turns its errors into LLMErrors of the
 * network kind. open checks the address and the key rule, stores the connection in the shared
 * State and then starts it; send and close copy the pointer out under the lock and use it after
 * letting go. The end callback holds State weakly, so it keeps nothing alive. A socket opens once
 * at most, and after close it refuses both open and send.
 */
#include "ToviModels/Live/WebSocketLive.h"

#include "ToviCore/Models/ServerAddress.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace {

namespace WebSocket = ToviPlatform::WebSocket;
using ToviCore::LLMError;

LLMError networkError(std::string sentence) { return LLMError(LLMError::Kind::network, std::move(sentence)); }

const char* const kClosed = "The live connection is closed.";

}  // namespace

// What the connection's callbacks read: they hold it, never the socket.
struct WebSocketLive::State {
    // Guards both fields below. It is not recursive, so it is released before start, send, close
    // or a handler runs.
    std::mutex lock;
    std::shared_ptr<WebSocket::Connection> connection;  // from open on, kept until the socket goes
    // Set only by our own close and never cleared. An end made by the server leaves it false,
    // which is how a drop is told from a wanted close.
    bool closed = false;
};

WebSocket::Options WebSocketLive::standardTransport() {
    return WebSocket::Options{.handshakeTimeout = 30, .idleTimeout = 60, .maxMessageSize = 16 * 1024 * 1024};
}

WebSocketLive::WebSocketLive(std::string url, ToviPlatform::Http::Headers headers, WebSocket::Options transport)
    : url_(std::move(url)), transport_(std::move(transport)), state_(std::make_shared<State>()) {
    // Replaces whatever header fields the given transport already had.
    transport_.headers = std::move(headers);
}

WebSocketLive::~WebSocketLive() {
    close();
    std::shared_ptr<WebSocket::Connection> connection;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // Moved out under the lock but released after it: the joined thread may be in the end
        // callback, which takes the same lock, and would otherwise deadlock.
        connection = std::move(state_->connection);
    }
    connection.reset();  // silences its callbacks and joins its thread
}

void WebSocketLive::open(MessageHandler onMessage, CloseHandler onClose) {
    std::shared_ptr<WebSocket::Connection> connection;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->closed) throw networkError(kClosed);
        if (state_->connection) throw networkError("The live connection is already open.");
        try {
            (void)WebSocket::Address::parse(url_);
            // Runs before the connection exists, so a refused key never leaves the process. The
            // LLMError passes the catch below, which takes only websocket errors.
            if (auto refusal = ToviCore::ServerAddress::keyRefusal(url_, transport_.headers))
                throw networkError(std::move(*refusal));
            connection = std::make_shared<WebSocket::Connection>(url_, transport_);
        } catch (const WebSocket::Error& e) {
            throw networkError(e.description());
        }
        // Stored only once construction succeeded, so an open that threw can be tried again.
        state_->connection = connection;
    }
    auto onText = [onMessage = std::move(onMessage)](WebSocket::Message message) {
        // A binary message that is not UTF-8 is dropped.
        if (message.binary && !ToviPlatform::Text::isValidUTF8(message.data)) return;
        onMessage(message.data);
    };
    auto onEnd = [state = std::weak_ptr<State>(state_),
                  onClose = std::move(onClose)](std::optional<WebSocket::Error> error) {
        std::optional<Ending> reason;
        if (auto held = state.lock()) {
            std::lock_guard<std::mutex> guard(held->lock);
            // An error that follows our own close is expected and is not passed on, so the handler
            // gets no reason. A refused upgrade with status 401 gives refusedStatus 401; other
            // errors leave it empty.
            if (error && !held->closed)
                reason = Ending{.sentence = error->description(),
                                .refusedStatus = error->code() == WebSocket::ErrorCode::upgradeRefused ? error->status()
                                                                                                       : std::nullopt};
        }
        // Called with the lock released, so the handler may itself call send or close.
        onClose(std::move(reason));
    };
    connection->start(std::move(onText), std::move(onEnd));
}

void WebSocketLive::send(const std::string& text) {
    std::shared_ptr<WebSocket::Connection> connection;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->closed) throw networkError(kClosed);
        if (!state_->connection) throw networkError("The live connection is not open.");
        connection = state_->connection;
    }
    try {
        connection->send(text);
    } catch (const WebSocket::Error& e) {
        // close may have come in while the write was running, so the flag is read again to pick
        // the right sentence.
        bool closed = false;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            closed = state_->closed;
        }
        throw networkError(closed ? kClosed : "The live connection dropped: " + e.description());
    }
}

void WebSocketLive::close() {
    std::shared_ptr<WebSocket::Connection> connection;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->closed = true;
        connection = state_->connection;
    }
    // Sends the close frame (1000) after the write in flight; the thread
    // ends once the server answers it, or at the close time-out.
    if (connection) connection->close();
}

}  // namespace ToviModels
