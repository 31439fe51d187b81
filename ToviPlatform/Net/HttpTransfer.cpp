/*
 * Runs blocking HTTP transfers through libcurl's multi interface. A session hands out a limited
 * number of slots per host, and each transfer holds one while it drives its own curl handles on
 * the caller's thread, with connections, DNS results and TLS sessions shared through one curl
 * share. The curl callbacks collect headers, pass the head and body on, and record the time of the
 * last activity, from which the loop works out time-outs. Cancelling sets a flag and wakes the
 * loop. Errors from the callbacks, from cancelling, from time-outs and from curl are thrown only
 * after the curl handles are released.
 */
#include "ToviPlatform/Net/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The flag is shared by all sessions in the process, so sessions built at once on several threads
// still run the global setup a single time, and each waits until it is finished.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Text made only of blanks gives an empty string. onHeaderLine relies on this to see the bare line
// break that ends a head.
std::string trimSpaces(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// Failures to set up TLS and failures to verify the server's certificate get separate codes. A
// callback that returns 0 makes curl report a write error, which would land in the default here,
// so perform looks at the stored exception and the cancel flag before it calls this.
ErrorCode codeFor(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return ErrorCode::badURL;
        case CURLE_COULDNT_CONNECT:
            return ErrorCode::cannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return ErrorCode::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ErrorCode::cannotFindHost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
            return ErrorCode::secureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ErrorCode::serverCertificateUntrusted;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return ErrorCode::networkConnectionLost;
        case CURLE_ABORTED_BY_CALLBACK:
            return ErrorCode::cancelled;
        default:
            return ErrorCode::other;
    }
}

}  // namespace

// An absent header gives nullopt, while one sent with no value gives an empty string.
std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (Text::equalIgnoringASCIICase(k, name)) return v;
    return std::nullopt;
}

URLParts splitURL(std::string_view url) {
    URLParts parts;
    std::string_view rest = url;
    auto sep = rest.find("://");
    if (sep != std::string_view::npos) {
        parts.scheme = std::string(rest.substr(0, sep));
        rest = rest.substr(sep + 3);
    }
    // The authority is cut off before the search for '@' and ':', so those characters in a path or
    // query have no effect. With none of the three delimiters present, the whole rest is the
    // authority.
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Drops user information up to the last '@': "u:p@h:8443" becomes "h:8443", which then splits
    // into host "h" and port 8443.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view hostPart = authority;
    std::string_view portPart;
    // A bracketed host holds colons of its own, so the port is looked for only after the bracket.
    // "[a:b]:81" gives host "[a:b]" and port 81, and "[a:b]" alone stays whole.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close != std::string_view::npos) {
            hostPart = authority.substr(0, close + 1);
            if (close + 1 < authority.size() && authority[close + 1] == ':') portPart = authority.substr(close + 2);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
    }
    parts.host = std::string(hostPart);
    // Checking for digits and for at most five of them keeps stoi from throwing. Text that fails
    // the check leaves the port absent without an error, though the host is still cut at the
    // colon: "h:abc" gives host "h" and no port.
    if (!portPart.empty() && portPart.size() <= 5 &&
        std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; }))
        parts.port = std::stoi(std::string(portPart));
    return parts;
}

// --- Cancellation ----------------------------------------------------------

struct Cancellation::Impl {
    // Never set back to false, so a Cancellation that has been used makes later transfers given it
    // fail too.
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    CURLM* multi = nullptr;  // the transfer running now, guarded by lock
};

Cancellation::Cancellation() : impl_(std::make_unique<Impl>()) {}
Cancellation::~Cancellation() = default;

// The flag is set before the handle is looked at. If perform has not published its handle yet, its
// loop sees the flag on the first pass; if it has, the wakeup ends the current poll. Holding the
// lock keeps perform from destroying the handle during the wakeup.
void Cancellation::cancel() {
    impl_->cancelled.store(true);
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->multi) curl_multi_wakeup(impl_->multi);
}

bool Cancellation::isCancelled() const { return impl_->cancelled.load(); }

// The handler captures the slot by shared pointer and not the link itself, so it can run after the
// link is destroyed. A null signal makes a link that does nothing. The transfer must outlive the
// link.
CancelLink::CancelLink(std::shared_ptr<const CancelSignal> signal, Cancellation& transfer)
    : signal_(std::move(signal)), slot_(std::make_shared<Slot>()) {
    if (!signal_) return;
    slot_->transfer = &transfer;
    key_ = signal_->addHandler([slot = slot_] {
        std::lock_guard<std::mutex> guard(slot->lock);
        if (slot->transfer) slot->transfer->cancel();
    });
}

CancelLink::~CancelLink() {
    if (!signal_) return;
    signal_->removeHandler(key_);
    // Taking the lock waits for a handler that is in the middle of cancelling. Once the slot is
    // empty, a late handler finds null, and the Cancellation may be destroyed.
    std::lock_guard<std::mutex> guard(slot_->lock);
    slot_->transfer = nullptr;
}

// --- Session -----------------------------------------------------------------

struct Session::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by curl's own enum. lockData ignores the
    // access mode, so readers exclude each other as well.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex slotLock;
    // Two kinds of waiter use this: transfers waiting for a slot and finishTasksAndInvalidate
    // waiting for running to reach 0. That is why a release notifies all of them.
    std::condition_variable slotFreed;
    std::map<std::string, int> busy;  // open transfers per host and port
    int running = 0;
    bool invalidated = false;

    static void lockData(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlockData(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

Session::Session(SessionOptions options) : options_(options), shared_(std::make_shared<Shared>()) {
    initCurlOnce();
    shared_->share = curl_share_init();
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lockData);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlockData);
    // Curl keeps this raw pointer for the lock callbacks, so Shared has to live until the share is
    // cleaned up. The destructor body does that before the members go.
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// Waiting comes first because a share cannot be cleaned up while easy handles still use it.
Session::~Session() {
    finishTasksAndInvalidate();
    curl_share_cleanup(shared_->share);
}

// Blocks until no transfer holds a slot. Calling it from a callback of this same session would
// wait forever, since that transfer counts as running.
void Session::finishTasksAndInvalidate() {
    std::unique_lock<std::mutex> guard(shared_->slotLock);
    shared_->invalidated = true;
    shared_->slotFreed.wait(guard, [&] { return shared_->running == 0; });
}

namespace {

// State of one transfer, kept on perform's stack. Curl runs these callbacks inside
// curl_multi_perform on the same thread, so the fields need no lock.
struct Transfer {
    const std::function<void(const ResponseHead&)>* onHead = nullptr;
    const std::function<void(std::string_view)>* onData = nullptr;
    Cancellation* cancel = nullptr;
    CURL* easy = nullptr;
    ResponseHead head;
    bool headDelivered = false;
    // An exception must not unwind through curl's C code. The callbacks store it here and return a
    // value that stops the transfer, and perform rethrows it.
    std::exception_ptr failure;
    SteadyClock::time_point lastActivity;
    curl_off_t seenDown = 0, seenUp = 0;

    bool deliverHead() {
        if (headDelivered) return true;
        // Set before the callback runs, so a callback that throws is not called a second time.
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = status;
        try {
            if (*onHead) (*onHead)(head);
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        return true;
    }

    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        std::string_view line(data, n);
        t->lastActivity = SteadyClock::now();
        if (line.rfind("HTTP/", 0) == 0) {
            t->head.headers.clear();  // a new head (after 1xx)
            return n;
        }
        std::string trimmedLine = trimSpaces(line);
        if (trimmedLine.empty()) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // Interim replies are not delivered. With a 103 followed by a 200, the blank line
            // after the 103 is passed over, the next status line clears its headers, and the blank
            // line after the 200 delivers the head.
            if (status >= 200 || status < 100) {
                if (!t->deliverHead()) return 0;
            }
            return n;
        }
        // Splits at the first colon, so "Location: x:y" keeps "x:y" as its value. A line without a
        // colon is ignored.
        auto colon = trimmedLine.find(':');
        if (colon != std::string::npos)
            t->head.headers.emplace_back(trimmedLine.substr(0, colon),
                                         trimSpaces(std::string_view(trimmedLine).substr(colon + 1)));
        return n;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        t->lastActivity = SteadyClock::now();
        if (!t->deliverHead()) return 0;
        if (t->cancel && t->cancel->isCancelled()) return 0;
        try {
            if (*t->onData) (*t->onData)(std::string_view(data, n));
        } catch (...) {
            t->failure = std::current_exception();
            return 0;
        }
        return n;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(user);
        // Curl also calls this when nothing has moved, so only a changed byte count counts as
        // activity. Uploads count too, which keeps a long send from looking silent.
        if (dlnow != t->seenDown || ulnow != t->seenUp) {
            t->seenDown = dlnow;
            t->seenUp = ulnow;
            t->lastActivity = SteadyClock::now();
        }
        return (t->cancel && t->cancel->isCancelled()) ? 1 : 0;
    }
};

}  // namespace

void Session::perform(const Request& request, const std::function<void(const ResponseHead&)>& onHead,
                      const std::function<void(std::string_view)>& onData, Cancellation* cancel) {
    // A line break would end the header early and start another one (a NUL
    // would cut it short).
    for (const auto& [name, value] : request.headers)
        if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw Error(ErrorCode::badURL, "A header of the request holds a line break.");
    const double idle = request.timeout.value_or(options_.timeout);
    URLParts place = splitURL(request.url);
    // The port as written, or else the scheme, completes the key: "h:8080" or "h:https".
    std::string hostKey = place.host + ":" + (place.port ? std::to_string(*place.port) : place.scheme.value_or(""));

    // A slot among the host's connections.
    {
        std::unique_lock<std::mutex> guard(shared_->slotLock);
        while (true) {
            if (shared_->invalidated) throw Error(ErrorCode::cancelled, "The session was invalidated.");
            if (cancel && cancel->isCancelled()) throw Error(ErrorCode::cancelled, "cancelled");
            // A limit of zero or less still allows one transfer, as otherwise the wait would never
            // end.
            if (shared_->busy[hostKey] < std::max(1, options_.maxConnectionsPerHost)) break;
            // Cancelling does not signal this condition variable, so the short wait bounds how
            // long a cancel goes unnoticed here.
            shared_->slotFreed.wait_for(guard, std::chrono::milliseconds(20));
        }
        shared_->busy[hostKey] += 1;
        shared_->running += 1;
    }
    // Gives the slot back on every way out, including the throws below. It is declared ahead of
    // the curl handles and runs at scope exit, after they are cleaned up, so running reaches 0
    // only when the share is no longer in use.
    struct SlotRelease {
        Shared* shared;
        std::string key;
        ~SlotRelease() {
            std::lock_guard<std::mutex> guard(shared->slotLock);
            shared->busy[key] -= 1;
            shared->running -= 1;
            shared->slotFreed.notify_all();
        }
    } release{shared_.get(), hostKey};

    Transfer t;
    t.onHead = &onHead;
    t.onData = &onData;
    t.cancel = cancel;
    t.easy = curl_easy_init();
    CURL* easy = t.easy;
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    // An empty value removes the Expect header, so curl does not hold back a larger body while
    // waiting for a 100 reply.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (options_.trustedCertificates) {
        curl_blob authority{const_cast<char*>(options_.trustedCertificates->data()),
                            options_.trustedCertificates->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authority);
        // Clears the certificate directory, so that only the given authorities count.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // At least 1 ms, because curl reads 0 as its own default connect time-out.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1.0, idle * 1000)));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // The size must be set before the copy. Without it curl would measure the body as a C
        // string and cut it at the first NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        // The body options have already selected POST, so this only replaces the method name that
        // is sent.
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    if (cancel) {
        std::lock_guard<std::mutex> guard(cancel->impl().lock);
        cancel->impl().multi = multi;
    }

    const auto start = SteadyClock::now();
    t.lastActivity = start;
    CURLcode result = CURLE_OK;
    bool done = false;
    bool timedOut = false;
    bool cancelled = false;
    while (!done) {
        if (cancel && cancel->isCancelled()) {
            cancelled = true;
            break;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        // A stored exception ends the loop even if curl has not reported the transfer as done.
        if (done || t.failure) break;
        if (!running) {
            done = true;
            break;
        }
        auto now = SteadyClock::now();
        double silent = std::chrono::duration<double>(now - t.lastActivity).count();
        double total = std::chrono::duration<double>(now - start).count();
        if (silent > idle || total > options_.resourceTimeout) {
            timedOut = true;
            break;
        }
        // Sleeps until the nearer deadline, but at most 100 ms. The extra millisecond carries the
        // wait past the limit, since the test above is a strict comparison. With idle 60 and
        // 59.9375 s of silence the result is 63.5, polled as 63 ms.
        double waitMs = std::min({(idle - silent) * 1000 + 1, (options_.resourceTimeout - total) * 1000 + 1, 100.0});
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max(1.0, waitMs)), nullptr);
    }

    if (cancel) {
        std::lock_guard<std::mutex> guard(cancel->impl().lock);
        // Withdrawn under the lock before the cleanup, so a cancel from another thread cannot wake
        // a destroyed handle.
        cancel->impl().multi = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    // Read now because the handle is gone by the time the status is needed below.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    // The callback's own exception comes first, since curl's result would show only a write error.
    // A cancel comes next, and it wins even over a transfer that had just completed.
    if (t.failure) std::rethrow_exception(t.failure);
    if (cancelled || (cancel && cancel->isCancelled())) throw Error(ErrorCode::cancelled, "cancelled");
    if (timedOut) throw Error(ErrorCode::timedOut, "The request timed out.");
    if (result != CURLE_OK) throw Error(codeFor(result), curl_easy_strerror(result));
    // A status line with no blank line after its head: the reply was cut off
    // inside its head, whatever the status says.
    if (!t.headDelivered && status > 0)
        throw Error(ErrorCode::networkConnectionLost, "The reply ended inside its head.");
}

// The callbacks run on this thread before perform returns, so capturing the local by reference is
// enough. If perform throws, the part received so far is dropped.
Response Session::fetch(const Request& request, Cancellation* cancel) {
    Response response;
    perform(
        request, [&](const ResponseHead& head) { response.head = head; },
        [&](std::string_view chunk) { response.body.append(chunk); }, cancel);
    return response;
}

}  // namespace ToviPlatform::Http
