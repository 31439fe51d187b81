// libFuzzer target: the bytes a keychain item holds, read as a secret and
// saved as one. A secret read back is the item's bytes exactly, and only
// when they are non-empty well-formed UTF-8; a save stores the text trimmed
// of white space and line breaks, or deletes the item when nothing is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace {

using namespace ToviPlatform;

// One item whose data is the input; records what a save does.
class OneItem : public Keychain {
public:
    std::string data;
    std::string stored;
    bool deleted = false;

    SecCopyResult copyMatching(const SecItemQuery&, SecReturn wanted) override {
        if (wanted == SecReturn::data) return {.status = KeychainStatus::success, .data = data};
        return {.status = KeychainStatus::success, .attributes = SecItemAttributes{}};
    }
    OSStatus add(const SecItemAddition& item) override {
        stored = item.valueData;
        return KeychainStatus::success;
    }
    OSStatus update(const SecItemQuery&, const SecItemChanges& changes) override {
        stored = changes.valueData;
        return KeychainStatus::success;
    }
    OSStatus deleteItems(const SecItemQuery&) override {
        deleted = true;
        return KeychainStatus::success;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    auto item = std::make_shared<OneItem>();
    item->data = input;
    ScopedDesktop installed(std::make_shared<const Desktop>(Desktop{.backendName = "fuzz", .keychainFacility = item}));
    ToviKit::KeychainSecrets store("org.lanternfly.fuzz");

    const auto secret = store.secret(ToviCore::ProviderKind::openAI);
    const bool usable = !input.empty() && Text::isValidUTF8(input);
    if (secret.has_value() != usable) std::abort();
    if (secret && *secret != input) std::abort();

    if (!store.setSecret(input, ToviCore::ProviderKind::openAI)) std::abort();
    const std::string trimmed = Text::trimmed(input);
    if (trimmed.empty() != item->deleted) std::abort();
    if (!trimmed.empty() && item->stored != trimmed) std::abort();
    return 0;
}
