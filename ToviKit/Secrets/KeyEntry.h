#pragma once
// Saving a key the person typed (a key field, the terminal): blank text is
// no key, so the stored key stays as it was; anything else is stored
// trimmed. Removing a stored key is a call of its own (setSecret with
// empty text), never the side effect of an empty field.
#include <string>
#include <string_view>

#include "ToviKit/Secrets/MutableSecretStore.h"

namespace ToviKit {

enum class KeyEntry { saved, noKey, failed };

[[nodiscard]] KeyEntry saveEnteredKey(MutableSecretStore& store, std::string_view typed, ToviCore::ProviderKind kind);

// What the person reads when a key could not be saved (a locked or absent keychain).
[[nodiscard]] std::string keySaveFailedSentence();

}  // namespace ToviKit
