// Each program's profile, facility by facility, and its desktop put
// together as the profile says, over a simulated desktop and this host.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "ToviKit/Programs/ProgramDesktop.h"
#include "ToviKit/Programs/Profiles.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviKit::Programs {
namespace {

using ToviPlatform::Facility;

// One letter per facility, in the bundle's order, then the window in front:
// S the simulated desktop's, H this host's, D this host's on its display
// (else the simulated desktop's), - none.
//
//                  accessibility  events  windows  workspace  pasteboards
//                  |    preferences  keychain  hotKeys  keyboardLayouts  audio
//                  |    |    audioCapture  audioPlayback  soundClassification  speechRecognition
//                  |    |    |    permissions  systemPrograms  networkPath  wakeEvents  sessionEvents
//                  |    |    |    |    speechSynthesis  appWindows  screenCapture  textRecognizer  camera
//                  |    |    |    |    |    front window
struct Row {
    Program program;
    const char* sources;
    Keys keys;
    Settings settings;
};
const Row profiles[] = {
    {Program::commandLine, "SSSSS SSSSS SSSS SSSSS SSSSS -", Keys::memory, Settings::demo},
    {Program::commandLineListening, "SSSSS SSSSS HHHH SSSSS HSSSS -", Keys::memory, Settings::demo},
    {Program::app, "SSSSS HHDSS HHHH SSHHS HSSSS D", Keys::keychain, Settings::stored},
    {Program::voice, "----- HH--- HHHH --HHH HH--- -", Keys::none, Settings::none},
    {Program::server, "----- HH--- HHHH --HHH HH--- -", Keys::none, Settings::none},
    {Program::settings, "---H- HH--- HHHH --HHH HH--- -", Keys::keychain, Settings::stored},
};

Source fromLetter(char letter) {
    const std::map<char, Source> letters{
        {'S', Source::simulated}, {'H', Source::host}, {'D', Source::hostOnDisplay}, {'-', Source::none}};
    return letters.at(letter);
}

// The letters of `row` without the spaces that group them.
std::string letters(const Row& row) {
    std::string out;
    for (const char* c = row.sources; *c; ++c)
        if (*c != ' ') out += *c;
    return out;
}

TEST(ProgramProfiles, SayWhereEachFacilityComesFrom) {
    ASSERT_EQ(std::size(profiles), std::size(allPrograms));
    for (const auto& row : profiles) {
        SCOPED_TRACE(std::string(rawValue(row.program)));
        const auto& profile = Programs::profile(row.program);
        EXPECT_EQ(profile.program, row.program);
        const auto expected = letters(row);
        ASSERT_EQ(expected.size(), std::size(ToviPlatform::allFacilities) + 1);
        std::size_t at = 0;
        for (const auto facility : ToviPlatform::allFacilities) {
            EXPECT_EQ(rawValue(profile.source(facility)), rawValue(fromLetter(expected[at])))
                << "for " << rawValue(facility);
            ++at;
        }
        EXPECT_EQ(rawValue(profile.frontWindow), rawValue(fromLetter(expected[at]))) << "for the window in front";
        EXPECT_EQ(profile.keys, row.keys);
        EXPECT_EQ(profile.settings, row.settings);
    }
}

TEST(ProgramProfiles, NameTheProgramsAndFacilitiesAsTheyAreStarted) {
    for (const auto program : allPrograms) EXPECT_EQ(programFromRaw(rawValue(program)), program);
    EXPECT_EQ(rawValue(Program::commandLineListening), "lanternfly --listen");
    EXPECT_EQ(programFromRaw("lanternfly-account"), std::nullopt);
    for (const auto facility : ToviPlatform::allFacilities)
        EXPECT_EQ(ToviPlatform::facilityFromRaw(rawValue(facility)), facility);
    EXPECT_EQ(ToviPlatform::facilityFromRaw("frontWindow"), std::nullopt);
}

class ProgramDesktopTest : public ::testing::Test {
protected:
    // No preferences file is read or written there.
    const ToviPlatform::Linux::HostChoices nowhere{.preferencesFolder = "/nonexistent/lanternfly-test",
                                                   .display = ":65000"};
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim{clock};
};

TEST_F(ProgramDesktopTest, TakesEachFacilityFromWhereItsProfileSays) {
    // Not every facility is had everywhere: a routing socket may be refused,
    // a process may have no logind session, and the workspace is the X
    // display's, which is nowhere here.
    const auto mayBeAbsent = [](Facility facility) {
        return facility == Facility::networkPath || facility == Facility::sessionEvents ||
               facility == Facility::workspace;
    };
    for (const auto program : allPrograms) {
        SCOPED_TRACE(std::string(rawValue(program)));
        const auto made = assembleDesktop(program, {.simulated = sim.desktop(), .host = nowhere});
        const auto& profile = Programs::profile(program);
        for (const auto facility : ToviPlatform::allFacilities) {
            SCOPED_TRACE(std::string(rawValue(facility)));
            const auto* mine = ToviPlatform::facilityServer(*made.desktop, facility);
            const auto* simulated = ToviPlatform::facilityServer(*sim.desktop(), facility);
            switch (profile.source(facility)) {
                case Source::simulated:
                case Source::hostOnDisplay:  // not shown on the display
                    EXPECT_EQ(mine, simulated);
                    break;
                case Source::host:
                    EXPECT_NE(mine, simulated);
                    if (!mayBeAbsent(facility)) {
                        EXPECT_NE(mine, nullptr);
                    }
                    break;
                case Source::none:
                    EXPECT_EQ(mine, nullptr);
                    break;
            }
        }
        EXPECT_FALSE(made.frontWindow) << "not shown on the display";
        EXPECT_FALSE(made.displayProblem);
        EXPECT_EQ(made.preferences != nullptr, profile.source(Facility::preferences) == Source::host);
        EXPECT_EQ(made.desktop->backendName, profile.otherwise == Source::simulated ? "sim" : "linux");
    }
    EXPECT_EQ(assembleDesktop(Program::commandLine, {.simulated = sim.desktop()}).desktop, sim.desktop())
        << "a program with every facility simulated works on the simulated desktop itself";
}

TEST_F(ProgramDesktopTest, KeepsTheSimulatedHotKeysWhenTheDisplayCannotBeReached) {
    const auto made = assembleDesktop(Program::app, {.simulated = sim.desktop(), .onDisplay = true, .host = nowhere});
    EXPECT_EQ(made.desktop->hotKeysFacility, sim.desktop()->hotKeysFacility);
    EXPECT_EQ(made.displayProblem, "the X display :65000 cannot be reached");
    EXPECT_FALSE(made.frontWindow);
}

TEST_F(ProgramDesktopTest, NeedsASimulatedDesktopOnlyWhereItTakesFromOne) {
    for (const auto program : {Program::commandLine, Program::commandLineListening, Program::app})
        EXPECT_THROW((void)assembleDesktop(program, {.host = nowhere}), std::invalid_argument) << rawValue(program);
    for (const auto program : {Program::voice, Program::server, Program::settings})
        EXPECT_NO_THROW((void)assembleDesktop(program, {.host = nowhere})) << rawValue(program);
}

}  // namespace
}  // namespace ToviKit::Programs
