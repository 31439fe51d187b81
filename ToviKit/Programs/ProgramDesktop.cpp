/*
 * Sorts the facilities of a program's profile by source, then builds the desktop in layers: a copy
 * of the simulated desktop or an empty one, less what the profile or the host leaves out, plus
 * what the host makes, plus the program's own windows. The order matters, since each layer
 * overrides the one before. The caller's simulated desktop is never changed, and a profile that
 * takes every facility from it gets that very object back.
 */
#include "ToviKit/Programs/ProgramDesktop.h"

#include <stdexcept>
#include <vector>

namespace ToviKit::Programs {

using ToviPlatform::Facility;

ProgramDesktop assembleDesktop(Program program, const DesktopInputs& inputs) {
    const auto& wanted = profile(program, inputs.desktop);
    std::vector<Facility> fromHost;
    std::vector<Facility> unserved;
    bool simulated = false;
    bool mixed = false;
    for (const auto facility : ToviPlatform::allFacilities) {
        const auto source = wanted.source(facility);
        // A facility wanted from the display counts as simulated even when the program shows
        // there, because the simulated one is what remains if the display fails.
        if (source == Source::simulated || source == Source::hostOnDisplay) simulated = true;
        if (source == Source::host || (source == Source::hostOnDisplay && inputs.onDisplay)) {
            if (ToviPlatform::Linux::hostServes(facility)) {
                fromHost.push_back(facility);
            } else {
                unserved.push_back(facility);
            }
        }
        if (source != Source::simulated) mixed = true;
    }
    if (simulated && !inputs.simulated)
        throw std::invalid_argument(std::string(rawValue(program)) +
                                    " works on a simulated desktop, and none was given");

    ProgramDesktop made;
    if (simulated && !mixed) {
        made.desktop = inputs.simulated;
    } else {
        // Facilities are dropped from this copy, not from the caller's const desktop.
        auto base = std::make_shared<ToviPlatform::Desktop>();
        if (simulated) {
            *base = *inputs.simulated;
        } else {
            base->backendName = "linux";
        }
        for (const auto facility : ToviPlatform::allFacilities)
            if (wanted.source(facility) == Source::none) ToviPlatform::dropFacility(*base, facility);
        // Without this, a facility the host does not serve would silently stay the simulated
        // desktop's wherever the base is a copy of it.
        for (const auto facility : unserved) ToviPlatform::dropFacility(*base, facility);
        std::string why;
        made.desktop = ToviPlatform::Linux::withHost(base, fromHost, inputs.host, &why);
        // What the display was to serve and did not stays the simulated desktop's.
        for (const auto facility : fromHost)
            if (wanted.source(facility) == Source::hostOnDisplay &&
                ToviPlatform::facilityServer(*made.desktop, facility) == ToviPlatform::facilityServer(*base, facility))
                made.displayProblem = why;
        // The program's own windows, as it knows them, in place of the host's none.
        if (inputs.appWindows && wanted.source(Facility::appWindows) != Source::simulated) {
            // The desktop made so far is held as const, so the windows go into a fresh copy that
            // replaces it.
            auto own = std::make_shared<ToviPlatform::Desktop>(*made.desktop);
            own->appWindowsFacility = inputs.appWindows;
            made.desktop = std::move(own);
        }
    }
    made.unserved = std::move(unserved);
    if (wanted.source(Facility::preferences) == Source::host)
        made.preferences =
            std::dynamic_pointer_cast<ToviPlatform::Linux::FilePreferences>(made.desktop->preferencesFacility);
    if (wanted.frontWindow == Source::host || (wanted.frontWindow == Source::hostOnDisplay && inputs.onDisplay))
        made.frontWindow = ToviPlatform::Linux::FrontWindow::open(inputs.host.display);
    return made;
}

}  // namespace ToviKit::Programs
