/*
 * Speaks to a PulseAudio server to record a microphone, play sounds, list playback streams and
 * read or set the output volume and mute. Each connection runs a loop thread; a caller holds that
 * loop's lock, starts an asynchronous request and sleeps until a callback wakes it or a time limit
 * passes. Callbacks run on the loop's thread with the lock held, so they store what they learn or
 * pass it on, and do not wait. Playback and volume keep one lazily made connection under a mutex
 * taken before the loop's lock, while each capture session owns its connection.
 */
#include "ToviPlatform/Linux/PulseSound.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <stdexcept>
#include <vector>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Linux/EchoCanceller.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviPlatform::Linux {
namespace {

// The limits hold for each wait, so they add up. Starting a capture with voice processing waits up
// to six times (connection, server facts, microphone, monitor, two streams), so it can block for
// nearly 30 seconds before it succeeds.
constexpr double connectSeconds = 5;
constexpr double callSeconds = 5;

// One connection to the server on a loop thread of its own. Calls that
// wait hold the loop's lock and wait on it, bounded by a timer of the loop.
class PulseLink {
public:
    // On the server at `server` (a PulseAudio address); none: the one the
    // environment names, else the user's own.
    explicit PulseLink(const std::string& name, const std::optional<std::string>& server = std::nullopt) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) throw AudioCaptureError("Could not make a sound server loop.");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name.c_str());
        if (!context_) {
            pa_threaded_mainloop_free(loop_);
            throw AudioCaptureError("Could not make a sound server connection.");
        }
        // Set before the loop starts and before connecting, so no state change goes by without
        // waking the constructor's wait. Until the start there is no second thread, so the lock is
        // not needed yet.
        pa_context_set_state_callback(context_, &PulseLink::stateChanged, this);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            // A constructor that throws gets no destructor call, so each failure path here frees
            // by hand what was made so far.
            pa_context_unref(context_);
            pa_threaded_mainloop_free(loop_);
            throw AudioCaptureError("Could not start the sound server loop.");
        }
        Locked locked(*this);
        bool ready = false;
        // Without autospawn the library does not start a server itself; one must be running. The
        // wait also ends when the connection fails, which is why the state is checked again
        // afterwards: a refusal is reported at once and not after five seconds.
        if (pa_context_connect(context_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            ready = wait([&] { return !PA_CONTEXT_IS_GOOD(state()) || state() == PA_CONTEXT_READY; }, connectSeconds) &&
                    state() == PA_CONTEXT_READY;
        if (!ready) {
            // The reason is copied while the context still exists, since close() releases it.
            const std::string why = pa_strerror(pa_context_errno(context_));
            // Must come before close(): that joins the loop's thread, which needs this lock to
            // finish. It also marks the lock as given back, so the destructor of `locked` does not
            // touch a loop that close() has freed.
            locked.unlock();
            close();
            throw AudioCaptureError("No sound server answers: " + why + ".");
        }
    }
    ~PulseLink() { close(); }
    PulseLink(const PulseLink&) = delete;
    PulseLink& operator=(const PulseLink&) = delete;

    // Holds the loop's lock for a scope and can give it back early. It must not be made on the
    // loop's own thread: callbacks there already run with the lock held, and the library does not
    // allow that thread to take it.
    class Locked {
    public:
        explicit Locked(PulseLink& link) : link_(link) { pa_threaded_mainloop_lock(link_.loop_); }
        ~Locked() { unlock(); }
        void unlock() {
            if (held_) pa_threaded_mainloop_unlock(link_.loop_);
            held_ = false;
        }

    private:
        PulseLink& link_;
        bool held_ = true;
    };

    pa_context* context() const { return context_; }
    pa_context_state_t state() const { return pa_context_get_state(context_); }
    bool good() const { return state() == PA_CONTEXT_READY; }
    // Lets a method that may be reached from a callback turn back before it locks or waits.
    bool inLoopThread() const { return pa_threaded_mainloop_in_thread(loop_) != 0; }
    // Wakes every thread in wait(). A wake-up says nothing about whose answer arrived, so each
    // waiter checks its own condition again.
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Lock held: waits until `done` holds (true) or `seconds` pass (false).
    bool wait(const std::function<bool()>& done, double seconds) {
        if (done()) return true;
        if (inLoopThread()) return false;  // the loop cannot run while its own thread waits
        // The alarm lives on this stack frame and the timer holds a pointer to it, so the timer
        // has to be freed before the method returns.
        struct Alarm {
            PulseLink* link;
            bool rang = false;
        } alarm{this};
        // The timer takes an absolute time on the library's own clock in microseconds: 5 seconds
        // become 5,000,000 added to now. Waiting on the loop gives up its lock, which is what lets
        // the timer and the callbacks run meanwhile.
        pa_time_event* timer = pa_context_rttime_new(
            context_, pa_rtclock_now() + static_cast<pa_usec_t>(seconds * 1e6),
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                a->link->signal();
            },
            &alarm);
        while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        // Asked once more and not derived from the alarm, so an answer that arrives together with
        // the alarm still counts.
        return done();
    }

    // Lock held: waits for an operation to finish; false when it did not in time.
    bool finish(pa_operation* operation, double seconds = callSeconds) {
        // Takes over the caller's reference to the operation. A null one means that the request
        // could not even be sent.
        if (!operation) return false;
        // A lost connection ends the wait too, since its answer would not come any more.
        const bool done =
            wait([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !good(); }, seconds);
        // The callbacks write into structures on their callers' stacks. Cancelling keeps a late
        // answer from being written there after the caller has returned.
        if (!done) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        // True means that the exchange ended on a live connection, not that the server agreed; a
        // refusal shows in what the callback was given, as succeeded() reads it.
        return done && good();
    }

    // Told of every change of the connection's state (the loop's thread, lock held).
    std::function<void()> onStateChange;

private:
    // Tells the owner first and then wakes the waiters. The constructor's wait depends on this
    // signal, so it is sent whether or not a handler is set.
    static void stateChanged(pa_context*, void* data) {
        auto* link = static_cast<PulseLink*>(data);
        if (link->onStateChange) link->onStateChange();
        link->signal();
    }

    // Closes in a fixed order: silence the callbacks and disconnect under the lock, join the
    // thread without it, then release the context before the loop it runs on. A second call finds
    // no loop and does nothing. It cannot run on the loop's own thread, which cannot join itself.
    void close() {
        if (!loop_) return;
        {
            Locked locked(*this);
            // Disconnecting is itself a state change. With the callback still set, the owner would
            // hear of its own closing as a lost server.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        pa_threaded_mainloop_stop(loop_);  // joins the loop's thread
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// A connection made when first needed and again after the server went
// away; its owner's lock is held around every use.
class LazyLink {
public:
    // Only stores its arguments; the server is not contacted before the first ready().
    explicit LazyLink(std::string name, std::optional<std::string> server = std::nullopt)
        : name_(std::move(name)), server_(std::move(server)) {}

    // The connection, ready; null when no server answers. `made` tells
    // whether it is a new one.
    PulseLink* ready(bool* made = nullptr) {
        // Set at the start, so that it is also right when null is returned.
        if (made) *made = false;
        // A connection that failed or was ended does not recover, so it is closed here and
        // replaced below. Pointers handed out earlier are dead from then on, so callers fetch the
        // link anew under their own lock.
        if (link_ && !PA_CONTEXT_IS_GOOD(link_->state())) link_.reset();
        if (!link_) {
            try {
                link_ = std::make_unique<PulseLink>(name_, server_);
            } catch (const AudioCaptureError&) {
                // The failure is not remembered: the next call tries again, and each try can take
                // up to connectSeconds.
                return nullptr;
            }
            if (made) *made = true;
        }
        return link_.get();
    }
    // The connection as it stands, ready or not; null before the first.
    PulseLink* current() const { return link_.get(); }

private:
    std::string name_;
    std::optional<std::string> server_;
    std::unique_ptr<PulseLink> link_;
};

// Copies of what the server told of a source, since the library's own structure is valid only
// during the callback.
struct SourceFacts {
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map map{};
    // Set when the source carries what an output plays and not what a microphone hears.
    bool monitor = false;
};

// Lock held: the source of that name (none when there is none).
std::optional<SourceFacts> sourceNamed(PulseLink& link, const std::string& name) {
    struct Found {
        PulseLink* link;
        std::optional<SourceFacts> facts;
    } found{&link};
    auto* op = pa_context_get_source_info_by_name(
        link.context(), name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* f = static_cast<Found*>(data);
            // `eol` is 0 for an entry, positive at the end of the answer and negative on an error
            // such as an unknown name. Only an entry fills the facts, so an unknown name leaves
            // them empty.
            if (eol == 0 && info)
                f->facts = SourceFacts{.name = info->name,
                                       .description = info->description ? info->description : info->name,
                                       .spec = info->sample_spec,
                                       .map = info->channel_map,
                                       .monitor = info->monitor_of_sink != PA_INVALID_INDEX};
            f->link->signal();
        },
        &found);
    (void)link.finish(op);
    // The result of finish() is not needed here: without an entry the facts are empty, whether the
    // name was unknown, the connection was lost or the time ran out.
    return found.facts;
}

struct ServerFacts {
    std::string defaultSink;
    std::string defaultSource;
};

// Lock held.
std::optional<ServerFacts> serverFacts(PulseLink& link) {
    struct Found {
        PulseLink* link;
        std::optional<ServerFacts> facts;
    } found{&link};
    auto* op = pa_context_get_server_info(
        link.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* f = static_cast<Found*>(data);
            // This request is answered by one call without an end marker, and a null pointer means
            // failure. A default that is not set becomes an empty string, which callers must tell
            // apart from a name.
            if (info)
                f->facts = ServerFacts{.defaultSink = info->default_sink_name ? info->default_sink_name : "",
                                       .defaultSource = info->default_source_name ? info->default_source_name : ""};
            f->link->signal();
        },
        &found);
    (void)link.finish(op);
    return found.facts;
}

// ------------------------------------------------------------------ capture

class PulseCaptureSession : public AudioCaptureSession {
public:
    // With voice processing: mono at this rate, what the default output plays
    // heard through its monitor and taken out of the microphone.
    static constexpr std::uint32_t processingRate = 48000;

    // Chooses the source, opens one or two record streams and then subscribes to changes of the
    // defaults, all under the loop's lock; callbacks get their turn while it waits. Each failure
    // throws. The lock is then given back before link_ is destroyed, since locals go before
    // members, so the loop's thread can be joined.
    explicit PulseCaptureSession(AudioCaptureRequest request)
        : request_(std::move(request)), link_(ToviPlatform::AssistantName::named("@NAME@ microphone")) {
        PulseLink::Locked locked(link_);
        auto server = serverFacts(link_);
        if (!server) throw AudioCaptureError("The sound server did not answer.");
        // Only a capture for which the caller named no device ends when the default input changes.
        followsDefault_ = !request_.deviceUID;
        const std::string wanted = request_.deviceUID.value_or(server->defaultSource);
        auto source = sourceNamed(link_, wanted);
        // A monitor is refused even as the default source, which the server may choose when there
        // is no microphone; the capture would otherwise record the machine's own output.
        if (!source || source->monitor) throw AudioCaptureError("No input device " + wanted + ".", -1);
        source_ = source->name;
        // Without voice processing the source's own rate and channels are kept and just the sample
        // type is set, so the blocks have the layout of the device.
        pa_sample_spec spec{
            .format = PA_SAMPLE_FLOAT32LE, .rate = source->spec.rate, .channels = source->spec.channels};
        pa_channel_map map = source->map;
        std::optional<SourceFacts> monitor;
        if (request_.voiceProcessing) {
            // PulseAudio names the monitor of a sink after it: sink "x" has the source
            // "x.monitor". The check below also confirms that the source found really is a monitor
            // and that there was a default sink to begin with.
            monitor = sourceNamed(link_, server->defaultSink + ".monitor");
            if (server->defaultSink.empty() || !monitor || !monitor->monitor)
                throw AudioCaptureError("Voice processing cannot hear what this machine plays.");
            sink_ = server->defaultSink;
            // Both streams are opened with this one format and the server converts, so the
            // canceller gets microphone and output at the same rate and with one channel each,
            // whatever the devices use.
            spec = pa_sample_spec{.format = PA_SAMPLE_FLOAT32LE, .rate = processingRate, .channels = 1};
            pa_channel_map_init_mono(&map);
            canceller_ = std::make_unique<EchoCanceller>(static_cast<int>(processingRate));
        }
        format_ = AudioStreamFormat{.sampleRate = static_cast<double>(spec.rate),
                                    .channels = spec.channels,
                                    .sampleType = AudioSampleType::float32,
                                    .interleaved = true};
        // Set before the streams open, but interrupt() stays silent until started_ is set: a loss
        // during the set-up is thrown to the caller and not reported as an interruption.
        link_.onStateChange = [this] {
            if (!PA_CONTEXT_IS_GOOD(link_.state())) interrupt("The sound server went away.");
        };
        stream_ =
            openRecordLocked(source_, spec, map, &PulseCaptureSession::readable, &PulseCaptureSession::streamState,
                             ToviPlatform::AssistantName::named("@NAME@ microphone"));
        if (!stream_) throw AudioCaptureError("Could not open that microphone.", pa_context_errno(link_.context()));
        if (monitor) {
            farStream_ = openRecordLocked(monitor->name, spec, map, &PulseCaptureSession::farReadable,
                                          &PulseCaptureSession::farState,
                                          ToviPlatform::AssistantName::named("@NAME@ echo reference"));
            if (!farStream_) {
                // Read before the streams are dropped, since further calls on the context can
                // change its last error.
                const int error = pa_context_errno(link_.context());
                // The destructor, and with it stop(), does not run when the constructor throws, so
                // the open microphone stream is released here.
                dropStreamsLocked();
                throw AudioCaptureError("Voice processing cannot hear what this machine plays.", error);
            }
        }
        // The default input (or, with voice processing, output) changing, or
        // the device going, ends a capture that follows it.
        pa_context_set_subscribe_callback(link_.context(), &PulseCaptureSession::serverEvent, this);
        pa_operation* op = pa_context_subscribe(
            link_.context(), static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr);
        // Gives up this reference only; the request goes on and its outcome is not waited for.
        if (op) pa_operation_unref(op);
        // Last, once nothing can throw any more: from here on failures go to onInterrupted.
        started_ = true;
    }

    ~PulseCaptureSession() override { stop(); }

    AudioStreamFormat format() const override { return format_; }
    bool voiceProcessingActive() const override { return canceller_ != nullptr; }

    // May be called again, as the destructor does; the streams are null by then. It takes the
    // loop's lock, so onBlock and onInterrupted, which run on the loop's thread, must neither call
    // it nor destroy the session.
    void stop() override {
        {
            PulseLink::Locked locked(link_);
            stopped_ = true;
            dropStreamsLocked();
        }
        // The link's own destructor joins the loop thread; until then no callback
        // reaches the owner's (stopped_ is set under the loop's lock).
    }

private:
    // Lock held: a record stream on `name`, ready; null when it cannot open.
    pa_stream* openRecordLocked(const std::string& name, const pa_sample_spec& spec, const pa_channel_map& map,
                                pa_stream_request_cb_t onReadable, pa_stream_notify_cb_t onState,
                                const std::string& title) {
        pa_stream* stream = pa_stream_new(link_.context(), title.c_str(), &spec, &map);
        if (!stream) return nullptr;
        // Both callbacks are in place before connecting, because the wait below relies on onState
        // to wake it.
        pa_stream_set_state_callback(stream, onState, this);
        pa_stream_set_read_callback(stream, onReadable, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Asks for fragments of 10 ms. At 48000 Hz with one float channel that is 480 frames of 4
        // bytes, 1920 bytes. The maximum length above is left to the server.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &spec));
        // The first flag lets the server adapt the device's latency to the fragment size. The
        // second forbids moving the stream to another device, so that a device that goes away ends
        // the stream, and source_ and sink_ stay true to what is heard.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        bool ready = false;
        if (pa_stream_connect_record(stream, name.c_str(), &attr, flags) >= 0)
            ready = link_.wait([&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }, callSeconds) &&
                    pa_stream_get_state(stream) == PA_STREAM_READY;
        // A timeout, a refusal and a stream that failed all end here, and the half-open stream is
        // released.
        if (!ready) {
            dropStream(stream);
            return nullptr;
        }
        return stream;
    }

    // Lock held. The callbacks are cleared before the disconnect, whose state change would
    // otherwise be reported as a lost device. The caller's pointer is set to null, so dropping
    // twice does no harm.
    static void dropStream(pa_stream*& stream) {
        if (!stream) return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void dropStreamsLocked() {
        dropStream(stream_);
        dropStream(farStream_);
    }

    // Loop thread, lock held.
    void interrupt(const std::string& why) {
        // At most one interruption is told per session. Pulling out the default microphone can
        // both end the stream and change the default input; the first to arrive gives the reason
        // and the other is dropped.
        if (stopped_ || interrupted_ || !started_) return;
        interrupted_ = true;
        if (request_.onInterrupted) request_.onInterrupted(why);
    }

    static void streamState(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseCaptureSession*>(data);
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            self->interrupt("The input device " + self->source_ + " went away.");
        // Also wakes openRecordLocked(), which waits for the stream to leave its creating state.
        self->link_.signal();
    }

    static void farState(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseCaptureSession*>(data);
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            self->interrupt("What " + self->sink_ + " plays can no longer be heard, so echo cancellation stopped.");
        self->link_.signal();
    }

    // Calls `take(samples, frames)` with each fragment the stream holds.
    template <class Take>
    static void drain(pa_stream* stream, std::uint32_t channels, Take&& take) {
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // Zero length means that the buffer is empty; there is no fragment to drop then, so
            // the loop is left at once.
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
            // A null pointer with a length is a gap in the recording: it is skipped but still
            // dropped below. A frame is 4 bytes per channel, so 3528 bytes in stereo are 441
            // frames.
            if (bytes) take(static_cast<const float*>(bytes), length / (4u * channels));
            // Frees the fragment, so the samples given to `take` are valid only during that call.
            pa_stream_drop(stream);
        }
    }

    // Runs on the loop's thread. Blocks can reach onBlock before the constructor has returned, for
    // instance while it still waits for the echo reference to open.
    static void readable(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<PulseCaptureSession*>(data);
        drain(stream, self->format_.channels, [self](const float* samples, std::size_t frames) {
            // Fragments are still taken off the stream after a stop or an interruption, but no
            // longer passed on.
            if (self->stopped_ || self->interrupted_ || !self->request_.onBlock) return;
            if (!self->canceller_) {
                self->request_.onBlock(CapturedBlock{.data = samples, .frames = frames});
                return;
            }
            // The buffer is reused from call to call, so a processed block is valid only until
            // onBlock returns. Its size is also its number of frames, since there is one channel.
            self->processed_.clear();
            self->canceller_->near(samples, frames, self->processed_);
            // The canceller may give nothing for a fragment, and an empty block is not passed on.
            if (!self->processed_.empty())
                self->request_.onBlock(
                    CapturedBlock{.data = self->processed_.data(), .frames = self->processed_.size()});
        });
    }

    static void farReadable(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<PulseCaptureSession*>(data);
        // One channel, because this stream exists only with voice processing, which opens both
        // streams in mono.
        drain(stream, 1, [self](const float* samples, std::size_t frames) {
            if (self->canceller_) self->canceller_->far(samples, frames);
        });
    }

    static void serverEvent(pa_context* context, pa_subscription_event_type_t, uint32_t, void* data) {
        auto* self = static_cast<PulseCaptureSession*>(data);
        // With a named microphone and no voice processing, neither default matters to this
        // capture.
        if (!self->followsDefault_ && !self->canceller_) return;
        // The event does not say what changed, so the defaults are asked for and compared with the
        // names in use. The loop's thread cannot wait, so the answer is handled in a callback of
        // its own. It may come after stop(), when interrupt() ignores it.
        pa_operation* op = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* d) {
                auto* s = static_cast<PulseCaptureSession*>(d);
                if (!info) return;
                // An event that leaves both names as they were ends nothing. If both changed, the
                // input is the reason given.
                if (s->followsDefault_ && info->default_source_name && s->source_ != info->default_source_name)
                    s->interrupt("The default input changed to " + std::string(info->default_source_name) + ".");
                else if (s->canceller_ && info->default_sink_name && s->sink_ != info->default_sink_name)
                    s->interrupt("The default output changed to " + std::string(info->default_sink_name) + ".");
            },
            self);
        if (op) pa_operation_unref(op);
    }

    AudioCaptureRequest request_;
    AudioStreamFormat format_;
    // The name the server gave for the source that was opened, also when the default was asked
    // for.
    std::string source_;
    std::string sink_;  // with voice processing: the output whose sound is taken out
    bool followsDefault_ = false;
    // Set once the constructor has succeeded; interrupt() tells nothing before.
    bool started_ = false;
    bool stopped_ = false;      // loop's lock
    bool interrupted_ = false;  // loop's lock
    pa_stream* stream_ = nullptr;
    pa_stream* farStream_ = nullptr;
    std::unique_ptr<EchoCanceller> canceller_;  // the loop's thread only, once started
    std::vector<float> processed_;
    PulseLink link_;  // last: its thread ends before the fields it reads
};

class PulseAudioCapture : public AudioCapture {
public:
    // Uses a connection of its own for the length of the call. An empty list can mean no
    // microphones as well as no server or no complete answer in time.
    std::vector<AudioInputDevice> inputDevices() override {
        std::vector<AudioInputDevice> out;
        try {
            PulseLink link(ToviPlatform::AssistantName::named("@NAME@ devices"));
            PulseLink::Locked locked(link);
            struct Found {
                PulseLink* link;
                std::vector<AudioInputDevice>* out;
            } found{&link, &out};
            auto* op = pa_context_get_source_info_list(
                link.context(),
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    auto* f = static_cast<Found*>(data);
                    // Monitors are left out, in keeping with the session, which refuses to record
                    // from them.
                    if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
                        f->out->push_back(
                            {.uid = info->name,
                             .name = info->description && *info->description ? info->description : info->name});
                    // Entries arrive one call at a time; the waiter is woken once, at the end or
                    // on an error.
                    if (eol != 0) f->link->signal();
                },
                &found);
            // A list cut short by a timeout or a lost connection is thrown away and not passed off
            // as complete.
            if (!link.finish(op)) out.clear();
        } catch (const AudioCaptureError&) {
            out.clear();
        }
        return out;
    }

    // A failure to open the microphone leaves here as the AudioCaptureError thrown by the
    // session's constructor.
    std::unique_ptr<AudioCaptureSession> start(AudioCaptureRequest request) override {
        return std::make_unique<PulseCaptureSession>(std::move(request));
    }
};

// ------------------------------------------------------------------ playback

struct PlaybackShared;

// Plays one sound, from its start at each play(). Methods that touch the stream take the shared
// lock first and the loop's lock second; the callbacks hold the loop's lock already and must not
// take the shared one, or the two threads could block each other.
class PulsePlayer : public SoundPlayer {
public:
    PulsePlayer(std::shared_ptr<PlaybackShared> shared, WaveSound wave)
        : shared_(std::move(shared)), wave_(std::move(wave)) {}
    ~PulsePlayer() override { stop(); }
    // Stored for the next play(); a sound that is already playing keeps its volume. The value is
    // atomic because no lock is taken here.
    void setVolume(float volume) override { volume_.store(std::clamp(volume, 0.0f, 1.0f)); }
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    // There is room for one watch, so a second call takes the place of the first. The value
    // delivered carries no meaning: a sound played to its end and one that could not be played are
    // told alike.
    void onEnded(RunLoop runLoop, std::function<void()> ended) override {
        auto watch = ends_.add(std::move(runLoop), [ended = std::move(ended)](const bool&) { ended(); });
        std::lock_guard guard(endLock_);
        endWatch_ = std::move(watch);
    }

private:
    static void drained(pa_stream*, int, void* data);
    static void streamState(pa_stream*, void* data);
    void dropDrainLocked();
    std::shared_ptr<PlaybackShared> shared_;
    WaveSound wave_;
    std::atomic<float> volume_{1};
    pa_stream* stream_ = nullptr;    // the link's lock
    PulseLink* link_ = nullptr;      // the link's lock: the one stream_ is on
    pa_operation* drain_ = nullptr;  // the link's lock: the drain of stream_ under way
    bool playing_ = false;           // the link's lock
    Watchers<bool> ends_;
    std::mutex endLock_;
    std::shared_ptr<Watch> endWatch_;  // dropped after stop(): nothing told once the player is gone
};

// The playback facility's one connection, made when first needed and again
// after the server went away.
struct PlaybackShared {
    // Guards `link`, and is taken before the lock of the loop that link runs.
    std::mutex lock;
    Watchers<PlaybackChange> changes;
    // After `changes`: its loop thread, which tells them, ends first.
    LazyLink link{ToviPlatform::AssistantName::named("@NAME@")};

    // The connection, ready; null when no server answers (`lock` held).
    PulseLink* readyLocked() {
        bool made = false;
        PulseLink* ready = link.ready(&made);
        // Subscriptions belong to a connection, so a new one has none and they are set up again;
        // on a connection already in use this is skipped.
        if (ready && made) {
            PulseLink::Locked locked(*ready);
            pa_context_set_subscribe_callback(
                ready->context(),
                [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
                    auto* self = static_cast<PlaybackShared*>(data);
                    // The type holds both what kind of object changed and how; the mask keeps the
                    // kind. Stream events become `streams`, output device events `outputRunning`,
                    // and what remains, the server's own, `defaultOutput`. The change carries no
                    // state, so a handler has to ask for that.
                    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                    self->changes.deliver(facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT ? PlaybackChange::streams
                                          : facility == PA_SUBSCRIPTION_EVENT_SINK     ? PlaybackChange::outputRunning
                                                                                       : PlaybackChange::defaultOutput);
                },
                this);
            pa_operation* op = pa_context_subscribe(
                ready->context(),
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK |
                                                    PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr);
            if (op) pa_operation_unref(op);
        }
        return ready;
    }
};

// Replaces whatever this player was playing, then waits for the new stream to be ready, up to
// callSeconds after any time spent connecting. Both locks are held throughout, apart from the
// loop's while it waits. The failure paths tell the end through ends_, so a caller waiting for it
// is not left hanging.
void PulsePlayer::play() {
    std::lock_guard guard(shared_->lock);
    PulseLink* link = shared_->readyLocked();
    if (!link) {
        ends_.deliver(true);  // it cannot play
        return;
    }
    PulseLink::Locked locked(*link);
    // Before the old stream goes, so that its unfinished drain is not told as the end of the new
    // sound.
    dropDrainLocked();
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    const pa_sample_spec spec{
        .format = PA_SAMPLE_S16LE, .rate = wave_.sampleRate, .channels = static_cast<std::uint8_t>(wave_.channels)};
    stream_ =
        pa_stream_new(link->context(), ToviPlatform::AssistantName::named("@NAME@ sound").c_str(), &spec, nullptr);
    if (!stream_) {
        ends_.deliver(true);
        return;
    }
    // Must be set before connecting: streamState() signals through it, and the wait below would
    // otherwise run to its time limit.
    link_ = link;
    pa_stream_set_state_callback(stream_, &PulsePlayer::streamState, this);
    pa_cvolume volume;
    // Converts a linear amplitude to the server's cubic scale, on which 65536 is normal. A volume
    // of 0.125 has the cube root 0.5 and becomes 32768.
    pa_cvolume_set(&volume, spec.channels, pa_sw_volume_from_linear(volume_.load()));
    // No device is named, so the server picks the output. The three conditions depend on their
    // order: the state is worth reading only after the connect was accepted and the wait has
    // ended.
    if (pa_stream_connect_playback(stream_, nullptr, nullptr, static_cast<pa_stream_flags_t>(0), &volume, nullptr) <
            0 ||
        !link->wait([&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }, callSeconds) ||
        pa_stream_get_state(stream_) != PA_STREAM_READY) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        ends_.deliver(true);
        return;
    }
    // Set once the stream is ready. The loop's lock is held from here to the end, so neither
    // callback can run before drain_ is stored, however short the sound is.
    playing_ = true;
    // With no function given to free the samples, the library copies them, and wave_ stays whole
    // for the next play(). An empty sound writes nothing and goes straight to the drain.
    if (!wave_.samples.empty())
        pa_stream_write(stream_, wave_.samples.data(), wave_.samples.size(), nullptr, 0, PA_SEEK_RELATIVE);
    // The drain completes when what was written has been played, and that is what counts as the
    // end of the sound.
    drain_ = pa_stream_drain(stream_, &PulsePlayer::drained, this);
}

// The link's lock held: a drain still pending never calls back, since the
// player may go before its stream does.
void PulsePlayer::dropDrainLocked() {
    if (!drain_) return;
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
}

// The loop's thread, its lock held. A drain of a stream replaced or
// disconnected since is never told.
void PulsePlayer::drained(pa_stream* stream, int, void* data) {
    auto* self = static_cast<PulsePlayer*>(data);
    // The operation has run, so its reference is given back here; dropDrainLocked() then finds
    // nothing to cancel.
    if (self->drain_) {
        pa_operation_unref(self->drain_);
        self->drain_ = nullptr;
    }
    if (stream != self->stream_ || !self->playing_) return;
    // Whichever comes first, the drain or the server ending the stream, clears the flag, so the
    // other does not tell the same end again. The drain's success value is not looked at: a failed
    // drain ends the sound too.
    self->playing_ = false;
    self->ends_.deliver(true);
}

// The loop's thread, its lock held: a stream the server ends while it plays ends the play.
void PulsePlayer::streamState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulsePlayer*>(data);
    const auto state = pa_stream_get_state(stream);
    if (stream == self->stream_ && self->playing_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        self->playing_ = false;
        self->ends_.deliver(true);
    }
    // play() waits on this signal for the stream to become ready or fail.
    if (self->link_) self->link_->signal();
}

void PulsePlayer::stop() {
    std::lock_guard guard(shared_->lock);
    // Takes the connection as it stands: stopping is no reason to open a new one.
    PulseLink* link = shared_->link.current();
    if (!link) return;
    PulseLink::Locked locked(*link);
    // No end is delivered for a sound that is stopped, and with the flag cleared and the drain
    // cancelled none follows.
    playing_ = false;
    dropDrainLocked();
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool PulsePlayer::isPlaying() const {
    std::lock_guard guard(shared_->lock);
    PulseLink* link = shared_->link.current();
    if (!link) return false;
    PulseLink::Locked locked(*link);
    // The flag holds until the drain is done; the stream's state is asked as well, so a stream
    // that is no longer ready does not count as playing.
    return playing_ && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

class PulseAudioPlayback : public AudioPlayback {
public:
    // Null when the bytes cannot be read as a sound or when no server answers, so the caller
    // learns of both before playing. A server lost later shows in play(), which tells the end at
    // once.
    std::shared_ptr<SoundPlayer> makePlayer(const std::string& wavBytes) override {
        auto wave = readWaveSound(wavBytes);
        if (!wave) return nullptr;
        {
            std::lock_guard guard(shared_->lock);
            if (!shared_->readyLocked()) return nullptr;
        }
        return std::make_shared<PulsePlayer>(shared_, std::move(*wave));
    }

    std::vector<PlaybackStream> streams() override {
        std::vector<PlaybackStream> out;
        std::lock_guard guard(shared_->lock);
        PulseLink* link = shared_->readyLocked();
        // On the loop's own thread the lock cannot be taken and no answer could be waited for, so
        // a caller there gets an empty list.
        if (!link || link->inLoopThread()) return out;
        PulseLink::Locked locked(*link);
        struct Found {
            PulseLink* link;
            std::vector<PlaybackStream>* out;
        } found{link, &out};
        auto* op = pa_context_get_sink_input_info_list(
            link->context(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* f = static_cast<Found*>(data);
                if (eol == 0 && info) {
                    // Corked is the server's word for paused, so a paused stream is listed but not
                    // running.
                    PlaybackStream stream{.id = info->index, .running = info->corked == 0};
                    if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
                        pid_t32 value = 0;
                        const char* end = pid + std::char_traits<char>::length(pid);
                        // The process id is text set by the client. It is taken only when the
                        // parse reaches the end of that text: "1234" gives 1234, while "12x" stops
                        // at the x and leaves the pid unset.
                        if (std::from_chars(pid, end, value).ptr == end) stream.pid = value;
                    }
                    if (const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME))
                        stream.application = name;
                    f->out->push_back(std::move(stream));
                }
                if (eol != 0) f->link->signal();
            },
            &found);
        if (!link->finish(op)) out.clear();
        return out;
    }

    // Takes two exchanges under one hold of the lock: the name of the default sink, then that
    // sink's state. False also stands for no server, no answer in time and a call from the loop's
    // own thread.
    bool outputRunning() override {
        std::lock_guard guard(shared_->lock);
        PulseLink* link = shared_->readyLocked();
        if (!link || link->inLoopThread()) return false;
        PulseLink::Locked locked(*link);
        auto server = serverFacts(*link);
        if (!server) return false;
        struct Found {
            PulseLink* link;
            bool running = false;
        } found{link};
        auto* op = pa_context_get_sink_info_by_name(
            link->context(), server->defaultSink.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* f = static_cast<Found*>(data);
                // A sink that is idle or suspended is not running, even though it exists and is
                // the default.
                if (eol == 0 && info) f->running = info->state == PA_SINK_RUNNING;
                f->link->signal();
            },
            &found);
        return link->finish(op) && found.running;
    }

    // Connects first, because changes are heard only through a connection's subscription. Without
    // a server the watch is still added: it belongs to the shared state, so it gets the changes of
    // a connection made later.
    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const PlaybackChange&)> handler) override {
        {
            std::lock_guard guard(shared_->lock);
            (void)shared_->readyLocked();
        }
        return shared_->changes.add(std::move(runLoop), std::move(handler));
    }

private:
    // Shared with the players, so the connection lasts as long as the last of them even if this
    // object goes first.
    std::shared_ptr<PlaybackShared> shared_ = std::make_shared<PlaybackShared>();
};

// ------------------------------------------------------------------ volume

namespace AP = AudioProperty;

// The sink with index 3 is device 0x103 (259), and taking 0x100 off again gives 3. Smaller ids are
// not sinks and are turned away before the subtraction, which is unsigned and would wrap.
constexpr AudioObjectID firstSink = 0x100;

struct SinkFacts {
    std::uint32_t index = 0;
    // One value per channel, on the server's scale.
    pa_cvolume volume{};
    bool muted = false;
};

// Lock held: the sink of that index, or of that name.
std::optional<SinkFacts> sinkFacts(PulseLink& link, std::variant<std::uint32_t, std::string> which) {
    struct Found {
        PulseLink* link;
        std::optional<SinkFacts> facts;
    } found{&link};
    // Captures nothing, so it converts to the plain function pointer the library wants and serves
    // both lookups; what it needs comes through `data`.
    const auto take = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* f = static_cast<Found*>(data);
        if (eol == 0 && info)
            f->facts = SinkFacts{.index = info->index, .volume = info->volume, .muted = info->mute != 0};
        if (eol != 0) f->link->signal();
    };
    auto* op =
        std::holds_alternative<std::uint32_t>(which)
            ? pa_context_get_sink_info_by_index(link.context(), std::get<std::uint32_t>(which), take, &found)
            : pa_context_get_sink_info_by_name(link.context(), std::get<std::string>(which).c_str(), take, &found);
    if (!link.finish(op)) return std::nullopt;
    return found.facts;
}

// Lock held: whether the server did what `op` asked.
bool succeeded(PulseLink& link, const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start) {
    struct Done {
        PulseLink* link;
        bool ok = false;
    } done{&link};
    auto* op = start(
        [](pa_context*, int success, void* data) {
            auto* d = static_cast<Done*>(data);
            d->ok = success != 0;
            d->link->signal();
        },
        &done);
    return link.finish(op) && done.ok;
}

// The output volume in the audio facility's words. The server's default
// sink is the default output device, its id the sink's index past
// firstSink (clear of no device and of the system object). Its main volume
// is its loudest channel as a fraction of the server's normal volume, held
// to 0...1; a write scales every channel, so the balance stays. Its mute
// is the sink's. One connection, made when first needed and again when it
// is lost.
class PulseOutputAudio : public Audio {
public:
    explicit PulseOutputAudio(std::optional<std::string> server)
        : link_(AssistantName::named("@NAME@ volume"), std::move(server)) {}

    bool hasProperty(AudioObjectID object, const AudioPropertyAddress& address) override {
        // Answered without asking the server, so it is true even when none runs; getUInt32() then
        // reports whether there is a device.
        if (object == kAudioObjectSystemObject) return address.selector == AP::defaultOutputDevice;
        // The address is checked first, which spares an exchange with the server for properties
        // that no sink has here.
        return deviceProperty(address) && read(object).has_value();
    }
    OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) override {
        if (!hasProperty(object, address)) return missing(object);
        // Volume and mute can be set, but which device is the default cannot.
        settable = object != kAudioObjectSystemObject;
        return AudioStatus::noErr;
    }
    OSStatus getUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& out) override {
        if (object == kAudioObjectSystemObject) {
            if (address.selector != AP::defaultOutputDevice) return AudioStatus::unknownProperty;
            std::lock_guard guard(lock_);
            PulseLink* link = link_.ready();
            if (!link) return AudioStatus::unsupportedOperation;
            PulseLink::Locked locked(*link);
            const auto server = serverFacts(*link);
            if (!server) return AudioStatus::unsupportedOperation;
            const auto sink = server->defaultSink.empty() ? std::nullopt : sinkFacts(*link, server->defaultSink);
            // No default sink is a valid answer and not an error: the caller gets the unknown
            // object together with noErr.
            out = sink ? firstSink + sink->index : kAudioObjectUnknown;
            return AudioStatus::noErr;
        }
        // Mute is the one device property read as an integer; the volume asked for this way counts
        // as an unknown property.
        if (address.selector != AP::mute || !deviceProperty(address)) return missing(object);
        const auto sink = read(object);
        if (!sink) return AudioStatus::badObject;
        out = sink->muted ? 1 : 0;
        return AudioStatus::noErr;
    }
    OSStatus getFloat(AudioObjectID object, const AudioPropertyAddress& address, float& out) override {
        if (address.selector != AP::virtualMainVolume || !deviceProperty(address)) return missing(object);
        const auto sink = read(object);
        if (!sink) return AudioStatus::badObject;
        // Channels at 32768 and 49152 give 49152 / 65536 = 0.75. A sink raised above normal, say
        // to 78643, would give about 1.2 and is reported as 1.
        out = static_cast<float>(
            std::min(1.0, static_cast<double>(pa_cvolume_max(&sink->volume)) / static_cast<double>(PA_VOLUME_NORM)));
        return AudioStatus::noErr;
    }
    OSStatus setUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t value) override {
        if (object == kAudioObjectSystemObject) return AudioStatus::illegalOperation;
        if (address.selector != AP::mute || !deviceProperty(address)) return missing(object);
        return write(object, [value](PulseLink& link, const SinkFacts& sink) {
            return succeeded(link, [&](pa_context_success_cb_t done, void* data) {
                return pa_context_set_sink_mute_by_index(link.context(), sink.index, value != 0, done, data);
            });
        });
    }
    OSStatus setFloat(AudioObjectID object, const AudioPropertyAddress& address, float value) override {
        if (object == kAudioObjectSystemObject) return AudioStatus::illegalOperation;
        if (address.selector != AP::virtualMainVolume || !deviceProperty(address)) return missing(object);
        // Clamping lets NaN through, and rounding it to an integer has no defined result.
        if (std::isnan(value)) return AudioStatus::illegalOperation;
        return write(object, [value](PulseLink& link, const SinkFacts& sink) {
            const auto target = static_cast<pa_volume_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * PA_VOLUME_NORM));
            pa_cvolume volume = sink.volume;
            // With all channels at zero there is no ratio to scale by, so each gets the target.
            // Otherwise the loudest channel is brought to the target and the rest follow: 65536
            // and 32768 written with 0.5 become 32768 and 16384.
            if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
                pa_cvolume_set(&volume, volume.channels, target);
            else
                pa_cvolume_scale(&volume, target);
            return succeeded(link, [&](pa_context_success_cb_t done, void* data) {
                return pa_context_set_sink_volume_by_index(link.context(), sink.index, &volume, done, data);
            });
        });
    }

private:
    static bool deviceProperty(const AudioPropertyAddress& address) {
        return (address.selector == AP::virtualMainVolume || address.selector == AP::mute) &&
               address.scope == AP::scopeOutput && address.element == AP::elementMain;
    }
    // Picks the error: an object that exists lacks the property, any other is a bad object. It may
    // ask the server through read(), which takes lock_, so it must be called without that lock.
    OSStatus missing(AudioObjectID object) {
        if (object == kAudioObjectSystemObject || read(object)) return AudioStatus::unknownProperty;
        return AudioStatus::badObject;
    }
    // The sink that is device `object`, as the server tells it now.
    std::optional<SinkFacts> read(AudioObjectID object) {
        if (object < firstSink) return std::nullopt;
        std::lock_guard guard(lock_);
        PulseLink* link = link_.ready();
        if (!link) return std::nullopt;
        PulseLink::Locked locked(*link);
        return sinkFacts(*link, object - firstSink);
    }
    // Runs `change` with both locks held on facts read just before, so a volume is scaled from its
    // present value. `change` must therefore not call read() or write(), which would take lock_ a
    // second time.
    template <class Change>
    OSStatus write(AudioObjectID object, Change change) {
        if (object < firstSink) return AudioStatus::badObject;
        std::lock_guard guard(lock_);
        PulseLink* link = link_.ready();
        if (!link) return AudioStatus::unsupportedOperation;
        PulseLink::Locked locked(*link);
        const auto sink = sinkFacts(*link, object - firstSink);
        if (!sink) return AudioStatus::badObject;
        // A refusal by the server and a timeout give the same status.
        return change(*link, *sink) ? AudioStatus::noErr : AudioStatus::unsupportedOperation;
    }
    std::mutex lock_;
    LazyLink link_;  // lock_
};

}  // namespace

// Makes no connection yet, so it succeeds without a server; the first property that needs one
// tries to connect.
std::shared_ptr<Audio> makeOutputAudio(std::optional<std::string> server) {
    return std::make_shared<PulseOutputAudio>(std::move(server));
}

std::shared_ptr<AudioCapture> makeAudioCapture() { return std::make_shared<PulseAudioCapture>(); }
// Each call makes a facility with a connection and watchers of its own, shared only with the
// players it makes.
std::shared_ptr<AudioPlayback> makeAudioPlayback() { return std::make_shared<PulseAudioPlayback>(); }

// Tries a real connection and closes it again at once. A value means that it failed and holds the
// reason; none means that the server answered. It can block for up to connectSeconds.
std::optional<std::string> soundServerMissing(const std::optional<std::string>& server) {
    try {
        PulseLink link(ToviPlatform::AssistantName::named("@NAME@ check"), server);
    } catch (const AudioCaptureError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace ToviPlatform::Linux
