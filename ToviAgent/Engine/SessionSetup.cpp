/*
 * Turns the engine settings into the opening configuration of a model session and into the key
 * that tells whether a kept session still fits. A setting that config() reads must be in key()
 * too, or a session opened with the old value would stay in use after a change. The notes and the
 * date are outside the key, so a change in them reaches only sessions configured later.
 */
#include "ToviAgent/Engine/SessionSetup.h"

#include "ToviAgent/Prompt/ComputerTool.h"
#include "ToviAgent/Prompt/SystemPrompt.h"
#include "ToviCore/Screen/ScreenBlock.h"

namespace ToviAgent::SessionSetup {

Key key(const EngineSettings& settings) {
    return Key{.userName = settings.userName,
               .autonomy = settings.autonomyLabel,
               .effort = settings.effort,
               .maxOutputTokens = settings.maxOutputTokens,
               .thinkingMaxOutputTokens = settings.thinkingMaxOutputTokens,
               .keepImages = settings.keepImages,
               .pictures = settings.observe.screenshot,
               .seen = settings.observe.seen,
               .planAhead = settings.planAhead,
               .desktopLine = settings.desktopLine};
}

ToviCore::SessionConfig config(const EngineSettings& settings, std::vector<std::string> notes, ToviPlatform::Date now) {
    // Remembered notes may quote the screen: they are cleaned as every other note is.
    for (auto& note : notes) note = ToviCore::ScreenBlock::sanitize(note);
    // One context serves both the full and the compact system text, so they agree on date, user
    // and notes; `notes` is moved from here on.
    const PromptContext context{.now = now,
                                .timeZone = ToviPlatform::TimeZone::current(),
                                .userName = settings.userName,
                                .autonomy = settings.autonomyLabel,
                                .notes = std::move(notes),
                                .desktop = settings.desktopLine};
    const bool sight = settings.observe.screenshot;
    ToviCore::SessionConfig config;
    config.system = Prompt::system(context);
    // Filled for every session, because whether it uses compact replies is asked of the session
    // once it is made.
    config.compact = ToviCore::CompactReply{
        .system = Prompt::compactSystem(context, sight, settings.observe.seen, settings.planAhead),
        .schema = ComputerTool::makeReplySchema(sight, settings.planAhead),
        .toolName = "computer"};
    config.tools = {ComputerTool::spec(settings.planAhead)};
    config.effort = settings.effort;
    config.maxOutputTokens = settings.maxOutputTokens;
    config.thinkingMaxOutputTokens = settings.thinkingMaxOutputTokens;
    config.keepImages = settings.keepImages;
    return config;
}

}  // namespace ToviAgent::SessionSetup
