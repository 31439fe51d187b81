#include "ToviKit/Secrets/KeyEntry.h"

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

KeyEntry saveEnteredKey(MutableSecretStore& store, std::string_view typed, ToviCore::ProviderKind kind) {
    const std::string key = ToviPlatform::Text::trimmed(typed);
    if (key.empty()) return KeyEntry::noKey;
    return store.setSecret(key, kind) ? KeyEntry::saved : KeyEntry::failed;
}

std::string keySaveFailedSentence() {
    return ToviCore::AssistantName::named("@NAME@ could not save the key in the Keychain.");
}

}  // namespace ToviKit
