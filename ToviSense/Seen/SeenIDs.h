#pragma once
// Ids of things read from the picture: stable from look to look while a
// thing stays within 4 points of its place with the same kind and text,
// starting at 1001, and an id whose thing has gone held back for five looks
// before anything else gets it. A plain value; its owner locks it.
#include <cstdint>
#include <map>
#include <vector>

#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense {

struct SeenIDs {
    static constexpr std::int64_t first = 1001;
    static constexpr double tolerance = 4;
    static constexpr std::int64_t quarantineLooks = 5;

    struct Entry {
        SeenKind kind = SeenKind::text;
        std::string key;  // the text of a text item; empty for other kinds
        ToviCore::Point centre;
        std::int64_t id = 0;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;
    std::int64_t next = first;
    std::map<std::int64_t, std::int64_t> freed;  // id -> look number at which it was freed
    std::int64_t looks = 0;

    // One id per item, in order; one call is one look.
    [[nodiscard]] std::vector<std::int64_t> assign(const std::vector<SeenItem>& items);
};

}  // namespace ToviSense
