#pragma once
// The demo's visit to the simulated desktop.

namespace ToviDemo {

// Builds the Messages scene, lists some of its elements through the
// accessibility facility, clicks a button and types into a field.
void tourSimDesktop();

}  // namespace ToviDemo
