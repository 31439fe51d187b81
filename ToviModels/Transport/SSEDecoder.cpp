/*
 * Turns a byte stream into events, one byte at a time, so that chunks may be split anywhere. push
 * collects a line and hands it to takeLine at a line end; takeLine gathers data lines and returns
 * an event at a blank line, or when a new data line arrives after a payload that is already
 * complete. Shape follows the brackets of the pending data so that a full parse is tried only when
 * they balance. finish must be called after the last byte to release what is still pending.
 */
#include "ToviModels/Transport/SSEDecoder.h"

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace {

std::string trimSpacesAndTabs(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string SSEDecoder::joined() const { return ToviPlatform::Text::joined(dataLines_, "\n"); }

// Counts brackets outside strings without checking that their kinds match; the later parse settles
// that. For {"a":"}"} the quoted brace is ignored, and the last one takes depth from 1 to 0 and
// closes the shape. Anything but white space after that makes it dead.
void SSEDecoder::Shape::take(std::string_view text) {
    for (char c : text) {
        switch (phase) {
            case Phase::start:
                if (c == ' ' || c == '\t') break;
                phase = (c == '{' || c == '[') ? Phase::open : Phase::dead;
                depth = 1;
                break;
            case Phase::open:
                if (inString) {
                    if (escaped) {
                        escaped = false;
                    } else if (c == '\\') {
                        escaped = true;
                    } else if (c == '"') {
                        inString = false;
                    }
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    phase = Phase::closed;
                }
                break;
            case Phase::closed:
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') phase = Phase::dead;
                break;
            case Phase::dead:
                return;
        }
    }
}

void SSEDecoder::clearPending() {
    dataLines_.clear();
    pendingBytes_ = 0;
    // The shape describes exactly the lines in dataLines_, so both must be reset together.
    shape_ = Shape{};
}

bool SSEDecoder::pendingComplete() {
    if (dataLines_.empty() || shape_.phase != Shape::Phase::closed) return false;
    // A short payload may be the "[DONE]" marker, which is not JSON.
    if (pendingBytes_ <= 64) return isComplete(joined());
    // The result can be kept while more lines arrive: white space does not change it, and other
    // text makes the shape dead, which is tested first.
    if (!shape_.parsed) shape_.parsed = JSON::parse(joined()).has_value();
    return *shape_.parsed;
}

bool SSEDecoder::isComplete(std::string_view text) {
    std::string t = trimSpacesAndTabs(text);
    if (t == "[DONE]") return true;
    if (t.empty() || (t.front() != '{' && t.front() != '[')) return false;
    // A whole object or array ends with its closing bracket; only white
    // space may follow it.
    const char last = t[t.find_last_not_of(" \t\r\n")];
    if (last != '}' && last != ']') return false;
    return JSON::parse(t).has_value();
}

std::optional<SSEEvent> SSEDecoder::takeLine() {
    std::string_view raw(lineBytes_);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) {
        std::optional<SSEEvent> event;
        // An event name without data dispatches nothing.
        if (!dataLines_.empty()) event = SSEEvent{eventName_, joined()};
        clearPending();
        eventTooLarge_ = false;
        // Only a blank line clears the name, so payloads dispatched early within one block all
        // carry it.
        eventName_.reset();
        return event;
    }
    const bool isData = raw.starts_with("data:");
    if (lineTooLong_ || (isData && eventTooLarge_)) {
        // Dropped: the event is over its bound.
        if (isData) {
            clearPending();
            eventTooLarge_ = true;
        }
        return std::nullopt;
    }
    std::string line = ToviPlatform::Text::sanitizeUTF8(raw);
    if (line.front() == ':') return std::nullopt;
    if (isData) {
        std::string value = line.substr(5);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // Set before the size check, so the line that overflows an event still counts as life;
        // later ones have already returned above.
        touched = true;
        sawData = true;
        std::optional<SSEEvent> early;
        // Tested before the new line is added: data {"a":1} followed directly by data {"b":2}
        // gives two events, not one joined payload that is invalid JSON.
        if (pendingComplete()) {
            early = SSEEvent{eventName_, joined()};
            clearPending();
        }
        // The extra 1 allows for the line feed that joins the lines.
        if (pendingBytes_ + value.size() + 1 > maxEventBytes) {
            clearPending();
            eventTooLarge_ = true;
            return early;
        }
        // Shape must see the same line feed that joined() puts between lines.
        if (!dataLines_.empty()) shape_.take("\n");
        shape_.take(value);
        pendingBytes_ += value.size() + (dataLines_.empty() ? 0 : 1);
        dataLines_.push_back(std::move(value));
        return early;
    }
    if (line.starts_with("event:")) {
        eventName_ = trimSpacesAndTabs(std::string_view(line).substr(6));
    }
    return std::nullopt;
}

std::optional<SSEEvent> SSEDecoder::push(char byte) {
    if (byte == '\n') {
        if (afterCR_) {  // the LF of a CR LF pair
            afterCR_ = false;
            return std::nullopt;
        }
        auto event = takeLine();
        lineBytes_.clear();
        lineTooLong_ = false;
        return event;
    }
    afterCR_ = false;
    if (byte == '\r') {
        // The line is dispatched at the CR without waiting for a possible LF. The flag is a
        // member, so a pair split between two feeds is still one line end.
        afterCR_ = true;
        auto event = takeLine();
        lineBytes_.clear();
        lineTooLong_ = false;
        return event;
    }
    if (lineBytes_.size() < maxEventBytes) {
        lineBytes_.push_back(byte);
    } else {
        // Further bytes are discarded, but the kept beginning still lets takeLine recognize a data
        // line and drop its event.
        lineTooLong_ = true;
    }
    return std::nullopt;
}

std::vector<SSEEvent> SSEDecoder::feed(std::string_view bytes) {
    std::vector<SSEEvent> out;
    for (char c : bytes)
        if (auto event = push(c)) out.push_back(std::move(*event));
    return out;
}

std::vector<SSEEvent> SSEDecoder::finish() {
    std::vector<SSEEvent> out;
    if (!lineBytes_.empty()) {
        // An unterminated last line is taken first, since it may complete, extend or dispatch the
        // pending data; up to two events can result.
        if (auto event = takeLine()) out.push_back(std::move(*event));
        lineBytes_.clear();
        lineTooLong_ = false;
    }
    if (!dataLines_.empty()) {
        out.push_back(SSEEvent{eventName_, joined()});
        clearPending();
    }
    return out;
}

}  // namespace ToviModels
