#pragma once
// The Keychain's generic passwords (SecItem): items of a class, a service
// and an account, with a label, an accessibility and the value data.
//
// The calls answer the system's OSStatus codes (KeychainStatus). A keychain
// that is locked or that nothing serves fails the call with its status; no
// back-end ever keeps an item anywhere else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform {

using OSStatus = std::int32_t;

namespace KeychainStatus {
inline constexpr OSStatus success = 0;                     // errSecSuccess
inline constexpr OSStatus itemNotFound = -25300;           // errSecItemNotFound
inline constexpr OSStatus duplicateItem = -25299;          // errSecDuplicateItem
inline constexpr OSStatus interactionNotAllowed = -25308;  // errSecInteractionNotAllowed: locked
inline constexpr OSStatus notAvailable = -25291;           // errSecNotAvailable: no keychain
inline constexpr OSStatus param = -50;                     // errSecParam
}  // namespace KeychainStatus

// kSecClass values.
namespace SecClass {
inline constexpr std::string_view genericPassword = "genp";  // kSecClassGenericPassword
}  // namespace SecClass

// kSecAttrAccessible values.
namespace SecAccessible {
inline constexpr std::string_view afterFirstUnlock = "ck";  // kSecAttrAccessibleAfterFirstUnlock
inline constexpr std::string_view whenUnlocked = "ak";      // kSecAttrAccessibleWhenUnlocked
}  // namespace SecAccessible

// The items a call matches: the class, kSecAttrService and kSecAttrAccount.
struct SecItemQuery {
    std::string itemClass{SecClass::genericPassword};
    std::string service;
    std::string account;
    bool operator==(const SecItemQuery&) const = default;
};

// An item's attributes as kSecReturnAttributes gives them (no data).
struct SecItemAttributes {
    std::string itemClass;
    std::string service;
    std::string account;
    std::string label;       // kSecAttrLabel
    std::string accessible;  // kSecAttrAccessible
    bool operator==(const SecItemAttributes&) const = default;
};

// What SecItemAdd is given: the query's attributes, the label, the
// accessibility and kSecValueData.
struct SecItemAddition {
    SecItemQuery query;
    std::string label;
    std::string accessible{SecAccessible::afterFirstUnlock};
    std::string valueData;
};

// What SecItemUpdate changes: kSecValueData and kSecAttrAccessible.
struct SecItemChanges {
    std::string valueData;
    std::string accessible{SecAccessible::afterFirstUnlock};
};

// kSecReturnData or kSecReturnAttributes.
enum class SecReturn { data, attributes };

// SecItemCopyMatching's answer: the status, and on success the data or the
// attributes asked for.
struct SecCopyResult {
    OSStatus status = KeychainStatus::itemNotFound;
    std::optional<std::string> data;
    std::optional<SecItemAttributes> attributes;
    [[nodiscard]] bool ok() const { return status == KeychainStatus::success; }
};

class Keychain {
public:
    virtual ~Keychain() = default;
    // SecItemCopyMatching with kSecMatchLimitOne.
    virtual SecCopyResult copyMatching(const SecItemQuery& query, SecReturn wanted) = 0;
    // SecItemAdd: duplicateItem when an item of the query exists.
    virtual OSStatus add(const SecItemAddition& item) = 0;
    // SecItemUpdate of every matching item; itemNotFound when none matches.
    virtual OSStatus update(const SecItemQuery& query, const SecItemChanges& changes) = 0;
    // SecItemDelete of every matching item; itemNotFound when none matches.
    virtual OSStatus deleteItems(const SecItemQuery& query) = 0;
    // Why a call just answered notAvailable, in words for the person ("no
    // Secret Service is running"); none when the back-end cannot tell.
    [[nodiscard]] virtual std::optional<std::string> unavailableReason() { return std::nullopt; }
};

}  // namespace ToviPlatform
