#include "ToviPlatform/Linux/SelectionData.h"

#include <algorithm>

#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviPlatform/Linux/XProperties.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux::SelectionData {

namespace {

constexpr std::string_view textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8"};
constexpr std::string_view latin1Targets[] = {"STRING", "text/plain"};
constexpr std::string_view fileTargets[] = {"text/uri-list"};
constexpr std::string_view pngTargets[] = {"image/png"};
constexpr std::string_view htmlTargets[] = {"text/html"};
constexpr std::string_view rtfTargets[] = {"text/rtf"};
constexpr std::string_view tiffTargets[] = {"image/tiff"};

// The selection's own words, which carry no data of a pasteboard type.
constexpr std::string_view protocolTargets[] = {
    "TARGETS",     "TIMESTAMP",           "MULTIPLE",  "SAVE_TARGETS", "DELETE",        "INCR",
    "_GTK_APP_ID", "text/x-moz-url-priv", "SAVE_MARK", "TEXT",         "COMPOUND_TEXT", "x-special/gnome-copied-files"};

template <std::size_t N>
bool among(const std::string_view (&list)[N], std::string_view target) {
    return std::find(std::begin(list), std::end(list), target) != std::end(list);
}

}  // namespace

std::vector<std::string_view> targetsOf(std::string_view type) {
    if (type == PasteboardType::string)
        return {textTargets[0], textTargets[1], latin1Targets[0], latin1Targets[1], "TEXT"};
    if (type == PasteboardType::fileURL) return {fileTargets[0]};
    if (type == PasteboardType::png) return {pngTargets[0]};
    if (type == PasteboardType::html) return {htmlTargets[0]};
    if (type == PasteboardType::rtf) return {rtfTargets[0]};
    if (type == PasteboardType::tiff) return {tiffTargets[0]};
    return {type};
}

std::optional<std::string> pasteboardTypeOf(std::string_view target) {
    if (among(textTargets, target) || among(latin1Targets, target)) return std::string(PasteboardType::string);
    if (among(fileTargets, target)) return std::string(PasteboardType::fileURL);
    if (among(pngTargets, target)) return std::string(PasteboardType::png);
    if (among(htmlTargets, target)) return std::string(PasteboardType::html);
    if (among(rtfTargets, target)) return std::string(PasteboardType::rtf);
    if (among(tiffTargets, target)) return std::string(PasteboardType::tiff);
    // A password manager's mark (KeePassXC, KDE's) is the concealed marker.
    if (target == "x-kde-passwordManagerHint") return std::string(PasteboardType::concealed);
    if (among(protocolTargets, target) || target.empty() || target.find('/') != std::string_view::npos ||
        !Text::isValidUTF8(target))
        return std::nullopt;
    // A pasteboard type of its own, as another Lanternfly serves it ("org.nspasteboard.TransientType").
    if (target.find('.') == std::string_view::npos) return std::nullopt;
    return std::string(target);
}

std::string text(std::string_view target, std::string_view bytes) {
    if (among(latin1Targets, target)) return XProperties::latin1Text(bytes);
    return XProperties::utf8Text(bytes);
}

std::vector<std::string> uriList(std::string_view bytes) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\0'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        out.push_back(Text::sanitizeUTF8(line));
    }
    return out;
}

std::string uriListOf(const std::vector<std::string>& urls) {
    std::string out;
    for (const auto& url : urls) out.append(url).append("\r\n");
    return out;
}

bool looksLikePNG(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

void Pieces::announce(std::uint32_t atLeast) {
    if (atLeast > limit_)
        spoilt_ = true;
    else
        bytes_.reserve(atLeast);
}

bool Pieces::add(std::uint32_t type, std::string_view bytes) {
    if (spoilt_ || done_) return !spoilt_;
    if (bytes.empty()) {
        done_ = true;
        return true;
    }
    if (type_ && *type_ != type) spoilt_ = true;
    type_ = type;
    if (bytes.size() > limit_ - std::min(limit_, bytes_.size())) spoilt_ = true;
    if (spoilt_) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        return false;
    }
    bytes_.append(bytes);
    return true;
}

std::optional<std::string> Pieces::bytes() && {
    if (!done_ || spoilt_) return std::nullopt;
    return std::move(bytes_);
}

}  // namespace ToviPlatform::Linux::SelectionData
