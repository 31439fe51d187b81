#pragma once
// What a hot-keys facility may tell of the desktop it grabs its keys on,
// where that is not macOS: a facility without it is macOS's own.
#include <string>

namespace ToviPlatform {

class HotKeysHost {
public:
    virtual ~HotKeysHost() = default;
    // False where the desktop's event taps do not hear other programs'
    // keys, so that a key must be grabbed to be heard from them.
    [[nodiscard]] virtual bool keysReachEventTaps() const = 0;
    // What runs the desktop and may hold a refused combination itself
    // ("Openbox"); empty when nothing names itself.
    [[nodiscard]] virtual std::string desktopName() const = 0;
};

}  // namespace ToviPlatform
