/*
 * Stands in for the real preferences store in tests, holding values in memory.
 */
#pragma once
// Preferences kept in a map by "domain/key", which can refuse every write.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviUI {

class MemoryPreferences : public ToviPlatform::Preferences {
public:
    bool synchronize(std::string_view) override { return true; }
    std::optional<ToviPlatform::PlistValue> copyValue(std::string_view key, std::string_view domain) override {
        auto it = values.find(std::string(domain) + "/" + std::string(key));
        // A key that was never set or was erased reads as nullopt, not as an error.
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool setValue(std::string_view key, std::optional<ToviPlatform::PlistValue> value,
                  std::string_view domain) override {
        // Checked before the map is touched, so a refused write leaves the old value readable.
        if (refuse) return false;
        const auto name = std::string(domain) + "/" + std::string(key);
        // Writing nullopt removes the key, and removing one that is absent still succeeds.
        if (value)
            values[name] = *value;
        else
            values.erase(name);
        return true;
    }
    // Public, so a test can fill it or look into it directly.
    std::map<std::string, ToviPlatform::PlistValue> values;
    bool refuse = false;
};

}  // namespace ToviUI
