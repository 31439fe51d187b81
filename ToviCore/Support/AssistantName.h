#pragma once
// The assistant's name (see ToviPlatform/Text/AssistantName.h), under the
// name the agent's components know it by.
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviCore {
namespace AssistantName = ToviPlatform::AssistantName;
}  // namespace ToviCore
