/*
 * Turns reply chunks into finished action objects and decoded reply text while the JSON is still
 * arriving. feed() holds back split UTF-8 sequences, skips leading white space and a code fence,
 * and passes each character from the first opening brace on to step(), which tracks nesting and
 * hands string contents to stringStep(). All of this state lasts from one feed() to the next, so
 * chunks may break anywhere but must come in order. whole() works separately: it parses the full
 * collected text and is the stricter reading once the stream has ended.
 */
#include "ToviModels/OpenAI/CompactReplyScanner.h"

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace Text = ToviPlatform::Text;

namespace {

// Length of the complete UTF-8 prefix of s (an incomplete sequence at the
// end is left for the next chunk).
std::size_t completePrefix(std::string_view s) {
    // Looks back at most three bytes for the lead byte of the last sequence. If the text ends in
    // E2 82, the lead E2 is found at back 2 but needs 3 bytes, so both are held back. A complete
    // four-byte character has three continuation bytes at its end, so the loop runs out and all n
    // bytes are usable.
    std::size_t n = s.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

}  // namespace

CompactReplyScanner::Output CompactReplyScanner::feed(std::string_view chunk) {
    Output out;
    if (chunk.empty()) return out;
    text.append(chunk);
    pendingBytes_.append(chunk);
    std::size_t usable = completePrefix(pendingBytes_);
    std::string ready = pendingBytes_.substr(0, usable);
    pendingBytes_.erase(0, usable);
    for (char32_t c : Text::scalars(ready)) {
        switch (stage_) {
            case Stage::before:
                if (Text::isWhiteSpace(c)) break;
                if (c == '{') {
                    stage_ = Stage::open;
                    step(c, out);
                    break;
                }
                // Before the object only a fence may appear. The characters "`" and "``" are still
                // possible beginnings of one, while a letter makes the reply invalid.
                lead_ += Text::fromScalar(c);
                if (std::string_view("```").substr(0, std::min<std::size_t>(lead_.size(), 3)) != lead_ ||
                    lead_.size() > 3) {
                    stage_ = Stage::invalid;
                } else if (lead_ == "```") {
                    stage_ = Stage::fence;
                }
                break;
            case Stage::fence:
                // The rest of the fence line, such as a language name, is skipped. lead_ is
                // cleared so that the search for the brace starts afresh.
                if (c == '\n') {
                    stage_ = Stage::before;
                    lead_.clear();
                }
                break;
            case Stage::open:
                step(c, out);
                break;
            // Further characters change nothing here, but text has already taken them in for
            // whole().
            case Stage::closed:
            case Stage::invalid:
                break;
        }
    }
    return out;
}

void CompactReplyScanner::emit(char32_t x, bool top, bool shown, Output& out) {
    std::string s = Text::fromScalar(x);
    // topString_ collects keys and values of the outer object alike. replyText holds only what
    // this feed() call added, doneText what all calls have added.
    if (top) topString_ += s;
    if (shown) {
        out.replyText += s;
        doneText += s;
    }
}

void CompactReplyScanner::stringStep(char32_t c, Output& out) {
    const bool top = depth_ == 1 && readingTopString_;
    const bool shown = top && afterColon_ && (key_ == "done" || key_ == "reply");
    // Set even by the closing quote, so an empty "reply" string counts too.
    if (shown && key_ == "reply") textIsReply = true;

    if (unicodeDigits_) {
        *unicodeDigits_ += Text::fromScalar(c);
        if (Text::scalars(*unicodeDigits_).size() < 4) return;
        escaped_ = false;
        std::vector<char32_t> digits = Text::scalars(*unicodeDigits_);
        unicodeDigits_.reset();
        int value = 0;
        for (char32_t d : digits) {
            int h = hexValue(d);
            if (h < 0) return;  // not an escape: dropped
            value = value * 16 + h;
        }
        // Characters above FFFF arrive as two escapes. D83D is kept first, then DE00 gives 10000 +
        // (3D << 10) + 200 = 1F600 in hex. A low half without a stored high half emits nothing.
        if (value >= 0xDC00 && value <= 0xDFFF) {
            if (highSurrogate_) {
                char32_t scalar = 0x10000 + ((static_cast<char32_t>(*highSurrogate_) - 0xD800) << 10) +
                                  (static_cast<char32_t>(value) - 0xDC00);
                emit(scalar, top, shown, out);
            }
            highSurrogate_.reset();
        } else if (value >= 0xD800 && value <= 0xDBFF) {
            highSurrogate_ = static_cast<char16_t>(value);
        } else {
            highSurrogate_.reset();
            emit(static_cast<char32_t>(value), top, shown, out);
        }
        return;
    }
    if (escaped_) {
        escaped_ = false;
        switch (c) {
            case 'n':
                emit('\n', top, shown, out);
                break;
            case 't':
                emit('\t', top, shown, out);
                break;
            case 'r':
                emit('\r', top, shown, out);
                break;
            case 'b':
                emit(0x08, top, shown, out);
                break;
            case 'f':
                emit(0x0C, top, shown, out);
                break;
            case 'u':
                unicodeDigits_ = std::string();
                escaped_ = true;
                break;
            // Covers the escaped quote, backslash and slash, which stand for themselves.
            default:
                emit(c, top, shown, out);
        }
        return;
    }
    if (c == '\\') {
        escaped_ = true;
        return;
    }
    if (c == '"') {
        inString_ = false;
        if (depth_ == 1 && readingTopString_) {
            readingTopString_ = false;
            // next is set only when its string is closed, so a half-read value is never acted on.
            if (afterColon_ && key_ == "next") next = topString_;
            // Whether this string was a key is not known yet. It becomes one if a colon follows at
            // depth 1.
            lastTopString_ = topString_;
        }
        return;
    }
    emit(c, top, shown, out);
}

void CompactReplyScanner::step(char32_t c, Output& out) {
    // Runs before the brackets are handled, so the closing brace is already in element_ when the
    // action is handed out.
    if (capturing_) element_ += Text::fromScalar(c);
    if (inString_) {
        stringStep(c, out);
        return;
    }
    switch (c) {
        case '"':
            inString_ = true;
            if (depth_ == 1) {
                readingTopString_ = true;
                topString_.clear();
            }
            break;
        case '{':
            // Only objects directly inside the actions array start a capture. In
            // {"actions":[{"do":"x"}]} the outer brace gives depth 1, the bracket 2 and the
            // action's brace 3, so its closing brace is the one that sees old == 3. Deeper objects
            // stay part of the same element.
            if (inActions_ && depth_ == 2) {
                capturing_ = true;
                element_ = "{";
            }
            depth_ += 1;
            if (depth_ > 1) afterColon_ = false;
            break;
        case '[':
            if (depth_ == 1 && afterColon_ && key_ == "actions") inActions_ = true;
            depth_ += 1;
            if (depth_ > 1) afterColon_ = false;
            break;
        case '}':
        case ']': {
            int old = depth_;
            depth_ -= 1;
            if (old == 1 || depth_ < 0) stage_ = Stage::closed;
            if (c == '}' && capturing_ && old == 3) {
                capturing_ = false;
                out.actions.push_back(element_);
                actionCount += 1;
                element_.clear();
            }
            if (c == ']' && old == 2 && inActions_) inActions_ = false;
            break;
        }
        case ':':
            if (depth_ == 1) {
                key_ = lastTopString_;
                afterColon_ = true;
            }
            break;
        case ',':
            // Back to expecting a key. Commas inside nested values must not clear the key of the
            // outer object.
            if (depth_ == 1) {
                afterColon_ = false;
                key_.clear();
            }
            break;
        default:
            break;
    }
}

std::optional<CompactReplyScanner::Whole> CompactReplyScanner::whole() const {
    std::string t = Text::trimmed(text);
    if (t.rfind("```", 0) == 0) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (true) {
            std::size_t nl = t.find('\n', pos);
            lines.push_back(t.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        // The opening fence line goes, and the last line too if it is a fence. A reply cut off
        // before its closing fence keeps its last line.
        lines.erase(lines.begin());
        if (!lines.empty() && Text::trimmed(lines.back(), Text::CharSet::whitespaces).rfind("```", 0) == 0)
            lines.pop_back();
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += '\n';
            joined += lines[i];
        }
        t = Text::trimmed(joined);
    }
    auto parsed = JSON::parse(t);
    if (!parsed || !parsed->objectValue()) return std::nullopt;
    const JSON& o = *parsed;
    // An object without any of these keys is not taken for a reply.
    if (!o["actions"] && !o["done"] && !o["reply"]) return std::nullopt;

    Whole result;
    const JSON* actions = o["actions"];
    if (actions && !actions->isNull()) {
        if (const JSON::Array* a = actions->arrayValue()) {
            for (const JSON& element : *a) {
                // One element that is not an object rejects the whole reply, not just that
                // element.
                if (!element.objectValue()) return std::nullopt;
                result.actions.push_back(element.text());
            }
        } else if (actions->objectValue()) {
            // A single object in place of an array is accepted. feed() does not hand such an
            // action out, so it is seen only here.
            result.actions.push_back(actions->text());
        } else {
            return std::nullopt;
        }
    }
    // "reply" wins over "done" when both are present, even if it is null, which leaves the text
    // empty. Values other than a string, a boolean or null reject the reply.
    const JSON* reply = o["reply"] ? o["reply"] : o["done"];
    if (reply) {
        if (const std::string* s = reply->stringValue()) {
            result.done = *s;
        } else if (auto b = reply->boolValue()) {
            result.done = *b ? "Done." : "";
        } else if (!reply->isNull()) {
            return std::nullopt;
        }
    }
    if (const JSON* n = o["next"])
        if (const std::string* s = n->stringValue()) result.next = *s;
    return result;
}

}  // namespace ToviModels
