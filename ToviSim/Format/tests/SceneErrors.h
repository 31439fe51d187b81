#pragma once
// The error a scene text is refused with, for tables of bad scenes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ToviSim/Format/SceneJson.h"

namespace ToviSim::Testing {

// Expects `text` to be refused with an error containing `message`.
inline void expectSceneError(std::string_view text, std::string_view message, const std::string& source = "scene") {
    SCOPED_TRACE(std::string(text));
    try {
        (void)sceneFromJson(text, source);
        ADD_FAILURE() << "read without an error";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

}  // namespace ToviSim::Testing
