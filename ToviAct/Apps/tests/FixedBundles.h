#pragma once
// Bundles over a fixed listing, for the index's tests: each bundle's info as
// listed, and the search index answering the given paths.
#include <memory>
#include <string>
#include <vector>

#include "ToviAct/Apps/AppIndex.h"

namespace ToviAct::Testing {

inline AppIndex::Bundles fixed(std::vector<ToviPlatform::InstalledApplication> listing,
                               std::vector<std::string> spotlight = {}) {
    auto shared = std::make_shared<std::vector<ToviPlatform::InstalledApplication>>(std::move(listing));
    return {.listing = [shared] { return *shared; },
            .info = [shared](const std::string& path) -> std::optional<ToviPlatform::PlistDict> {
                for (const auto& a : *shared)
                    if (a.path == path) return a.info;
                return std::nullopt;
            },
            .spotlight = [spotlight](double) { return spotlight; }};
}

}  // namespace ToviAct::Testing
