// Sending a message: what the message window shows when Send is pressed is
// what goes, kept in the outbox for tests and tasks to read, and the window
// closes. The fields are the window's text inputs described "To:", "Cc:" and
// "Subject:"; the body is its first text area, with the files attached there.
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"

namespace ToviSim {

void World::sendMessage(Tx& tx, Win& w) {
    if (!w.open || !w.node) return;
    SentMessage message;
    if (const App* a = app(w.pid)) message.app = a->bundleID;
    message.time = clock.now();
    bool body = false;
    std::vector<NodeId> pending{w.node};
    while (!pending.empty()) {
        const Node& n = *node(pending.front());
        pending.erase(pending.begin());
        const std::string& described = n.spec.description;
        if (isTextInput(n.spec.role) && n.spec.role != AXRoles::textArea) {
            if (described == "To:") message.to = textOf(n.spec.value);
            if (described == "Cc:") message.cc = textOf(n.spec.value);
            if (described == "Subject:") message.subject = textOf(n.spec.value);
        } else if (n.spec.role == AXRoles::textArea && !body) {
            body = true;
            message.body = textOf(n.spec.value);
            for (NodeId c : n.children)
                if (const Node* k = node(c); k && k->spec.description == "attachment" && k->spec.url)
                    message.attachments.push_back(*k->spec.url);
        }
        pending.insert(pending.end(), n.children.begin(), n.children.end());
    }
    outbox.push_back(std::move(message));
    closeWindow(tx, w);
}

}  // namespace ToviSim
