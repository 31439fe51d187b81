/*
 * Turns bytes into digests, random values, identifiers and text codes, with no state kept between
 * calls. The public functions are thin layers over shared helpers: both Base64 forms pass through
 * one encoder and one decoder that differ only in the alphabet given, and decoding first strips
 * the padding. Identifiers are drawn from the same kernel source as other random bytes. Malformed
 * text is answered with an empty optional, while a failing digest or generator throws.
 */
#include "ToviPlatform/Data/Crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace ToviPlatform::Crypto {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Three bytes make four characters: "Man" becomes "TWFu". The alphabet must hold 64 characters,
// since each index is masked to 0..63.
std::string encodeWith(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned char matter where char is signed: a byte such as 0xFF would
        // otherwise widen to -1 and overwrite the bits of its neighbours.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes may be left over. "M" gives 19 and 16, so "TQ", and padding adds two '='
    // for "TQ==".
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (rest == 2) out += alphabet[v >> 6 & 63];
        if (pad) out.append(3 - rest, '=');
    }
    return out;
}

// Decodes unpadded groups; the caller has already checked and removed padding.
std::optional<std::string> decodeWith(std::string_view text, const char* alphabet) {
    // A lone last character carries six bits, too few for a byte, so such a length cannot come
    // from an encoder.
    if (text.size() % 4 == 1) return std::nullopt;
    int table[256];
    for (int& t : table) t = -1;
    for (int k = 0; k < 64; ++k) table[static_cast<unsigned char>(alphabet[k])] = k;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // Old bits stay in the upper part of acc and fall off by unsigned wrap-around; the mask
        // below keeps them out of the output. For "TWE", 19 and 22 give 1238, and 1238 >> 4 is
        // 'M'; adding 4 gives 79236, and 79236 >> 2 masked to eight bits is 'a'.
        acc = acc << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    return out;
}

// Strips up to two '=' that complete the last group of four.
std::optional<std::string_view> withoutPadding(std::string_view text) {
    std::size_t pads = 0;
    while (pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
    if (pads > 2) return std::nullopt;
    // Padding counts only if it fills a group: "TQ==" passes, "TQ=" does not. Text with no '='
    // passes at any length.
    if (pads > 0 && text.size() % 4 != 0) return std::nullopt;
    return text.substr(0, text.size() - pads);
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string sha256Hex(std::string_view bytes) {
    auto digest = sha256(bytes);
    return hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The kernel's generator: no state kept per thread, so nothing is left behind
// by a thread still ending as the process exits.
std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        // The kernel may hand over fewer bytes than asked, so the loop goes on from where the last
        // call stopped. An interrupted call is repeated; a result of zero counts as failure, which
        // keeps the loop from spinning.
        const ssize_t got = ::getrandom(out.data() + done, count - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the secure random generator failed");
        done += static_cast<std::size_t>(got);
    }
    return out;
}

std::string uuid() {
    std::string b = randomBytes(16);
    // The upper half of byte 6 becomes the version, 4, and the top two bits of byte 8 become the
    // variant, binary 10. So 0xF3 turns into 0x43 in the first place and 0xB3 in the second; the
    // other 122 bits stay random.
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes land at text positions 8, 13, 18 and 23, the ones isUUID
        // checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        auto v = static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string base64Encode(std::string_view bytes) { return encodeWith(bytes, kStandard, true); }

std::optional<std::string> base64Decode(std::string_view text) {
    // Padding is required here, so "TQ" is refused although base64urlDecode takes both "TQ" and
    // "TQ==".
    if (text.size() % 4 != 0) return std::nullopt;
    auto body = withoutPadding(text);
    if (!body) return std::nullopt;
    return decodeWith(*body, kStandard);
}

std::string base64urlEncode(std::string_view bytes) { return encodeWith(bytes, kURLSafe, false); }

std::optional<std::string> base64urlDecode(std::string_view text) {
    auto body = withoutPadding(text);
    if (!body) return std::nullopt;
    return decodeWith(*body, kURLSafe);
}

}  // namespace ToviPlatform::Crypto
