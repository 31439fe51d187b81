#pragma once
// Removes "<think>" … "</think>" sections from streamed reply text, also
// when a tag is split across chunks.
#include <string>
#include <string_view>

namespace ToviModels {

struct ThinkFilter {
    bool inThink = false;
    std::string pending;       // received, not yet decided on
    bool trimLeading = false;  // drop white space at the start of the next text

    // The part of the text so far that may be shown.
    std::string feed(std::string_view chunk);
    // At the end of the stream: the pending text when outside a section,
    // else nothing; pending is emptied either way.
    [[nodiscard]] std::string drain();
};

}  // namespace ToviModels
