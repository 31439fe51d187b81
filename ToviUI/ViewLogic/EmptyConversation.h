#pragma once
// The page of a conversation without tasks: the sentence on how to ask for
// the listening settings, and the example requests that fill the composer.
#include <span>
#include <string>
#include <string_view>

#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviUI {

struct ExampleRequest {
    std::string_view symbol;
    std::string_view text;
};

// The six examples in the order they show.
[[nodiscard]] std::span<const ExampleRequest> exampleRequests();

[[nodiscard]] std::string invitation(const UISettings& settings,
                                     ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice);

// A chip click: the text goes into the composer, which takes focus; nothing
// is sent.
void chooseExample(ToviRouter& router, std::string_view text);

}  // namespace ToviUI
