#pragma once
// What the facility keeps of each app's accessibles between reads, so that
// a look asks an app only what no event of its tells: the role, interfaces,
// states, name, description, attributes, accessible id and children an
// earlier read learnt, kept until the app tells of a change there.
//
// The app's own events spoil what they touch: any event on an accessible
// forgets it and every kept accessible under it (a state set on a container
// is its children's too); a change of a name, a description, a parent or a
// role, an event on an accessible that is not kept, or one of no known
// shape forgets the whole app. A listener lost (a bus or registry started
// again, an app gone) forgets the app or everything.
//
// A read takes a mark before it asks: what it learnt is kept only when
// nothing it touched was told changed after the mark, and a read that used
// kept facts asks again for those told changed after its mark (events
// before a reply are heard before the read ends, AtspiBus.h). Thread-safe:
// events come on the bus thread, reads on the callers'.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ToviPlatform/Linux/AtspiReplies.h"
#include "ToviPlatform/Linux/AtspiRoles.h"

namespace ToviPlatform::Linux::Atspi {

// One accessible as a read learnt it; an absent field was not learnt.
struct KeptNode {
    std::uint32_t role = 0;
    std::vector<std::string> interfaces;
    States states;
    std::optional<std::string> name, description, accessibleId;
    std::optional<std::map<std::string, std::string>> attributes;
    std::optional<std::vector<ObjectRef>> children;
};

class TreeCache {
public:
    using Mark = std::uint64_t;

    // The event classes the cache hears, registered with the registry.
    [[nodiscard]] static const std::vector<std::string>& eventClasses();

    // Now, as a read that begins takes it.
    [[nodiscard]] Mark mark();
    [[nodiscard]] std::optional<KeptNode> find(const ObjectRef& object);
    // Keeps what a read that began at `since` learnt of `object` (merged
    // with what is kept), unless the app told of a change there since.
    void keep(const ObjectRef& object, const KeptNode& node, Mark since);
    // Whether `object` or its app was told changed after `since`.
    [[nodiscard]] bool changedSince(const ObjectRef& object, Mark since);

    // An event of `app` ("object:state-changed:focused") on `path`.
    void heard(const std::string& app, const std::string& path, std::string_view event);
    void forgetApp(const std::string& app);
    // Forgets `object` and what is kept under it (its children read anew differ).
    void forgetUnder(const ObjectRef& object);
    void forgetAll();

    // At most so many accessibles are kept, and so many changes noted, per app.
    static constexpr std::size_t mostKept = 50000;
    static constexpr std::size_t mostNoted = 4096;

private:
    struct App {
        std::unordered_map<std::string, KeptNode> nodes;  // by path
        std::unordered_map<std::string, Mark> touched;    // the last change told, by path
        Mark forgottenAt = 0;
    };
    void forgetLocked(App& app);
    void forgetUnder(App& app, const std::string& path);
    [[nodiscard]] bool spoiled(const App& app, const std::string& path, Mark since) const;

    std::mutex mutex_;
    Mark clock_ = 0;
    Mark allForgottenAt_ = 0;
    std::unordered_map<std::string, App> apps_;  // by unique name, never reused on one bus
};

}  // namespace ToviPlatform::Linux::Atspi
