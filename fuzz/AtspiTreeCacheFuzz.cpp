// libFuzzer target: the events apps send, as the kept trees hear them,
// between reads that keep what they learnt. Whatever the events say (any
// path, any name, children that name each other or themselves), an event
// on a kept accessible leaves it forgotten, a read begun before an event
// keeps nothing it touched, and each event costs what is kept under it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/AtspiTreeCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux::Atspi;
    static const char* const events[] = {
        "object:state-changed:focused",
        "object:children-changed:add",
        "object:property-change:accessible-name",
        "window:activate",
        "focus:",
        "",
    };
    TreeCache cache;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    const auto path = [&] { return "/" + std::to_string(next() % 16); };
    const std::string app = ":1.1";
    while (at < size) {
        const std::uint8_t op = next();
        if (op % 3 == 0) {
            KeptNode node;
            node.children = std::vector<ObjectRef>{};
            for (int k = next() % 4; k > 0; --k) node.children->push_back({app, path()});
            const std::string p = path();
            cache.keep({app, p}, node, cache.mark());
        } else if (op % 3 == 1) {
            const std::string p = path();
            std::string event;
            if (next() % 2)
                event = events[next() % std::size(events)];
            else
                for (int k = next() % 24; k > 0; --k) event += static_cast<char>(next());
            const auto since = cache.mark();
            cache.heard(app, p, event);
            if (cache.find({app, p})) std::abort();
            cache.keep({app, p}, KeptNode{}, since);
            if (cache.find({app, p})) std::abort();
        } else {
            cache.forgetUnder({app, path()});
        }
    }
    return 0;
}
