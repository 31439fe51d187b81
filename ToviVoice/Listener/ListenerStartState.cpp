/*
 * Builds the start state, converting the integer end silence to the double the endpointer's config
 * takes.
 */
#include "ToviVoice/Listener/ListenerStartState.h"

namespace ToviVoice {

ListenerStartState::ListenerStartState(std::string locale)
    : settings(startEndSilenceMS, std::move(locale), false, std::nullopt) {
    endpointer.config.endSilenceMS = static_cast<double>(startEndSilenceMS);
}

}  // namespace ToviVoice
