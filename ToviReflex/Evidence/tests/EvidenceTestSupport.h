#pragma once
// Small builders for the evidence tests: elements and word lists.
#include <sstream>
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviReflex::EvidenceTests {

inline ToviCore::UIElementInfo element(std::int64_t id, std::string role, std::string label, ToviCore::Rect frame,
                                       std::string value = "") {
    ToviCore::UIElementInfo e;
    e.id = id;
    e.role = std::move(role);
    e.label = std::move(label);
    e.value = std::move(value);
    e.frame = frame;
    e.enabled = true;
    return e;
}

// Words split at spaces.
inline std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace ToviReflex::EvidenceTests
