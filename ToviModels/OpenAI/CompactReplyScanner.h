#pragma once
// Reads a streamed one-object reply ({"note", "actions", "next", "reply"})
// one character at a time: each action object is handed out the moment its
// closing brace arrives, and the reply text as its characters arrive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviModels {

class CompactReplyScanner {
public:
    struct Output {
        std::vector<std::string> actions;  // raw text of each completed action
        std::string replyText;

        bool operator==(const Output&) const = default;
    };
    struct Whole {
        std::vector<std::string> actions;  // compact, keys sorted
        std::string done;
        std::optional<std::string> next;

        bool operator==(const Whole&) const = default;
    };

    Output feed(std::string_view chunk);
    // The accumulated text read as one object, or nothing.
    [[nodiscard]] std::optional<Whole> whole() const;
    // The reply object has begun (its opening brace was read).
    [[nodiscard]] bool objectStarted() const { return stage_ == Stage::open || stage_ == Stage::closed; }

    std::string text;
    std::int64_t actionCount = 0;
    std::string doneText;
    std::optional<std::string> next;
    bool textIsReply = false;

private:
    enum class Stage { before, fence, open, closed, invalid };

    void step(char32_t c, Output& out);
    void stringStep(char32_t c, Output& out);
    void emit(char32_t x, bool top, bool shown, Output& out);

    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    std::string topString_;
    bool readingTopString_ = false;
    std::string key_;
    std::string lastTopString_;
    bool afterColon_ = false;
    bool inActions_ = false;
    std::string element_;
    bool capturing_ = false;
    std::optional<std::string> unicodeDigits_;
    std::optional<char16_t> highSurrogate_;
    Stage stage_ = Stage::before;
    std::string lead_;
    std::string pendingBytes_;  // an incomplete UTF-8 sequence at a chunk's end
};

}  // namespace ToviModels
