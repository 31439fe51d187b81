#include "ToviUI/ViewLogic/TaskCardLogic.h"

namespace ToviUI::TaskCardLogic {

std::string progressLabel(std::string_view ownName, std::string_view progress) {
    return std::string(ownName) + ": " + std::string(progress);
}

RequestLineLook requestLine(bool spoken, bool instant, std::string_view text, ToviPlatform::Date started,
                            const ToviPlatform::TimeZone& zone, std::string_view locale) {
    return {.symbol = spoken ? "waveform" : "keyboard",
            .word = spoken ? "Said" : "Typed",
            .instant = instant,
            .time = ToviFormat::clock(started, zone, locale),
            .accessibilityLabel = std::string(spoken ? "You said" : "You typed") + ": " + std::string(text)};
}

HeaderTime headerTime(bool running, double totalMS, bool hasStop, std::size_t stepCount) {
    HeaderTime out{.bottomPadding = stepCount == 0 ? 12.0 : 8.0};
    if (running) {
        out.live = true;
        out.stopControl = hasStop;
    } else {
        out.total = ToviFormat::duration(totalMS);
        out.totalAccessibility = "Took " + *out.total;
    }
    return out;
}

StepWindow stepWindow(std::size_t stepCount, bool showAll) {
    StepWindow out;
    out.hidden = showAll || stepCount <= kStepWindow ? 0 : stepCount - kStepWindow;
    out.firstNumber = out.hidden + 1;
    if (out.hidden > 0)
        out.toggle = StepToggle{.label = "Show all " + std::to_string(stepCount) + " steps", .symbol = "chevron.down"};
    else if (showAll && stepCount > kStepWindow)
        out.toggle = StepToggle{.label = "Show fewer steps", .symbol = "chevron.up"};
    return out;
}

}  // namespace ToviUI::TaskCardLogic
