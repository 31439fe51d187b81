#pragma once
// The window's actions (`AppModel::actions`) bound to the coordinator's
// operations and its sides', through the coordinator's own interface.
namespace ToviKit {

class Coordinator;

// Each action holds the coordinator weakly and does nothing once it is gone
// or shut down. Those whose operation is not here keep their defaults.
// Main thread.
void fillActions(Coordinator& coordinator);

}  // namespace ToviKit
