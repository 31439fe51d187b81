// libFuzzer target: any bytes as the model's answer to a chart-drafting
// question, decoded as each of the four reply records, and as the labels and
// texts of a chart input written to JSON and to every step's schema. Every
// refusal is a Stop with its sentence; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviAgent/Steps/ChartExchange.h"
#include "ToviPlatform/Text/Text.h"

namespace {

namespace Planning = ToviAgent::ClinicalPlanning;

template <class Work>
void refusedOrDone(Work work) {
    try {
        work();
    } catch (const ToviAgent::PhysicianReview::Stop& stop) {
        if (std::string(stop.what()).empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    refusedOrDone([&] { (void)Planning::decode<Planning::Selection>(bytes); });
    refusedOrDone([&] { (void)Planning::decode<Planning::Sources>(bytes); });
    refusedOrDone([&] { (void)Planning::decode<Planning::Assessment>(bytes); });
    Planning::Documents documents;
    refusedOrDone([&] { documents = Planning::decode<Planning::Documents>(bytes); });
    refusedOrDone([&] { Planning::validate(documents, {"EHR note", "Patient email"}); });

    const std::string text = ToviPlatform::Text::sanitizeUTF8(bytes);
    const std::size_t cut = text.size() / 2;
    Planning::Input input{.request = text,
                          .headings = {text.substr(0, cut)},
                          .evidence = {{.section = text.substr(cut), .text = text}},
                          .availableSections = {text.substr(0, cut), text.substr(cut)},
                          .fields = {text.substr(cut)},
                          .preliminary = Planning::Assessment{.choice = text.substr(0, cut)}};
    if (input.json().empty()) std::abort();
    for (const auto* instruction : {&Planning::Instructions::sourceSelection, &Planning::Instructions::assessment,
                                    &Planning::Instructions::drafting})
        if (input.schema(*instruction).empty()) std::abort();
    (void)Planning::needsPrivacyReview(documents, input);
    (void)Planning::eligibleFields({text, "Patient email"}, text);
    return 0;
}
