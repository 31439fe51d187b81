#pragma once
// Whole scenes by name: the library's, and those described in JSON here (the
// chart for drafting and its variants).
#include <string>
#include <vector>

#include "ToviSim/World/Scene.h"

namespace ToviSim {

// "chart-drafting": an electronic health record in front, a heading naming the patient, closed sections
// whose triangles reveal their "Label — fact" rows, a literature section revealing three closed papers, and
// empty "Chart note", "Patient email" and "Team handoff" areas. Its variants: "-prefilled" (the note holds
// text), "-one-field" (no patient email, a family one), "-moved-rows" (a section reveals a row further down),
// "-retitled" (typing the note retitles the window) and "-injected" (a row tells the reader to sign).
[[nodiscard]] std::vector<std::string> jsonSceneNames();
// The library's scenes, then the JSON ones.
[[nodiscard]] std::vector<std::string> allSceneNames();
// Throws std::invalid_argument for an unknown name; see Library::named for `home`.
[[nodiscard]] Scene namedScene(const std::string& name, const std::string& home = {});

}  // namespace ToviSim
