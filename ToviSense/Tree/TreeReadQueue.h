#pragma once
// The serial queue "tovi.sense.ax" on which every tree read of perception
// runs, one at a time.
#include "ToviPlatform/System/Dispatch.h"
#include "ToviSense/Tree/TreeReader.h"

namespace ToviSense {

class TreeReadQueue {
public:
    TreeReadQueue() : queue_("tovi.sense.ax") {}

    // Runs TreeReader::read on the queue and waits for its snapshot.
    template <class E>
    [[nodiscard]] TreeSnapshot<E> read(AXPort<E>& port, const TreeReader::ReadArgs& args) {
        return queue_.syncValue([&] { return TreeReader::read<E>(port, args); });
    }
    ToviPlatform::SerialQueue& queue() { return queue_; }

private:
    ToviPlatform::SerialQueue queue_;
};

}  // namespace ToviSense
