#include "ToviModels/Live/LiveBackend.h"

namespace ToviModels {

const std::string& LiveBackend::geminiURL() {
    static const std::string url = "wss://generativelanguage.googleapis.com/v1beta/interactions/live";
    return url;
}

}  // namespace ToviModels
