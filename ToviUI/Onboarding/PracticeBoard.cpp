/*
 * Runs the practice scenario as a small state machine. rehearse() hands an attempt to the action
 * table, and its callback leads to finished(), which moves the phase and tells the views. working_
 * spans that time and holds off further attempts, startOver() and escape().
 */
#include "ToviUI/Onboarding/PracticeBoard.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <utility>

namespace ToviUI {

// self_ is a shared cell holding this board's address. Callbacks keep a weak reference to it,
// which expires with the board, so the address must not be shared with a copy.
PracticeBoard::PracticeBoard(const AppModel& model) : model_(model), self_(std::make_shared<PracticeBoard*>(this)) {}

PracticeBoard::~PracticeBoard() = default;

void PracticeBoard::rehearse(std::optional<bool> answer) {
    if (working_) return;
    // Set before the call, since the action may answer before it returns; set afterwards, it would
    // stay true and block the board.
    working_ = true;
    auto once = std::make_shared<bool>(false);
    model_.actions.get().practice(std::string(sample), answer,
                                  [weak = std::weak_ptr<PracticeBoard*>(self_), once, answer](bool ok) {
                                      // The flag belongs to this one attempt. Without it, a
                                      // repeated answer could end a later attempt that is still
                                      // running.
                                      if (std::exchange(*once, true)) return;
                                      if (auto self = weak.lock()) (*self)->finished(answer, ok);
                                  });
}

// ok says that the check passed, not that the person agreed: a No whose check passes arrives as
// answer false with ok true and gives declined. A passed answer that does not fit the phase, such
// as Yes in guide, changes no phase.
void PracticeBoard::finished(std::optional<bool> answer, bool ok) {
    failed_ = !ok;
    if (ok) {
        if (!answer) {
            if (example_.phase == PracticeDraft::Phase::guide) example_.phase = PracticeDraft::Phase::review;
        } else if (example_.phase == PracticeDraft::Phase::review) {
            example_.phase = *answer ? PracticeDraft::Phase::inserted : PracticeDraft::Phase::declined;
        }
    }
    // Cleared before onChange, so a view that redraws there sees the attempt as ended and may
    // start the next one.
    working_ = false;
    onChange();
}

void PracticeBoard::startOver() {
    if (working_) return;
    failed_ = false;
    example_.phase = PracticeDraft::Phase::guide;
}

bool PracticeBoard::escape(bool boardShown) {
    if (!boardShown || !expanded || working_ || example_.phase != PracticeDraft::Phase::review) return false;
    rehearse(false);
    return true;
}

std::string PracticeBoard::draftText() const { return draftShowsSample() ? std::string(sample) : "Empty"; }

std::string PracticeBoard::intro() {
    return ToviPlatform::AssistantName::named(
        "Try @NAME@\u2019s safety checks on a sample desktop with preset actions. Your settings and other apps stay "
        "untouched.");
}

std::string PracticeBoard::phaseText() const {
    switch (example_.phase) {
        case PracticeDraft::Phase::guide:
            return ToviPlatform::AssistantName::named(
                "In Guide, you click the control @NAME@ points out. Choose Edit draft.");
        case PracticeDraft::Phase::review:
            return "In Review each step, you can decline before anything changes.";
        case PracticeDraft::Phase::declined:
            return "Declined. The draft is still empty.";
        case PracticeDraft::Phase::inserted:
            return "Text added to the sample. Nothing was sent.";
    }
    return "";
}

std::string PracticeBoard::phaseSymbol() const {
    switch (example_.phase) {
        case PracticeDraft::Phase::declined:
            return "hand.raised";
        case PracticeDraft::Phase::inserted:
            return "checkmark.circle";
        case PracticeDraft::Phase::guide:
        case PracticeDraft::Phase::review:
            break;
    }
    return "";
}

std::string PracticeBoard::reviewQuestion() { return "Insert “" + std::string(sample) + "” into the sample draft?"; }

}  // namespace ToviUI
