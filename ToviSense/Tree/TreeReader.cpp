#include "ToviSense/Tree/TreeReader.h"

namespace ToviSense::TreeReader {

const std::unordered_set<std::string>& browsers() {
    static const std::unordered_set<std::string> ids{"com.apple.Safari",
                                                     "com.apple.SafariTechnologyPreview",
                                                     "com.google.Chrome",
                                                     "com.google.Chrome.beta",
                                                     "com.google.Chrome.dev",
                                                     "com.google.Chrome.canary",
                                                     "org.chromium.Chromium",
                                                     "company.thebrowser.Browser",
                                                     "com.microsoft.edgemac",
                                                     "com.microsoft.edgemac.Beta",
                                                     "com.microsoft.edgemac.Dev",
                                                     "com.brave.Browser",
                                                     "com.brave.Browser.beta",
                                                     "org.mozilla.firefox",
                                                     "org.mozilla.firefoxdeveloperedition",
                                                     "org.mozilla.nightly",
                                                     "com.vivaldi.Vivaldi",
                                                     "com.operasoftware.Opera",
                                                     "com.kagi.kagimacOS"};
    return ids;
}

int statusCode(const std::string& name) {
    if (auto status = ToviCore::fromRaw<WindowOrder::Status>(name)) return WindowOrder::code(*status);
    return 1;
}

}  // namespace ToviSense::TreeReader
