#include "ToviKit/Programs/Profiles.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ToviKit::Programs {

namespace {

using ToviPlatform::Facility;

// Hearing and sounding: the microphone, speech recognition, sound
// classification, playback and speech.
std::vector<std::pair<Facility, Source>> sound(Source source) {
    return {{Facility::audioCapture, source},
            {Facility::audioPlayback, source},
            {Facility::soundClassification, source},
            {Facility::speechRecognition, source},
            {Facility::speechSynthesis, source}};
}

// What this host serves on its own: its preferences files and keychain,
// sound, logind's session, the network path and wakes, and no windows of the
// app's own.
Profile onTheHost(Program program, Keys keys, Settings settings) {
    auto except = sound(Source::host);
    for (const auto facility : {Facility::preferences, Facility::keychain, Facility::sessionEvents,
                                Facility::networkPath, Facility::wakeEvents, Facility::appWindows})
        except.emplace_back(facility, Source::host);
    return {
        .program = program, .otherwise = Source::none, .except = std::move(except), .keys = keys, .settings = settings};
}

std::vector<Profile> table() {
    // The window app works on the simulated desktop with the person's own
    // settings and keys, hears and speaks through this host, is told of its
    // network and wakes (the model server is on this host's network) and,
    // on an X display, grabs the shortcuts there and knows the window in front.
    auto app = sound(Source::host);
    app.insert(app.end(), {{Facility::preferences, Source::host},
                           {Facility::keychain, Source::host},
                           {Facility::networkPath, Source::host},
                           {Facility::wakeEvents, Source::host},
                           {Facility::hotKeys, Source::hostOnDisplay}});
    // The settings, and this host's installed apps for the hidden ones.
    auto settings = onTheHost(Program::settings, Keys::keychain, Settings::stored);
    settings.except.emplace_back(Facility::workspace, Source::host);
    return {
        {.program = Program::commandLine,
         .otherwise = Source::simulated,
         .keys = Keys::memory,
         .settings = Settings::demo},
        {.program = Program::commandLineListening,
         .otherwise = Source::simulated,
         .except = sound(Source::host),
         .keys = Keys::memory,
         .settings = Settings::demo},
        {.program = Program::app,
         .otherwise = Source::simulated,
         .except = std::move(app),
         .frontWindow = Source::hostOnDisplay,
         .keys = Keys::keychain,
         .settings = Settings::stored},
        onTheHost(Program::voice, Keys::none, Settings::none),
        onTheHost(Program::server, Keys::none, Settings::none),
        settings,
    };
}

}  // namespace

std::string_view rawValue(Program program) {
    switch (program) {
        case Program::commandLine:
            return "lanternfly";
        case Program::commandLineListening:
            return "lanternfly --listen";
        case Program::app:
            return "lanternfly-app";
        case Program::voice:
            return "lanternfly-voice";
        case Program::server:
            return "lanternfly-server";
        case Program::settings:
            return "lanternfly-settings";
    }
    return {};
}

std::optional<Program> programFromRaw(std::string_view raw) {
    for (const auto program : allPrograms)
        if (rawValue(program) == raw) return program;
    return std::nullopt;
}

std::string_view rawValue(Source source) {
    switch (source) {
        case Source::simulated:
            return "simulated";
        case Source::host:
            return "host";
        case Source::hostOnDisplay:
            return "host on display";
        case Source::none:
            return "none";
    }
    return {};
}

Source Profile::source(Facility facility) const {
    const auto found =
        std::find_if(except.begin(), except.end(), [&](const auto& entry) { return entry.first == facility; });
    return found == except.end() ? otherwise : found->second;
}

const Profile& profile(Program program) {
    static const auto profiles = table();
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.program == program; });
    if (found == profiles.end()) throw std::invalid_argument("no profile for " + std::string(rawValue(program)));
    return *found;
}

}  // namespace ToviKit::Programs
