#pragma once
// A lane of its own to the accessibility bus for large batches: a socket
// this process authenticates and says hello on itself, over which a batch's
// requests go out in as few writes as the socket takes and their replies
// are read and split on the caller's thread. GIO's connection hands every
// message to its worker thread one by one, which a batch of thousands of
// requests waits on; here only the bus and the apps do the work. Messages
// are made and read by GIO's own serialiser; what other programs send is
// split into messages by their own stated lengths, checked before use.
//
// One batch at a time goes over a lane; a lane that fails is done with.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/AtspiBus.h"

namespace ToviPlatform::Linux::Atspi {

class Lane {
public:
    // A lane to the bus at `address`; none when it cannot be had within `timeoutMs`.
    [[nodiscard]] static std::unique_ptr<Lane> open(const std::string& address, int timeoutMs);
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Every request sent, the replies in order, all within `timeoutMs`
    // (those not answered by then timed out; on a lane that failed, gone).
    std::vector<Reply> callAll(std::vector<Request> requests, int timeoutMs);
    [[nodiscard]] bool failed() const { return failed_; }

private:
    Lane(GIOStream* stream, int fd) : stream_(stream), fd_(fd) {}
    bool hello(int timeoutMs);

    GIOStream* stream_;
    int fd_;
    std::uint32_t serial_ = 0;
    bool failed_ = false;
    std::string incoming_;  // bytes read and not yet a whole message
};

// Takes the whole messages at the front of `bytes` (each as its length in
// its header says), hands each to `take`, and leaves the rest; false when
// the bytes are not a message stream (a length past what a message may have,
// an unreadable header), after which the stream cannot be read on.
bool takeMessages(std::string& bytes, const std::function<void(GDBusMessage*)>& take);

}  // namespace ToviPlatform::Linux::Atspi
