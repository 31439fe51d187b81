#pragma once
// The element snapshots of the most recent looks, so that the element ids a
// model names can be turned back into live accessibility elements.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAX/Registry/Identity.h"
#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviAX/Accessibility/AX.h"

namespace ToviAX {

class AXElementRegistry {
public:
    using Identity = RegistryIdentity;

    struct Entry {
        AX::Element element;
        ToviPlatform::Rect frame;  // as listed, global points
        std::string role;          // as listed to the model
        std::string label;
        std::string rawRole;  // "AXRole" as read
        std::string subrole;  // "AXSubrole" as read
    };

    struct WindowRecord {
        std::int32_t pid = 0;
        std::int64_t windowNumber = 0;
        ToviPlatform::Rect frame;
        std::int64_t layer = 0;

        bool operator==(const WindowRecord&) const = default;
    };

    struct Snapshot {
        std::uint64_t observationID = 0;
        std::int32_t pid = 0;
        std::map<std::int64_t, Entry> entries;
        // The identity a look would list for a live element; callable from
        // any thread; absent when perception gave none.
        std::function<std::optional<Identity>(const AX::Element&)> describe;
        // Windows that could take a click at the time of the look, front first.
        std::vector<WindowRecord> windows;

        // The frontmost record whose frame contains the point.
        [[nodiscard]] std::optional<WindowRecord> topWindow(ToviPlatform::Point point) const;
        // Entries of the identity's role whose label has its stable key.
        [[nodiscard]] std::int64_t count(const Identity& sharingKeyOf) const;
    };

    // Stored snapshots never change, so lookups share them.
    using SnapshotRef = std::shared_ptr<const Snapshot>;

    static constexpr std::int64_t defaultCapacity = 20;

    AXElementRegistry() = default;
    AXElementRegistry(const AXElementRegistry&) = delete;
    AXElementRegistry& operator=(const AXElementRegistry&) = delete;

    static AXElementRegistry& shared();

    std::int64_t capacity() const;
    // At least 0; applies from the next store.
    void setCapacity(std::int64_t capacity);

    // Replaces a snapshot of the same observation, then keeps the newest
    // `capacity`.
    void store(Snapshot snapshot);
    [[nodiscard]] SnapshotRef snapshot(std::uint64_t observationID) const;
    [[nodiscard]] std::optional<Entry> entry(std::uint64_t observationID, std::int64_t elementID) const;
    [[nodiscard]] SnapshotRef latest() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<SnapshotRef> snapshots_;  // oldest first
    std::int64_t capacity_ = defaultCapacity;
};

}  // namespace ToviAX
