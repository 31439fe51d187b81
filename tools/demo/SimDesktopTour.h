#pragma once
// The demo's visit to the simulated desktop.

namespace ToviDemo {

// Builds the Messages scene, lists some of its elements through the
// accessibility facility, clicks a button, types into a field and takes one
// look at the screen.
void tourSimDesktop();

}  // namespace ToviDemo
