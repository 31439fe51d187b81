#include "ToviPlatform/Linux/XProperties.h"

#include <cmath>
#include <cstring>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux::XProperties {

std::vector<std::uint32_t> items32(const Value& value) {
    if (value.format != 32) return {};
    std::vector<std::uint32_t> items(value.bytes.size() / 4);
    if (!items.empty()) std::memcpy(items.data(), value.bytes.data(), items.size() * 4);
    return items;
}

std::string utf8Text(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    return Text::sanitizeUTF8(bytes);
}

std::string latin1Text(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

WindowClass windowClass(std::string_view bytes) {
    const auto end = bytes.find('\0');
    WindowClass names;
    names.instance = latin1Text(bytes.substr(0, end));
    if (end != std::string_view::npos) {
        const auto rest = bytes.substr(end + 1);
        names.className = latin1Text(rest.substr(0, rest.find('\0')));
    }
    return names;
}

std::optional<Strut> strut(std::span<const std::uint32_t> items) {
    if (items.size() != 4 && items.size() != 12) return std::nullopt;
    Strut s{.left = items[0], .right = items[1], .top = items[2], .bottom = items[3]};
    if (items.size() == 12) {
        s.leftStartY = items[4];
        s.leftEndY = items[5];
        s.rightStartY = items[6];
        s.rightEndY = items[7];
        s.topStartX = items[8];
        s.topEndX = items[9];
        s.bottomStartX = items[10];
        s.bottomEndX = items[11];
    }
    return s;
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A plain decimal number (digits, at most one point, an optional sign).
std::optional<double> decimal(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    double value = 0, scale = 0;
    bool negative = false, digits = false;
    std::size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// Reads the fixed-size fields of an XSETTINGS value in the byte order it names.
class SettingsReader {
public:
    SettingsReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
    [[nodiscard]] bool has(std::size_t n) const { return n <= bytes_.size() - at_; }
    [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }
    std::optional<std::uint32_t> card(std::size_t width) {
        if (!has(width)) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[at_ + (bigEndian_ ? i : width - 1 - i)]);
            v = (v << 8) | byte;
        }
        at_ += width;
        return v;
    }
    std::optional<std::string_view> take(std::size_t n) {
        if (!has(n)) return std::nullopt;
        const auto part = bytes_.substr(at_, n);
        at_ += n;
        return part;
    }
    bool skip(std::size_t n) { return take(n).has_value(); }

private:
    std::string_view bytes_;
    bool bigEndian_;
    std::size_t at_ = 0;
};

constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

std::optional<double> resourceNumber(std::string_view database, std::string_view name) {
    while (!database.empty()) {
        const auto end = database.find('\n');
        const auto line = database.substr(0, end);
        database = end == std::string_view::npos ? std::string_view{} : database.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != name) continue;
        return decimal(trimmed(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::optional<std::int32_t> xsettingsInteger(std::string_view blob, std::string_view name) {
    if (blob.empty() || (blob[0] != 0 && blob[0] != 1)) return std::nullopt;
    SettingsReader in(blob, blob[0] == 1);
    if (!in.skip(4) || !in.card(4)) return std::nullopt;
    const auto count = in.card(4);
    if (!count) return std::nullopt;
    // Each setting takes at least 12 bytes: a count past what is left is a lie.
    for (std::uint32_t i = 0; i < *count && in.has(12); ++i) {
        const auto type = in.card(1);
        if (!type || !in.skip(1)) return std::nullopt;
        const auto length = in.card(2);
        if (!length) return std::nullopt;
        const auto settingName = in.take(*length);
        if (!settingName || !in.skip(padded(*length) - *length) || !in.card(4)) return std::nullopt;
        std::optional<std::int32_t> integer;
        switch (*type) {
            case 0: {
                const auto v = in.card(4);
                if (!v) return std::nullopt;
                integer = static_cast<std::int32_t>(*v);
                break;
            }
            case 1: {
                const auto size = in.card(4);
                if (!size || *size > in.left() || !in.skip(padded(*size))) return std::nullopt;
                break;
            }
            case 2:
                if (!in.skip(8)) return std::nullopt;
                break;
            default:
                return std::nullopt;
        }
        if (*settingName == name) return integer;
    }
    return std::nullopt;
}

}  // namespace ToviPlatform::Linux::XProperties
