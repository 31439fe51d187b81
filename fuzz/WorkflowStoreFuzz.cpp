// libFuzzer target: "workflows.json" as it may be found on disk (cut by a
// kill, edited by hand): every list that decodes is written in a form that
// decodes to the same workflows, and every step that decodes can be
// checked, summed up and matched against a look without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviAgent/Routes/Workflows.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace {

void checkSteps(const std::vector<ToviAgent::WorkflowStep>& steps) {
    ToviCore::Observation look;
    look.app = ToviCore::AppInfo{"Mail", "com.apple.mail", 1};
    look.elements.push_back(ToviCore::UIElementInfo{.id = 1, .role = "button", .label = "Send", .enabled = true});
    for (const auto& step : steps) {
        (void)step.valid();
        (void)step.safeToRecord();
        (void)step.summary();
        (void)step.resolve(look, "text");
        if (!(ToviAgent::WorkflowStep::fromJson(step.toJson()) == step)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = ToviPlatform::JsonCoding::parse(text);
    if (!json) return 0;
    try {
        const auto workflows = ToviAgent::WorkflowStore::decode(*json);
        (void)ToviAgent::WorkflowStore::validates(workflows);
        if (!(ToviAgent::WorkflowStore::decode(
                  ToviPlatform::Json(ToviAgent::StoreFiles::Fields::encodeList(workflows))) == workflows))
            std::abort();
        for (const auto& workflow : workflows) checkSteps(workflow.steps);
    } catch (const ToviPlatform::JsonDecodeError&) {
    } catch (const ToviPlatform::Json::exception&) {
        // The platform parser's own type errors read as "does not decode".
    }
    return 0;
}
