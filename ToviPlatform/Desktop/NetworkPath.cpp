/*
 * Converts path statuses and interface kinds to their raw names and back. One table per enum
 * serves both directions through a pair of lookup templates, so the two directions cannot
 * disagree.
 */
#include "ToviPlatform/Desktop/NetworkPath.h"

#include <array>
#include <utility>

namespace ToviPlatform {
namespace {

// The row count is part of the type, so adding a row means raising it too.
constexpr std::array<std::pair<NetworkPathStatus, std::string_view>, 2> statusNames{{
    {NetworkPathStatus::satisfied, "satisfied"},
    {NetworkPathStatus::unsatisfied, "unsatisfied"},
}};

constexpr std::array<std::pair<NetworkInterfaceKind, std::string_view>, 5> kindNames{{
    {NetworkInterfaceKind::wifi, "wifi"},
    {NetworkInterfaceKind::cellular, "cellular"},
    {NetworkInterfaceKind::wiredEthernet, "wiredEthernet"},
    {NetworkInterfaceKind::loopback, "loopback"},
    {NetworkInterfaceKind::other, "other"},
}};

template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [e, name] : names)
        if (e == value) return name;
    // Reached by an enumerator without a row, which therefore reads as an empty name; the names
    // found above view string literals and never dangle.
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view raw) {
    for (const auto& [e, name] : names)
        if (name == raw) return e;
    // The comparison is exact, so "WiFi" does not find "wifi".
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(NetworkPathStatus status) { return nameOf(statusNames, status); }
std::optional<NetworkPathStatus> networkPathStatusFromRaw(std::string_view raw) { return valueOf(statusNames, raw); }
std::string_view rawValue(NetworkInterfaceKind kind) { return nameOf(kindNames, kind); }
std::optional<NetworkInterfaceKind> networkInterfaceKindFromRaw(std::string_view raw) {
    return valueOf(kindNames, raw);
}

}  // namespace ToviPlatform
