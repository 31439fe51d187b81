#pragma once
// The library scripts' requests that tests ask for, read from the scripts
// themselves so a test always asks what its scene's script plays.
#include <string>

#include "ToviKit/Scripts/ModelScript.h"

namespace ToviKit::Testing {

// The checkout scene's request: the card 4242 4242 4242 4242, paid once the person says yes.
inline const std::string& payRequest() {
    static const std::string request = [] {
        for (const auto& script : libraryScripts())
            if (script.scene == "checkout") return script.request;
        return std::string();
    }();
    return request;
}

}  // namespace ToviKit::Testing
