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
    SSEDecoder() { lineBytes.reserve(4096); }

    // Takes one byte; an event when it completed a line that dispatches one.
    std::optional<SSEEvent> push(char byte);
    // Every event the bytes complete, in order.
    std::vector<SSEEvent> feed(std::string_view bytes);
    // The decoder's current line, taken as complete.
    [[nodiscard]] std::optional<SSEEvent> takeLine();
    // The events still pending at the end of the stream, in order.
    std::vector<SSEEvent> finish();
    // Whether pending data is already a whole payload.
    [[nodiscard]] static bool isComplete(std::string_view text);

    std::string lineBytes;
    std::optional<std::string> eventName;
    std::vector<std::string> dataLines;
    bool touched = false;  // a data line was taken since the reader last looked
    bool sawData = false;  // a data line was taken in this stream

private:
    [[nodiscard]] std::string joined() const;
    bool afterCR_ = false;  // the last byte ended a line with CR
};

}  // namespace ToviModels
