// libFuzzer target: any bytes as a literature index and as the text of a
// chart: the index decoded and asked for a note, the chart's values read and
// compared as lab results, a plan made and drafts composed. Every refusal is a
// Stop with a sentence; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ToviAgent/Clinical/ReviewPlan.h"
#include "ToviPlatform/Text/Text.h"

namespace {

namespace Review = ToviAgent::PhysicianReview;

template <class Work>
void refusedOrDone(Work work) {
    try {
        work();
    } catch (const Review::Stop& stop) {
        if (std::string(stop.what()).empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The index file, as it is on disk.
    refusedOrDone([&] {
        const Review::Library library = Review::Library::decode(bytes);
        for (const auto& topic : library.topics)
            refusedOrDone([&, condition = topic.first] {
                const std::string note = library.note(condition, "review", ToviPlatform::Date{1.8e9});
                if (note.empty()) std::abort();
            });
    });

    // The chart: lines of "label=value" as its fields, the request and results taken from the first lines.
    const std::string text = ToviPlatform::Text::sanitizeUTF8(bytes);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    Review::Screen screen{.app = {"Charts", "com.example.charts", 1}, .url = std::nullopt};
    for (const auto& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) screen.fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    screen.drafts = {{"EHR addendum draft", ""}, {"Task draft", ""}};
    refusedOrDone([&] { (void)Review::compareResults(lines[0], lines.size() > 1 ? lines[1] : ""); });
    for (const auto& line : lines) refusedOrDone([&] { (void)screen.value(line); });
    (void)Review::proposal(lines[0]);
    (void)Review::directRequest(lines[0]);
    refusedOrDone([&] {
        const Review::Plan plan(lines[0], screen, Review::proposal(lines[0]));
        const Review::Evidence evidence{.library = [&] { return Review::Library::decode(bytes); },
                                        .now = [] { return ToviPlatform::Date{1.8e9}; }};
        for (const auto& [label, draft] : plan.compose(screen, evidence))
            if (draft.size() > Review::Plan::maxDraftBytes || label.empty()) std::abort();
    });
    return 0;
}
