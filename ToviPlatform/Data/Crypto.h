#pragma once
// Hashing, secure random, identifiers and Base64 (OpenSSL libcrypto).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform::Crypto {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Lower-case hexadecimal, 64 digits.
[[nodiscard]] std::string sha256Hex(std::string_view bytes);
std::string hex(std::string_view bytes);

// Bytes from the system's secure generator; throws std::runtime_error if it fails.
[[nodiscard]] std::string randomBytes(std::size_t count);

// RFC 4122 version 4, canonical upper-case text
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
[[nodiscard]] std::string uuid();
// True for canonical text of any version, either case.
[[nodiscard]] bool isUUID(std::string_view text);

[[nodiscard]] std::string base64Encode(std::string_view bytes);
// Refuses bad characters and bad padding; ignores nothing.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);
// URL-safe alphabet, no padding (RFC 4648 §5).
[[nodiscard]] std::string base64urlEncode(std::string_view bytes);
std::optional<std::string> base64urlDecode(std::string_view text);

}  // namespace ToviPlatform::Crypto
