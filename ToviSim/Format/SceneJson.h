#pragma once
// Scenes from JSON (the format is in docs/platform.md). A scene that cannot
// be read throws SceneError naming the place: the file, the line and
// column for text that is not JSON, or the path inside the document
// ("$.apps[1].windows[0].frame") for a value of the wrong shape or an
// unknown key. Reading never crashes and is linear in the input.
#include <stdexcept>
#include <string>
#include <string_view>

#include "ToviSim/World/Scene.h"

namespace ToviSim {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `source` names the text in messages (a file name).
[[nodiscard]] Scene sceneFromJson(std::string_view text, const std::string& source = "scene");
[[nodiscard]] Scene loadScene(const std::string& path);

}  // namespace ToviSim
