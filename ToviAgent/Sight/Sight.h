#pragma once
// Words by which an action asks for a place to be found by sight.
#include <set>
#include <string>

namespace ToviAgent::Sight {

// "see", "seen" and "sight".
inline const std::set<std::string>& keys() {
    static const std::set<std::string> words{"see", "seen", "sight"};
    return words;
}

}  // namespace ToviAgent::Sight
