/*
 * Turns the stored settings into the values the engine, voice, model and input layers take.
 * Numbers are held within fixed bounds, text is trimmed with blanks read as unset, and interface
 * enums are mapped onto those of the layers below. The functions keep no state: engine() and
 * voice() take a base by value and return it with the mapped fields replaced, so whatever they do
 * not set stays as the caller had it.
 */
#include "ToviKit/Settings/SettingsMapping.h"

#include <algorithm>
#include <cmath>

#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::SettingsMapping {

namespace {

namespace Text = ToviPlatform::Text;
using ToviCore::ProviderKind;
using ToviUI::UIProvider;

// Rounded half away from zero and held within [low, high]; not a number
// gives the upper bound.
std::int64_t roundedWithin(double value, std::int64_t low, std::int64_t high) {
    // Has to come before the clamp: comparisons with NaN are false, so it would pass through, and
    // casting it to an integer is undefined.
    if (std::isnan(value)) return high;
    // Held while still a double, so infinities and huge values are in range before the cast.
    // Within 640 to 2560, 700.5 gives 701, and 100 gives 640.
    const double held = std::clamp(std::round(value), static_cast<double>(low), static_cast<double>(high));
    return static_cast<std::int64_t>(held);
}

// Spaces and tabs only: a line break is kept.
std::string trim(const std::string& text) { return Text::trimmed(text, Text::CharSet::whitespaces); }

// Lets a blank setting travel as no value instead of as an empty string.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::int64_t taskMinutes(std::int64_t minutes) { return std::clamp<std::int64_t>(minutes, 1, 240); }
std::int64_t taskRounds(std::int64_t rounds) { return std::clamp<std::int64_t>(rounds, 1, 20000); }
std::int64_t screenshotEdge(double pixels) { return roundedWithin(pixels, 640, 2560); }
std::int64_t maxElements(double count) { return roundedWithin(count, 40, 600); }

std::int64_t endSilenceMS(double ms) {
    // Brought into range of an integer first; the voice settings hold the bounds.
    const double wide = 1e12;
    // NaN arrives here as the upper limit, 1e12, and is then bounded by clampEndSilence like any
    // other large number.
    return ToviVoice::VoiceSettings::clampEndSilence(
        roundedWithin(ms, static_cast<std::int64_t>(-wide), static_cast<std::int64_t>(wide)));
}

// Demo has no model to call and gives nothing. Every other provider gets the trimmed model and
// tier with low effort; only the self-hosted case also reads the address and the two effort
// settings.
std::optional<ToviCore::ModelChoice> modelChoice(const ToviSettings& s) {
    const std::string model = trim(s.model);
    const std::optional<std::string> tier = nonEmpty(trim(s.tier));
    ToviCore::ModelChoice choice{.model = model, .tier = tier, .effort = ToviCore::ReasoningEffort::low};
    switch (s.provider) {
        case UIProvider::demo:
            return std::nullopt;
        case UIProvider::selfHosted: {
            choice.provider = ProviderKind::local;
            const std::string base = trim(s.baseURL);
            choice.baseURL = base.empty() ? std::string(ToviModels::ModelBackends::localDefaultURL) : base;
            choice.effortOverride = nonEmpty(trim(s.reasoningEffort));
            std::string thinking = trim(s.thinkingEffort);
            // "off" in any letter case leaves the thinking effort unset, just as a blank does.
            // Lowering is for the comparison only, so another value keeps its spelling.
            if (Text::lowercased(thinking) != "off") choice.thinkingEffort = nonEmpty(std::move(thinking));
            return choice;
        }
        case UIProvider::chatGPTPlan:
            choice.provider = ProviderKind::chatGPTPlan;
            if (choice.model.empty()) choice.model = ToviModels::CodexBackend::defaultModel;
            // Runs after the model is filled in, so a blank model with a blank tier gets both
            // defaults. A tier the person set is kept, and another model with a blank tier stays
            // without one.
            if (!choice.tier && choice.model == ToviModels::CodexBackend::defaultModel)
                choice.tier = std::string(ToviModels::CodexBackend::defaultTier);
            return choice;
        case UIProvider::openAI:
            choice.provider = ProviderKind::openAI;
            return choice;
        case UIProvider::anthropic:
            choice.provider = ProviderKind::anthropic;
            return choice;
        case UIProvider::gemini:
            choice.provider = ProviderKind::gemini;
            return choice;
        case UIProvider::openRouter:
            choice.provider = ProviderKind::openRouter;
            return choice;
    }
    // Reached only by a value outside the enum, which is treated like demo. The switch has no
    // default, so compilers can warn when a new provider is not handled.
    return std::nullopt;
}

ToviAgent::EngineSettings engine(const ToviSettings& s, ToviAgent::EngineSettings base) {
    base.maxToolCalls = taskRounds(s.taskRounds);
    // Bounded in minutes, then turned into seconds: 500 minutes is held to 240 and gives 14400.
    base.maxSeconds = static_cast<double>(taskMinutes(s.taskMinutes)) * 60;
    base.observe.maxEdge = screenshotEdge(s.screenshotEdge);
    base.observe.maxElements = maxElements(s.maxElements);
    base.observe.seen = s.readPictures;
    base.speakProgress = true;
    base.autonomyLabel = std::string(ToviUI::rawValue(s.autonomy));
    base.screenshots =
        s.alwaysSendScreenshots ? ToviAgent::ScreenshotPolicy::always : ToviAgent::ScreenshotPolicy::automatic;
    base.prepareScreen = s.prepareScreen;
    base.watchScreen = s.watchScreen;
    base.planAhead = s.planAhead;
    return base;
}

ToviVoice::VoiceSettings voice(const ToviSettings& s, ToviVoice::VoiceSettings base) {
    base.setEndSilenceMS(endSilenceMS(s.endSilenceMS));
    return base;
}

// The plan and demo have no key provider, although modelChoice() does give the plan a provider of
// its own.
std::optional<ProviderKind> keyProvider(UIProvider provider) {
    switch (provider) {
        case UIProvider::selfHosted:
            return ProviderKind::local;
        case UIProvider::openAI:
            return ProviderKind::openAI;
        case UIProvider::anthropic:
            return ProviderKind::anthropic;
        case UIProvider::gemini:
            return ProviderKind::gemini;
        case UIProvider::openRouter:
            return ProviderKind::openRouter;
        case UIProvider::chatGPTPlan:
        case UIProvider::demo:
            return std::nullopt;
    }
    return std::nullopt;
}

ToviReflex::Autonomy autonomy(ToviUI::UIAutonomy value) {
    switch (value) {
        case ToviUI::UIAutonomy::balanced:
            return ToviReflex::Autonomy::balanced;
        case ToviUI::UIAutonomy::autonomous:
            return ToviReflex::Autonomy::autonomous;
        // Three interface levels share careful, and so does a value outside the enum.
        case ToviUI::UIAutonomy::guide:
        case ToviUI::UIAutonomy::review:
        case ToviUI::UIAutonomy::careful:
            return ToviReflex::Autonomy::careful;
    }
    return ToviReflex::Autonomy::careful;
}

// Blank entries are dropped, and entries that differ only in outer spaces or tabs become one.
// Letter case is kept.
std::set<std::string> excludedBundleIDs(const ToviSettings& s) {
    std::set<std::string> out;
    for (const std::string& app : s.hiddenApps)
        if (std::string id = trim(app); !id.empty()) out.insert(std::move(id));
    return out;
}

ToviAct::InputStyle actuatorStyle(const ToviSettings& s) { return inputStyle(s.inputStyle); }

// Only background maps to background; every other style becomes reliable.
ToviAct::InputStyle inputStyle(ToviUI::UIInputStyle style) {
    return style == ToviUI::UIInputStyle::background ? ToviAct::InputStyle::background : ToviAct::InputStyle::reliable;
}

// Every mode but off listens continuously.
ToviVoice::ListenMode listenerMode(ToviUI::UIListenMode mode) {
    return mode == ToviUI::UIListenMode::off ? ToviVoice::ListenMode::off : ToviVoice::ListenMode::continuous;
}

}  // namespace ToviKit::SettingsMapping
