/*
 * Shortens failure text before it is kept: a listing is cut after its marker and quoted text is
 * replaced by an ellipsis. sanitize runs the steps in order, first the cut, then maskCurly, then
 * the straight quotes. keptKinds is a separate table that callers such as EndingSentence::make
 * consult.
 */
#include "ToviAgent/Prompt/FailureDetail.h"

namespace ToviAgent::FailureDetail {

namespace {

constexpr std::string_view open = "\u201C";
constexpr std::string_view close = "\u201D";
constexpr std::string_view ellipsis = "\u2026";

}  // namespace

const std::vector<std::string>& listMarkers() {
    static const std::vector<std::string> markers{"It has:", "Running:", "Closest:", "Options:", "Dock:", "failed:"};
    return markers;
}

// EndingSentence::make uses this set as a gate: adding a name lets clauses of that action's
// failure message into the closing sentence.
const std::set<std::string>& keptKinds() {
    static const std::set<std::string> kinds{"click", "hover", "key",    "scroll", "drag", "stroke", "hold",
                                             "menu",  "app",   "window", "system", "read", "wait"};
    return kinds;
}

// Works on bytes, which is sound in UTF-8 because a quote mark's first byte cannot occur inside
// another character. Text is copied only at depth 0.
std::string maskCurly(std::string_view text) {
    std::string out;
    int depth = 0;
    std::size_t afterClose = 0;
    bool strayKept = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(open)) {
            if (depth == 0) {
                out += open;
                out += ellipsis;
                strayKept = true;
            }
            ++depth;
            i += open.size();
        } else if (rest.starts_with(close)) {
            if (depth > 0) {
                if (--depth == 0) {
                    out += close;
                    afterClose = out.size();
                    strayKept = false;
                }
            } else if (strayKept) {
                out += close;
            } else {
                // The stray mark shows that the quotation ran on, so the output goes back to just
                // before the last closing mark and is closed again: “a”b” c becomes “…” c, with b
                // hidden too.
                out.resize(afterClose - close.size());
                out += close;
                afterClose = out.size();
            }
            i += close.size();
        } else {
            if (depth == 0) out += text[i];
            ++i;
        }
    }
    // An opening mark without its partner hides everything to the end, and the mask is still
    // closed.
    if (depth > 0) out += close;
    return out;
}

std::string sanitize(std::string_view text) {
    std::string cut(text);
    std::size_t earliest = std::string::npos, markerSize = 0;
    for (const std::string& marker : listMarkers()) {
        const std::size_t at = cut.find(marker);
        if (at < earliest) {
            earliest = at;
            markerSize = marker.size();
        }
    }
    // Cutting first means a quotation split by the cut reaches maskCurly unclosed and gets closed
    // there. For example, No button "Save". Running: Mail, Notes ends up as No button "…".
    // Running: …
    if (earliest != std::string::npos) cut = cut.substr(0, earliest + markerSize) + " " + std::string(ellipsis);
    const std::string masked = maskCurly(cut);
    std::string out;
    for (std::size_t i = 0; i < masked.size();) {
        const std::size_t quote = masked.find('"', i);
        // The check for npos is needed because npos + 1 wraps to 0 and would restart the search at
        // the beginning. A last quote without a partner leaves the remaining text unmasked.
        const std::size_t end = quote == std::string::npos ? quote : masked.find('"', quote + 1);
        if (end == std::string::npos) {
            out += masked.substr(i);
            break;
        }
        out += masked.substr(i, quote - i);
        out += "\"" + std::string(ellipsis) + "\"";
        i = end + 1;
    }
    return out;
}

}  // namespace ToviAgent::FailureDetail
