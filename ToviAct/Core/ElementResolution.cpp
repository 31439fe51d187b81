// An element id of a look turned back into the live element: still the
// same thing (re-found among its siblings when rows moved), still on
// screen, not part of the program's own window.
#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/IdentityCheck.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/RowIdentifiers.h"
#include "ToviAct/Core/TargetMath.h"
#include "ToviAct/Core/Wording.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using Identity = ToviAX::AXElementRegistry::Identity;
using ToviCore::Rect;

namespace {

// Limits on the search for a moved row: a longer sibling list is cut to its first 600 elements,
// and after 150 ms the scan stops and works with the candidates found so far.
constexpr std::size_t maxSiblings = 600;
constexpr double scanMS = 150;

// The order is relied on by index in resolveElement: live[0] is the position, live[1] the size,
// live[2] the role.
const std::vector<std::string>& liveAttributes() {
    static const std::vector<std::string> names{std::string(P::AXAttr::position), std::string(P::AXAttr::size),
                                                std::string(P::AXAttr::role)};
    return names;
}

}  // namespace

// Works in stages: find the recorded entry, check that the element still answers, check that it is
// still the same thing, then work out where to click. It throws ActFailure when the element cannot
// stand for the id, but returns a Resolved with hasPoint false and a reason when the element is
// there and only a usable point is missing.
MacActuator::Resolved MacActuator::resolveElement(std::int64_t id, const Observation* observation,
                                                  const std::vector<Rect>& displays, ActContext* context) {
    // A call without a context gets a token of its own, so the sibling loop can test it without a
    // null check.
    const auto cancel = context ? context->cancel : ToviCore::CancelToken::make();
    auto& registry = ToviAX::AXElementRegistry::shared();
    // With an observation the id is looked up in that look's snapshot, even if a newer one exists;
    // only without one does the latest snapshot serve.
    const auto snapshot = observation ? registry.snapshot(observation->id) : registry.latest();
    const std::string n = "element " + std::to_string(id);
    if (!snapshot || snapshot->entries.empty() || !snapshot->entries.count(id))
        throw ActFailure(n + " is not in the latest look at the screen; look again and use a current id");
    const auto& entry = snapshot->entries.at(id);
    const std::string e = entry.label.empty() ? n : n + " (" + Wording::quoted(entry.label, 40) + ")";

    P::Element element = entry.element;
    AX::setTimeout(element, AX::defaultTimeout);
    // A pid that cannot be read does not count as the program's own, so resolution goes on.
    if (auto pid = AX::pid(element); pid && *pid == Desktop::ownPID())
        throw ActFailure(
            n + ToviCore::AssistantName::named(" is part of @NAME@'s own window; act on the app behind it instead"));

    auto live = AX::values(element, liveAttributes());
    bool unresponsive = false;
    // One value of the three is enough to count as alive. When all are missing, the role is read
    // alone for its error code, which tells a program that did not answer from an element that is
    // gone. A role that does arrive is kept in live[2] for use further down.
    if (!live[0] && !live[1] && !live[2]) {
        auto role = AX::read(element, P::AXAttr::role);
        if (role.error == P::AXErrors::cannotComplete)
            unresponsive = true;  // taken as unchanged, at its recorded frame
        else if (!role.ok())
            throw ActFailure(e + " is no longer on screen; look again");
        else
            live[2] = std::move(role.value);
    }

    std::optional<Identity> now;
    if (!unresponsive && snapshot->describe) now = snapshot->describe(element);
    if (now) {
        const Identity recorded{entry.role, entry.label};
        // A count of 1 means the label alone singles the element out, so table and positions stay
        // empty.
        const std::int64_t shared = snapshot->count(recorded);
        std::vector<std::string> table;
        std::vector<std::size_t> positions;
        if (shared != 1) {
            std::vector<std::string> peers;
            const std::string key = recorded.stableKey();
            // table takes the labels of all entries with the recorded role, peers only those that
            // also share its stable key. With five rows of which three share the key, table holds
            // five labels and peers three.
            for (const auto& [otherID, other] : snapshot->entries) {
                if (other.role != recorded.role) continue;
                table.push_back(other.label);
                if (Identity{other.role, other.label}.stableKey() == key) peers.push_back(other.label);
            }
            positions = RowIdentifiers::positions(peers, table);
        }
        const auto check = IdentityCheck::compare(recorded, now, shared == 1, positions, table);
        if (check.kind == IdentityCheck::Kind::changed) {
            std::optional<P::Element> found;
            // Without a readable parent nothing is searched, found stays empty and the failure
            // below is thrown.
            if (auto parent = AX::element(element, P::AXAttr::parent)) {
                AX::setTimeout(*parent, AX::defaultTimeout);
                // Visible rows are preferred; the plain children serve for parents that report
                // none.
                auto siblings = AX::elements(*parent, P::AXAttr::visibleRows);
                if (siblings.empty()) siblings = AX::children(*parent);
                if (siblings.size() > maxSiblings) siblings.resize(maxSiblings);
                const double start = time_.nowMS();
                std::vector<Identity> identities;
                std::vector<P::Element> candidates;
                const std::string key = recorded.stableKey();
                for (const auto& sibling : siblings) {
                    if (sibling == element) continue;
                    // Cancelling throws instead of ending the loop, so a stopped action cannot go
                    // on with a replacement picked from a partial scan.
                    if (cancel->isCancelled()) throw ActFailure("stopped");
                    if (time_.nowMS() - start > scanMS) break;
                    AX::setTimeout(sibling, AX::defaultTimeout);
                    auto identity = snapshot->describe(sibling);
                    // identities and candidates grow together, one entry each per match, because
                    // the index picked from the first is used on the second.
                    if (!identity || identity->role != recorded.role || identity->stableKey() != key) continue;
                    identities.push_back(std::move(*identity));
                    candidates.push_back(sibling);
                }
                if (auto pick = IdentityCheck::pickReplacement(recorded, identities, shared == 1, positions, table))
                    found = candidates[pick->index];
            }
            if (!found) {
                // Same role and stable key but still judged changed means look-alike rows that can
                // no longer be told apart; the other message covers an element that became
                // something else.
                if (shared != 1 && now->role == recorded.role && now->stableKey() == recorded.stableKey())
                    throw ActFailure(n + ": several rows are named " + Wording::quoted(recorded.stableKey(), 60) +
                                     " and their numbers have changed, so I cannot tell which one you meant; look "
                                     "again (or narrow the list with search)");
                throw ActFailure(n + " was " + Wording::quoted(recorded.label, 60) + " and is now " +
                                 Wording::quoted(now->label, 60) + "; look again");
            }
            element = *found;
            // The values read earlier belong to the old element, so frame and role must be read
            // again from the replacement.
            live = AX::values(element, liveAttributes());
        }
    }

    Resolved out;
    out.element = element;
    out.label = entry.label;
    out.key = elementKey(element);
    if (auto role = AX::string(live[2]))
        out.role = role;
    else if (!entry.rawRole.empty())
        out.role = entry.rawRole;
    if (snapshot->pid > 0)
        out.pid = snapshot->pid;
    else if (observation && observation->app)
        out.pid = observation->app->pid;
    const Rect recordedFrame = core(entry.frame);
    // A provisional point at the recorded centre, so the early return for a missing position still
    // carries one. A frame at (100, 40) sized 80 by 20 gives (140, 50).
    out.point = ToviCore::Point{recordedFrame.midX(), recordedFrame.midY()};

    std::optional<Rect> liveFrame;
    // An unresponsive element is compared with its own recorded frame, since no live one could be
    // read.
    if (unresponsive)
        liveFrame = recordedFrame;
    else if (auto f = AX::frame(live[0], live[1]))
        liveFrame = core(*f);
    const auto liveness = TargetMath::liveness(recordedFrame, liveFrame);
    if (liveness.kind == TargetMath::Liveness::Kind::dead) {
        if (liveFrame) throw ActFailure(e + " has no size any more (hidden or collapsed); look again");
        out.hasPoint = false;
        out.noPointReason = e + " has no position on screen";
        return out;
    }
    Rect use = liveness.rect;
    // Only a rectangle that is the live frame itself is cut to the window; if the window or its
    // frame cannot be read, visiblePart gets an empty optional.
    if (liveness.kind == TargetMath::Liveness::Kind::moved && liveFrame && use == *liveFrame) {
        std::optional<Rect> windowFrame;
        if (auto window = AX::element(element, P::AXAttr::window))
            if (auto f = AX::frame(*window)) windowFrame = core(*f);
        use = TargetMath::visiblePart(use, windowFrame);
    }
    out.frame = use;
    out.point = TargetMath::clickPoint(use, displays);
    // The frame and point are already filled in here, so callers must test hasPoint before using
    // the point.
    if (!TargetMath::isOnDisplay(out.point, displays)) {
        out.hasPoint = false;
        out.noPointReason = e + " is off screen; scroll it into view first";
        return out;
    }
    // Being covered by the program's own window is only reported here; it does not stop the
    // resolution.
    out.underOwnWindow = Desktop::ownCovers(out.point, ownWindowFrames(), context);
    return out;
}

}  // namespace ToviAct
