// Renders a scene to a PNG file, so a person can look at it.
//
//   tovi-scene-png <scene> <out.png> [--display N] [--scale S] [--no-pointer]
//
// <scene> is a name from the scene library (--list shows them).
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"

namespace {

// The result goes straight out of main as the exit status: 2 for a bad command line, where a
// failed render or write gives 1.
int usage() {
    std::cerr << "usage: tovi-scene-png <scene> <out.png> [--display N] [--scale S] [--no-pointer]\n"
                 "       tovi-scene-png --list\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ToviPlatform;
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const std::string& name : ToviSim::Library::sceneNames()) std::cout << name << "\n";
        return 0;
    }
    if (argc < 3) return usage();
    std::size_t display = 0;
    // Zero stands for "not given": only a value above zero replaces the scale that looksOf chose.
    double scale = 0;
    ToviSim::Render::LookOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails the i + 1 test and falls through to
        // the usage message.
        if (arg == "--display" && i + 1 < argc) {
            display = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--scale" && i + 1 < argc) {
            scale = std::strtod(argv[++i], nullptr);
        } else if (arg == "--no-pointer") {
            options.pointer = false;
        } else {
            return usage();
        }
    }
    try {
        const ToviSim::Scene scene = ToviSim::Library::named(argv[1]);
        std::vector<ToviSim::Render::DisplayLook> looks = ToviSim::Render::looksOf(scene, options);
        // Displays count from zero, so with two looks 0 and 1 pass and 2 is refused before it can
        // index past the end.
        if (display >= looks.size()) {
            std::cerr << "tovi-scene-png: the scene has " << looks.size() << " display(s)\n";
            return 1;
        }
        if (scale > 0) looks[display].scale = scale;
        // Painting and encoding finish before the output is opened, so a failure in either leaves
        // an existing file untouched.
        const auto png = Png::encode(ToviSim::Render::paint(looks[display]));
        if (!png) {
            std::cerr << "tovi-scene-png: the picture could not be encoded\n";
            return 1;
        }
        std::ofstream out(argv[2], std::ios::binary);
        out << *png;
        // This one test also catches a failed open, because the stream then stays in its failed
        // state through the write.
        if (!out) {
            std::cerr << "tovi-scene-png: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "tovi-scene-png: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
