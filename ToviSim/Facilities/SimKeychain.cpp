// The keychain of the world: generic passwords in memory, in the order
// added, with the locked and absent faults of KeychainSpec.
#include <algorithm>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

namespace Status = KeychainStatus;

// Service and account together identify an item. Label, accessibility and data play no part, so
// two items that differ only in those count as the same.
bool matches(const KeychainItemSpec& item, const SecItemQuery& query) {
    return item.service == query.service && item.account == query.account;
}

// The status every call answers before it looks at an item: the keychain's fault, or a class it does not keep.
std::optional<OSStatus> refusal(const KeychainSpec& keychain, const SecItemQuery& query) {
    // The order decides which fault wins: a keychain both absent and locked answers notAvailable,
    // and the item class is looked at only when neither fault is set.
    if (keychain.absent) return Status::notAvailable;
    if (keychain.locked) return Status::interactionNotAllowed;
    if (query.itemClass != SecClass::genericPassword) return Status::param;
    return std::nullopt;
}

// The class holds no items. Each call opens a transaction, asks refusal first and then works on
// the world's own list, so what SimDesktop sets or places shows in the next call.
class SimKeychain : public Keychain {
public:
    explicit SimKeychain(std::shared_ptr<World> world) : world_(std::move(world)) {}

    SecCopyResult copyMatching(const SecItemQuery& query, SecReturn wanted) override {
        World::Tx tx(*world_);
        const KeychainSpec& keychain = world_->keychain;
        if (auto refused = refusal(keychain, query)) return {.status = *refused};
        // The search stops at the first match in list order, even if the scene listed the same
        // service and account twice.
        auto it = std::find_if(keychain.items.begin(), keychain.items.end(),
                               [&](const KeychainItemSpec& item) { return matches(item, query); });
        if (it == keychain.items.end()) return {.status = Status::itemNotFound};
        // The answer carries either the data or the attributes, never both; any wanted value other
        // than data gets the attributes.
        if (wanted == SecReturn::data) return {.status = Status::success, .data = it->data};
        return {.status = Status::success,
                .attributes = SecItemAttributes{.itemClass = std::string(SecClass::genericPassword),
                                                .service = it->service,
                                                .account = it->account,
                                                .label = it->label,
                                                .accessible = it->accessible}};
    }

    OSStatus add(const SecItemAddition& item) override {
        World::Tx tx(*world_);
        KeychainSpec& keychain = world_->keychain;
        if (auto refused = refusal(keychain, item.query)) return *refused;
        // The whole list is searched before anything is added, so a duplicate leaves the existing
        // item as it was. A new item goes to the end, which keeps the order of adding.
        for (const auto& existing : keychain.items)
            if (matches(existing, item.query)) return Status::duplicateItem;
        keychain.items.push_back({.service = item.query.service,
                                  .account = item.query.account,
                                  .label = item.label,
                                  .accessible = item.accessible,
                                  .data = item.valueData});
        return Status::success;
    }

    OSStatus update(const SecItemQuery& query, const SecItemChanges& changes) override {
        World::Tx tx(*world_);
        KeychainSpec& keychain = world_->keychain;
        if (auto refused = refusal(keychain, query)) return *refused;
        bool found = false;
        // The loop goes on after a hit, so every matching item is rewritten. Data and
        // accessibility are both replaced, while the label and the place in the list stay.
        for (auto& item : keychain.items)
            if (matches(item, query)) {
                item.data = changes.valueData;
                item.accessible = changes.accessible;
                found = true;
            }
        return found ? Status::success : Status::itemNotFound;
    }

    OSStatus deleteItems(const SecItemQuery& query) override {
        World::Tx tx(*world_);
        KeychainSpec& keychain = world_->keychain;
        if (auto refused = refusal(keychain, query)) return *refused;
        // All matches are erased in one pass, and their count tells success from itemNotFound.
        const auto removed =
            std::erase_if(keychain.items, [&](const KeychainItemSpec& item) { return matches(item, query); });
        return removed > 0 ? Status::success : Status::itemNotFound;
    }

private:
    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<Keychain> makeKeychain(std::shared_ptr<World> world) {
    return std::make_shared<SimKeychain>(std::move(world));
}

void SimDesktop::setKeychainLocked(bool locked) {
    World::Tx tx(*world_);
    // Only the flag changes. The items stay in the list, so clearing it makes them readable again;
    // the absent flag works the same way and is set on its own.
    world_->keychain.locked = locked;
}

void SimDesktop::setKeychainAbsent(bool absent) {
    World::Tx tx(*world_);
    world_->keychain.absent = absent;
}

// Places an item without asking refusal, so a test can fill a locked or absent keychain.
void SimDesktop::placeKeychainItem(KeychainItemSpec item) {
    World::Tx tx(*world_);
    auto& items = world_->keychain.items;
    // Earlier items with the same service and account go first, so the new one replaces them and
    // lands at the end: placing A in A, B, C gives B, C, A. The comparison reads the item, so it
    // must come before the move below.
    std::erase_if(items, [&](const KeychainItemSpec& existing) {
        return existing.service == item.service && existing.account == item.account;
    });
    items.push_back(std::move(item));
}

std::vector<KeychainItemSpec> SimDesktop::keychainItems() const {
    World::Tx tx(*world_);
    // A copy of the list in its order, given even while the keychain is locked or absent.
    return world_->keychain.items;
}

}  // namespace ToviSim
