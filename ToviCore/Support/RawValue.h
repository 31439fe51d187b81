#pragma once
// Closed word lists with string raw values. Each enumeration declares
// `std::string rawValue(E)` and specialises the templates below; building a
// case from its raw value is exact and case-sensitive.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

template <class E>
[[nodiscard]] std::optional<E> fromRaw(std::string_view text);

// Every case once, in declaration order.
template <class E>
const std::vector<E>& allCases();

// A JSON string holding the raw value.
template <class E>
[[nodiscard]] ToviPlatform::Json rawJson(E value) {
    return ToviPlatform::Json(rawValue(value));
}

// Accepts exactly a string holding one of the raw values; throws
// ToviPlatform::JsonDecodeError naming `what` otherwise.
template <class E>
E decodeRaw(const ToviPlatform::Json& json, std::string_view what) {
    if (json.is_string()) {
        if (auto value = fromRaw<E>(json.get_ref<const std::string&>())) return *value;
        throw ToviPlatform::JsonDecodeError("Cannot initialize " + std::string(what) + " from invalid String value " +
                                            json.get<std::string>());
    }
    throw ToviPlatform::JsonDecodeError("Expected to decode String for " + std::string(what) +
                                        " but found another value instead.");
}

// Case-to-word tables behind rawValue, fromRaw and allCases.
namespace RawTable {

template <class E, std::size_t N>
using Table = std::array<std::pair<E, const char*>, N>;

template <class E, std::size_t N>
[[nodiscard]] std::string word(const Table<E, N>& table, E value) {
    for (const auto& [c, text] : table)
        if (c == value) return text;
    return {};
}

template <class E, std::size_t N>
[[nodiscard]] std::optional<E> find(const Table<E, N>& table, std::string_view text) {
    for (const auto& [c, text2] : table)
        if (text == text2) return c;
    return std::nullopt;
}

template <class E, std::size_t N>
[[nodiscard]] std::vector<E> cases(const Table<E, N>& table) {
    std::vector<E> out;
    for (const auto& entry : table) out.push_back(entry.first);
    return out;
}

}  // namespace RawTable
}  // namespace ToviCore

// Defines rawValue(E) and fromRaw<E> from a RawTable::Table, inside namespace ToviCore.
#define TOVI_RAW_WORDS(E, table)                                                                     \
    [[nodiscard]] std::string rawValue(E value) { return ::ToviCore::RawTable::word(table, value); } \
    template <>                                                                                      \
    std::optional<E> fromRaw<E>(std::string_view text) {                                             \
        return ::ToviCore::RawTable::find(table, text);                                              \
    }

// TOVI_RAW_WORDS and allCases<E>, for a case-iterable enumeration.
#define TOVI_RAW_CASES(E, table)                                              \
    TOVI_RAW_WORDS(E, table)                                                  \
    template <>                                                               \
    const std::vector<E>& allCases<E>() {                                     \
        static const std::vector<E> all = ::ToviCore::RawTable::cases(table); \
        return all;                                                           \
    }
