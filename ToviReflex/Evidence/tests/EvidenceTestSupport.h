#pragma once
// Word lists for the evidence tests.
#include <sstream>
#include <string>
#include <vector>

namespace ToviReflex::EvidenceTests {

// Words split at spaces.
inline std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace ToviReflex::EvidenceTests
