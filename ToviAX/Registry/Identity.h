#pragma once
// What a look lists about an element (role and label), and the label with
// its volatile readings ("50 %", "3.2 MB", "n/a") left out.
#include <string>
#include <string_view>

namespace ToviAX {

struct RegistryIdentity {
    std::string role;
    std::string label;

    bool operator==(const RegistryIdentity&) const = default;

    // The " | "-separated parts that are not readings, joined again; the
    // whole label when it has one part or every part is a reading.
    std::string stableKey() const;
    // Same role and same stable key.
    bool isSameThing(const RegistryIdentity& other) const;

    // A number with an optional sign and unit, or a placeholder ("", "-",
    // "n/a"): a part of a label that changes while the element stays.
    static bool isReading(std::string_view part);
};

}  // namespace ToviAX
