#pragma once
// Server-sent events as the model clients read them: only "data:" and
// "event:" fields count, a blank line dispatches the pending data lines, and
// a data payload that is already whole JSON is dispatched without waiting
// for the blank line. Lines may end with LF, CR LF or a bare CR.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviModels {

struct SSEEvent {
    std::optional<std::string> event;
    std::string data;

    bool operator==(const SSEEvent&) const = default;
};

class SSEDecoder {
public:
    // The most data one event may hold, and one line may carry; past it the
    // event is dropped and its further lines are not counted as life.
    static constexpr std::size_t maxEventBytes = 8 * 1024 * 1024;

    SSEDecoder() { lineBytes_.reserve(4096); }

    // Takes one byte; an event when it completed a line that dispatches one.
    std::optional<SSEEvent> push(char byte);
    // Every event the bytes complete, in order.
    std::vector<SSEEvent> feed(std::string_view bytes);
    // The events still pending at the end of the stream, in order.
    std::vector<SSEEvent> finish();
    // Whether pending data is already a whole payload.
    [[nodiscard]] static bool isComplete(std::string_view text);

    bool touched = false;  // a data line was taken since the reader last looked
    bool sawData = false;  // a data line was taken in this stream

private:
    // The shape of the pending data lines joined with line feeds, read as
    // they arrive, so that early dispatch parses a payload only once its
    // outer brackets have closed: linear in the event's size.
    struct Shape {
        enum class Phase { start, open, closed, dead };
        Phase phase = Phase::start;
        std::size_t depth = 0;
        bool inString = false;
        bool escaped = false;
        std::optional<bool> parsed;  // the one parse of a closed payload

        void take(std::string_view text);
    };

    // The current line, taken as complete.
    std::optional<SSEEvent> takeLine();
    [[nodiscard]] std::string joined() const;
    void clearPending();
    // Whether the pending lines already make a whole payload.
    bool pendingComplete();

    std::string lineBytes_;
    bool lineTooLong_ = false;
    std::optional<std::string> eventName_;
    std::vector<std::string> dataLines_;
    std::size_t pendingBytes_ = 0;
    bool eventTooLarge_ = false;
    Shape shape_;
    bool afterCR_ = false;  // the last byte ended a line with CR
};

}  // namespace ToviModels
