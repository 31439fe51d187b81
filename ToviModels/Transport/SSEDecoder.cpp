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

// The last character of the pending lines' join that is not JSON white
// space, or 0 when there is none.
char lastNonBlank(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::size_t at = line->find_last_not_of(" \t\r\n");
        if (at != std::string::npos) return (*line)[at];
    }
    return 0;
}

}  // namespace

std::string SSEDecoder::joined() const { return ToviPlatform::Text::joined(dataLines, "\n"); }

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
    std::string_view raw(lineBytes);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) {
        std::optional<SSEEvent> event;
        if (!dataLines.empty()) event = SSEEvent{eventName, joined()};
        dataLines.clear();
        eventName.reset();
        return event;
    }
    std::string line = ToviPlatform::Text::sanitizeUTF8(raw);
    if (line.front() == ':') return std::nullopt;
    if (line.rfind("data:", 0) == 0) {
        std::string value = line.substr(5);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        touched = true;
        sawData = true;
        std::optional<SSEEvent> early;
        // Only a join that ends in a closing bracket can be whole; the test
        // skips joining and parsing a long payload on each of its lines.
        if (char last = lastNonBlank(dataLines); last == '}' || last == ']') {
            std::string pending = joined();
            if (isComplete(pending)) {
                early = SSEEvent{eventName, std::move(pending)};
                dataLines.clear();
            }
        }
        dataLines.push_back(std::move(value));
        return early;
    }
    if (line.rfind("event:", 0) == 0) {
        eventName = trimSpacesAndTabs(std::string_view(line).substr(6));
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
        lineBytes.clear();
        return event;
    }
    afterCR_ = false;
    if (byte == '\r') {
        afterCR_ = true;
        auto event = takeLine();
        lineBytes.clear();
        return event;
    }
    lineBytes.push_back(byte);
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
    if (!lineBytes.empty()) {
        if (auto event = takeLine()) out.push_back(std::move(*event));
        lineBytes.clear();
    }
    if (!dataLines.empty()) {
        out.push_back(SSEEvent{eventName, joined()});
        dataLines.clear();
    }
    return out;
}

}  // namespace ToviModels
