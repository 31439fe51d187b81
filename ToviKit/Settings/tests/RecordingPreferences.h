#pragma once
// Preferences in memory that record every write, fail the writes of the
// keys they are told to, and count writes lost later as they are told.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviKit::Testing {

class RecordingPreferences : public ToviPlatform::Preferences {
public:
    struct Write {
        std::string domain;
        std::string key;
        std::optional<ToviPlatform::PlistValue> value;  // none: removed
        bool operator==(const Write&) const = default;
    };

    bool synchronize(std::string_view) override { return true; }
    std::optional<ToviPlatform::PlistValue> copyValue(std::string_view key, std::string_view domain) override {
        std::lock_guard guard(lock);
        auto d = domains.find(std::string(domain));
        if (d == domains.end()) return std::nullopt;
        auto it = d->second.find(key);
        if (it == d->second.end()) return std::nullopt;
        return it->second;
    }
    bool setValue(std::string_view key, std::optional<ToviPlatform::PlistValue> value,
                  std::string_view domain) override {
        std::lock_guard guard(lock);
        if (failing.contains(std::string(key))) return false;
        writes.push_back({std::string(domain), std::string(key), value});
        auto& d = domains[std::string(domain)];
        if (value) {
            d[std::string(key)] = std::move(*value);
        } else {
            d.erase(std::string(key));
        }
        return true;
    }

    [[nodiscard]] std::uint64_t lostWrites(std::string_view) override {
        std::lock_guard guard(lock);
        return lost;
    }

    // The writes since the last call.
    std::vector<Write> takeWrites() {
        std::lock_guard guard(lock);
        return std::exchange(writes, {});
    }
    // Stores a value as another program would, unrecorded.
    void put(const std::string& key, ToviPlatform::PlistValue value, const std::string& domain) {
        std::lock_guard guard(lock);
        domains[domain][key] = std::move(value);
    }

    std::mutex lock;
    std::map<std::string, ToviPlatform::PlistDict> domains;
    std::vector<Write> writes;
    std::set<std::string> failing;  // keys whose writes fail
    std::uint64_t lost = 0;         // changes taken but not stored in the end
};

}  // namespace ToviKit::Testing
