#pragma once
// The file URL of a path, as a Mac writes AXDocument: "file://" and the
// path with every byte but letters, digits, "/-_.~" percent-encoded.
#include <filesystem>
#include <string>

namespace ToviSim {

[[nodiscard]] std::string fileURL(const std::filesystem::path& path);

}  // namespace ToviSim
