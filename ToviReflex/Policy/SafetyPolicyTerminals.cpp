/*
 * Keeps two fixed lookup lists of terminal apps, one by app name and one by bundle id, each built
 * on first use and then shared by reference.
 */
#include "ToviReflex/Policy/SafetyPolicy.h"

namespace ToviReflex {

const SafetyPolicy::WordSet& SafetyPolicy::terminalNames() {
    // Entries are lower case, so text compared with them has to be lowercased first.
    static const WordSet names{"terminal", "iterm2", "iterm", "ghostty", "warp", "kitty", "alacritty",
                               "wezterm", "hyper", "rio", "tabby", "termius", "wave"};
    return names;
}

const SafetyPolicy::WordSet& SafetyPolicy::terminalBundles() {
    static const WordSet bundles{"com.apple.terminal",    "com.googlecode.iterm2",  "com.mitchellh.ghostty",
                                 "dev.warp.warp-stable",  "dev.warp.warp",          "net.kovidgoyal.kitty",
                                 "org.alacritty",         "io.alacritty",           "com.github.wez.wezterm",
                                 "co.zeit.hyper",         "com.raphaelamorim.rio",  "org.tabby",
                                 "com.termius-dmg.mac",   "dev.commandline.waveterm"};
    return bundles;
}

}  // namespace ToviReflex
