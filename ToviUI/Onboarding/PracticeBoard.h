#pragma once
// The practice board: a sample draft on which the person tries Guide and
// Review each step. Each attempt is run by the action table's practice,
// whose answer alone decides whether the check passed; the board moves on
// only on a passed check and shows the failure line otherwise. One attempt
// at a time; an answer that comes after the board is gone, or a second
// answer of one attempt, is ignored.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/State/AppModel.h"

namespace ToviUI {

struct PracticeDraft {
    enum class Phase { guide, review, declined, inserted };
    Phase phase = Phase::guide;
    bool operator==(const PracticeDraft&) const = default;
};

class PracticeBoard {
public:
    static constexpr std::string_view sample = "Let’s meet by the fountain.";

    explicit PracticeBoard(const AppModel& model);
    ~PracticeBoard();
    PracticeBoard(const PracticeBoard&) = delete;
    PracticeBoard& operator=(const PracticeBoard&) = delete;

    [[nodiscard]] bool working() const { return working_; }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] PracticeDraft::Phase phase() const { return example_.phase; }
    bool expanded = false;
    // An attempt ended (its answer arrived); views redraw.
    std::function<void()> onChange = [] {};

    // Edit draft (no answer), or No and Yes at review.
    void rehearse(std::optional<bool> answer);
    // Back to the empty draft; the content is disabled while an attempt runs.
    void startOver();
    // Escape: while the board shows its question (open, on screen, no
    // attempt running) it is answered No. Whether the key was taken.
    [[nodiscard]] bool escape(bool boardShown);

    // The draft box: the sample once inserted, else "Empty".
    [[nodiscard]] std::string draftText() const;
    [[nodiscard]] bool draftShowsSample() const { return example_.phase == PracticeDraft::Phase::inserted; }
    // The line (and its symbol) under the draft for the phase.
    [[nodiscard]] std::string phaseText() const;
    [[nodiscard]] std::string phaseSymbol() const;
    // What the board is for, under its label.
    [[nodiscard]] static std::string intro();
    // "Insert “…” into the sample draft?"
    [[nodiscard]] static std::string reviewQuestion();
    // Shown only while failed.
    static constexpr std::string_view failureText = "The practice safety check failed. The sample was left unchanged.";

private:
    void finished(std::optional<bool> answer, bool ok);

    const AppModel& model_;
    bool working_ = false;
    bool failed_ = false;
    PracticeDraft example_;
    std::shared_ptr<PracticeBoard*> self_;
};

}  // namespace ToviUI
