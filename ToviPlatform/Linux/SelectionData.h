#pragma once
// What the X clipboard carries, read from the bytes another client hands
// over and written for those who ask us: the pasteboard's types and the
// selection's targets one for the other, text in its encodings, file URLs
// as text/uri-list, and the pieces of a transfer too large for one
// property (INCR), gathered within a limit. Every reader takes untrusted
// bytes, reads them once, never past their end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform::Linux::SelectionData {

// The targets a pasteboard type is served as, the one it is read from
// first (UTF8_STRING for text, text/uri-list for file URLs, image/png for
// PNG); a type of no well-known target is served under its own name.
[[nodiscard]] std::vector<std::string_view> targetsOf(std::string_view pasteboardType);
// The pasteboard type a target stands for; none for one that stands for
// none here (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS, DELETE…).
[[nodiscard]] std::optional<std::string> pasteboardTypeOf(std::string_view target);

// Text as the target's encoding has it, made well-formed UTF-8 (a trailing
// NUL dropped): UTF8_STRING, text/plain;charset=utf-8 and TEXT as UTF-8,
// STRING and text/plain as ISO 8859-1.
[[nodiscard]] std::string text(std::string_view target, std::string_view bytes);

// The URLs of a text/uri-list: one a line (CR LF, or LF alone), comments
// ("#…") and blank lines left out, each well-formed UTF-8.
[[nodiscard]] std::vector<std::string> uriList(std::string_view bytes);
// A text/uri-list of `urls`, each line ended by CR LF.
[[nodiscard]] std::string uriListOf(const std::vector<std::string>& urls);

// Whether `bytes` begin as a PNG file does.
[[nodiscard]] bool looksLikePNG(std::string_view bytes);

// A transfer in pieces: each piece appended until the empty one ends it.
// More bytes than the limit, or a piece of another type, spoil it.
class Pieces {
public:
    explicit Pieces(std::size_t limit) : limit_(limit) {}
    // The INCR property's value: the least size the owner announced.
    void announce(std::uint32_t atLeast);
    // One piece of `type`; false once the transfer is spoilt.
    bool add(std::uint32_t type, std::string_view bytes);
    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] bool spoilt() const { return spoilt_; }
    // The bytes, once done and not spoilt.
    [[nodiscard]] std::optional<std::string> bytes() &&;

private:
    std::size_t limit_;
    std::string bytes_;
    std::optional<std::uint32_t> type_;
    bool done_ = false;
    bool spoilt_ = false;
};

}  // namespace ToviPlatform::Linux::SelectionData
