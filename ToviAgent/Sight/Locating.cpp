/*
 * Turns an ask into a point in picture pixels, trying the cheapest source first. A kept board,
 * grid or labelled grid that still fits the screen answers without a question; otherwise one
 * picture is taken or reused and the model session is asked about it. What is found is written
 * back to the shared SightMemory, so a later ask can skip the question. Every way out is either a
 * point or a miss with a kind and a sentence, and the stop checks are repeated after each step
 * that can take long.
 */
#include "ToviAgent/Sight/Locating.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviCore/Models/Pointing.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::Locating {

using Sight::Miss;
using ToviCore::Observation;
using ToviCore::Point;
using Kind = Sight::Miss::Kind;
using ToviCore::AssistantName::named;

namespace {

Miss miss(std::string message, Kind kind) { return Miss{std::move(message), kind}; }

std::string curly(const std::string& words) { return "\u201C" + words + "\u201D"; }

// Three tests must pass together: the same window and picture size by key, a layout that still
// holds, and an age strictly under keptSeconds. A kept place is a fraction of an old picture, so
// it means nothing once one of them fails.
bool holds(const std::string& key, const Sight::Layout& layout, double at, const Observation& o, double now) {
    return key == LookPictures::boardKey(o) && layout.holds(o) && now - at < LookPictures::keptSeconds;
}

// A fraction of 0.5 in a picture 1280 wide becomes x 640.
Point inPicture(Point fraction, const Observation& o) {
    return {fraction.x * double(o.map.imageWidth), fraction.y * double(o.map.imageHeight)};
}

// Cells far from square: the rows or the columns were likely miscounted.
bool doubted(const GridSight::Grid& grid, const Observation& o) {
    const double width = grid.box.w * double(o.map.imageWidth), height = grid.box.h * double(o.map.imageHeight);
    const double cw = width / double(grid.columns), ch = height / double(grid.rows);
    // Written as a negated comparison so that NaN, from a box or count of zero, ends here too and
    // counts as not doubted.
    if (!(cw > 0) || !(ch > 0)) return false;
    const double ratio = cw / ch;
    // Cells within 15 percent of square are accepted as counted.
    if (ratio <= 1.15 && ratio >= 1 / 1.15) return false;
    auto near = [](double a, double b) { return std::max(a, b) / std::min(a, b) <= 1.08; };
    // Keeps the columns and asks whether another whole number of rows would make the cells square.
    // A box of 800 by 800 with 8 columns and 10 rows has cells of 100 by 80; 8 rows would give 100
    // by 100, so the count is doubted. The next line tries the same with the rows kept. A box of
    // 300 by 130 with 3 columns and 2 rows fits neither way, so its cells are taken as truly
    // oblong.
    if (const double n = std::round(height / cw); n >= 1 && near(cw, height / n)) return true;
    if (const double n = std::round(width / ch); n >= 1 && near(ch, width / n)) return true;
    return false;
}

// Holds references only, so it must not outlive the locate call that makes it.
struct Asker {
    SightMemory& memory;
    const Task& task;
    const std::string& words;  // clipped, for messages

    // The answer's text, or the miss of a question that failed.
    std::variant<std::string, Miss> operator()(const std::string& question, const std::string& jpeg,
                                               const std::string& schema) const {
        if (task.observing) task.observing();
        // Counted before the call, so a question that throws is counted as well.
        ++memory.modelCalls;
        const double t0 = task.clock->now();
        std::optional<ToviCore::PictureAnswer> answer;
        std::string failure;
        try {
            // Whatever this throws becomes text for the miss below; the answer then stays empty
            // and no exception leaves locate from here.
            answer = task.session->answerCounted(question, jpeg, schema, task.cancel);
        } catch (...) {
            failure = PictureQuestions::failure(std::current_exception());
        }
        // The clock runs in seconds and the total in milliseconds; time spent on failed questions
        // is included.
        memory.sightAskMS += (task.clock->now() - t0) * 1000;
        if (!answer)
            return miss(named("@NAME@ could not ask the model server where ") + curly(words) + " is (" + failure +
                            "). Nothing was done.",
                        Kind::failed);
        // Added before the stop check, since the tokens were spent even if the answer is then
        // dropped.
        if (answer->usage) {
            memory.sightUsage.inputTokens += answer->usage->inputTokens;
            memory.sightUsage.outputTokens += answer->usage->outputTokens;
            memory.sightUsage.cachedTokens += answer->usage->cachedTokens;
        }
        if (task.isLive && !task.isLive()) return miss("stopped", Kind::stopped);
        return answer->text;
    }
};

// Each successful path of locate returns through here, so the two picture flags are set the same
// way whether the point was kept or newly asked for.
Answer found(SightMemory& memory, Point point) {
    memory.stickyPictures = true;
    memory.picturesFromUnseen = false;
    return point;
}

}  // namespace

// The order matters: waiting, stop check, refusals that need no picture, kept answers, then the
// picture and the question.
Answer locate(const Sight::Ask& ask, SightMemory& memory, const Task& task) {
    // Comes before the stop check because the task may end during the wait.
    if (task.waitWhileHeld) task.waitWhileHeld();
    if ((task.cancel && task.cancel->isCancelled()) || (task.isLive && !task.isLive()))
        return miss("stopped", Kind::stopped);
    const std::string words = ActionCodec::clip(ask.words, 60);
    if (Sight::namesOutside(ask.words)) return miss(Sight::outsideMessage(words), Kind::outside);
    // A given cell takes precedence: the words are read as a chess square only without one.
    const auto square = ask.cell ? std::nullopt : BoardSight::square(ask.words);
    // Lower case lets differently written words share one grid; showLook stores its grids under
    // the same form of key.
    const std::string gridKey = ToviPlatform::Text::lowercased(ask.words);
    const double now = task.clock->now();

    // A kept board or grid that still fits the screen answers at once.
    const Observation* inHand = memory.gateLook ? memory.gateLook->second.get()
                                : task.current  ? &*task.current
                                                : nullptr;
    // Without a current look, or with one that no longer fits, the board is dropped and asked for
    // again below.
    if (square && memory.board) {
        if (task.current && holds(memory.board->key, memory.board->layout, memory.board->at, *task.current, now))
            return found(memory, inPicture(BoardSight::centre(*square, memory.board->board), *task.current));
        memory.board.reset();
    }
    if (ask.cell && !ask.label) {
        auto kept = memory.grids.find(gridKey);
        // An entry may hold no grid, as after a look that found none; it is passed over and the
        // question is asked.
        if (kept != memory.grids.end() && kept->second.grid) {
            if (task.current && holds(kept->second.key, kept->second.layout, kept->second.at, *task.current, now)) {
                if (auto c = GridSight::centre(*ask.cell, *kept->second.grid))
                    return found(memory, inPicture(*c, *task.current));
                // Copied before the erase, which invalidates the iterator, because the message
                // still needs the grid's size. With the entry gone, the next ask for these words
                // counts afresh.
                const auto grid = *kept->second.grid;
                memory.grids.erase(kept);
                return miss(GridSight::noSuchCell(*ask.cell, grid, words), Kind::notFound);
            }
            memory.grids.erase(kept);
        }
    }
    // Read now because the labelled path below overwrites memory.labelled, and its two messages
    // depend on whether there was one before.
    const bool hadLabelled = memory.labelled.has_value();
    // The look in hand is a borrowed pointer, used only here, before gateLook can be replaced
    // below.
    if (ask.cell && ask.label && inHand) {
        if (auto live = LookPictures::liveLabelled(memory, *inHand, now)) {
            if (auto c = GridSight::centre(*ask.cell, live->grid)) return found(memory, inPicture(*c, *inHand));
            return miss(LookPictures::noSuchLabel(ask, *live), Kind::notFound);
        }
    }

    // The picture to ask about.
    const Miss tooMany =
        miss("too many things named by sight in one reply. Send fewer actions, then look.", Kind::tooMany);
    std::optional<Observation> picture;
    // Actions written without a picture take a fresh one each time, from their own budget.
    // Otherwise one picture serves all asks of the same epoch, and only a new one counts against
    // maxSightLooks. Both counters rise before the look, so a look that yields nothing is counted
    // too.
    if (task.unseenAction) {
        if (memory.gateLooks >= maxGateLooks) return tooMany;
        ++memory.gateLooks;
        picture = task.sightLook ? task.sightLook() : std::nullopt;
        if (picture) memory.gateLook = {task.epoch, std::make_shared<const Observation>(*picture)};
    } else if (memory.sight && memory.sight->first == task.epoch) {
        picture = *memory.sight->second;
    } else {
        if (memory.sightLooks >= maxSightLooks) return tooMany;
        ++memory.sightLooks;
        picture = task.sightLook ? task.sightLook() : std::nullopt;
        if (picture) memory.sight = {task.epoch, std::make_shared<const Observation>(*picture)};
    }
    // Taking the picture can last long enough for the task to stop meanwhile.
    if ((task.cancel && task.cancel->isCancelled()) || (task.isLive && !task.isLive()))
        return miss("stopped", Kind::stopped);
    const auto jpeg = picture ? picture->plainJPEG() : std::nullopt;
    if (!jpeg || jpeg->empty())
        return miss(named("@NAME@ could not take a picture of the screen, so it cannot find ") + curly(words) +
                        ". Use a listed element's id, or tell the person what is in the way.",
                    Kind::failed);
    memory.thumb = PictureThumb::make(*picture);
    // A different map would put the point in other pixels than those the model reasoned about.
    if (task.shownMap && picture->map != *task.shownMap)
        return miss("the screen is not the one you were shown any more.", Kind::moved);
    // Checked this late because kept answers above need no session.
    if (!task.session) return miss("stopped", Kind::stopped);

    const Asker asking{memory, task, words};
    const Observation& o = *picture;
    const GridSight::PictureSize size{o.map.imageWidth, o.map.imageHeight};
    const std::string notFoundGrid = "no grid named " + curly(words) + " was found in the picture of the screen.";

    if (square) {
        auto answer = asking(BoardSight::question(), *jpeg, BoardSight::schema());
        if (auto* m = std::get_if<Miss>(&answer)) return *m;
        // A height of zero gives an aspect of 0 instead of a division by zero.
        const double aspect = size.height > 0 ? double(size.width) / double(size.height) : 0;
        auto board = BoardSight::parse(std::get<std::string>(answer), aspect);
        if (!board) return miss(notFoundGrid, Kind::notFound);
        // The time is read after the answer, so waiting for the model does not use up the board's
        // keptSeconds.
        memory.board = KeptBoard{LookPictures::boardKey(o), *board, task.clock->now(), task.epoch, Sight::Layout(&o)};
        return found(memory, inPicture(BoardSight::centre(*square, *board), o));
    }
    // This path ends in a miss even when the grid is found: the label was chosen without seeing
    // the new labels, so clicking could hit another cell. What it gains is a fresh
    // memory.labelled, from which the next ask can be answered.
    if (ask.cell && ask.label) {
        // A label the model was not shown, or a labelled grid gone stale: found again and labelled afresh.
        const std::string cell = "cell " + *ask.label;
        std::optional<GridSight::Grid> grid;
        // Only the outline is asked for; columns and rows come from the earlier look, so both must
        // have been given there.
        if (memory.labelSpec && memory.labelSpec->columns && memory.labelSpec->rows) {
            auto answer = asking(GridSight::outlineQuestion(ask.words), *jpeg, BoxSight::boundedSchema());
            if (auto* m = std::get_if<Miss>(&answer)) return *m;
            if (auto box = BoxSight::parse(std::get<std::string>(answer)))
                grid = GridSight::Grid{*box, *memory.labelSpec->columns, *memory.labelSpec->rows};
        }
        if (!grid)
            return miss(notFoundGrid + " Look with grid first, then name its cells by the labels on the picture.",
                        Kind::notFound);
        memory.labelled = Labelled{ask.words, *grid, LookPictures::boardKey(o), task.clock->now(), Sight::Layout(&o)};
        if (!hadLabelled)
            return miss("no picture with " + curly(words) + " labelled had been shown yet, so " + cell +
                            " was a guess. The picture that comes with this result has its cells labelled: name the "
                            "cell by the label you see there.",
                        Kind::notFound);
        return miss(
            "the grid labelled before had changed or gone, so " + cell +
                " may name another cell now. Nothing was clicked. The picture that comes with this result has " +
                curly(words) + " labelled afresh: name the cell by the label you see there.",
            Kind::notFound);
    }
    if (ask.cell) {
        std::optional<GridSight::Grid> grid;
        // At most two questions. A first answer without a grid is a plain miss, and a first count
        // that is doubted leads to the recount. If the recount cannot be read or is doubted as
        // well, the grid is left empty and reported as uncounted.
        for (const bool recount : {false, true}) {
            auto answer = asking(GridSight::question(ask.words, recount), *jpeg, GridSight::schema());
            if (auto* m = std::get_if<Miss>(&answer)) return *m;
            grid = GridSight::parse(std::get<std::string>(answer), size);
            if (!grid) {
                if (recount) break;
                return miss(notFoundGrid, Kind::notFound);
            }
            if (!doubted(*grid, o)) break;
            if (recount) grid.reset();
        }
        if (!grid) {
            memory.grids.erase(gridKey);
            return miss(GridSight::uncounted(words), Kind::notFound);
        }
        memory.grids[gridKey] =
            KeptGrid{LookPictures::boardKey(o), grid, task.clock->now(), task.epoch, Sight::Layout(&o)};
        if (auto c = GridSight::centre(*ask.cell, *grid)) return found(memory, inPicture(*c, o));
        // A grid without the asked cell may be miscounted, so it is not kept for the next ask.
        memory.grids.erase(gridKey);
        return miss(GridSight::noSuchCell(*ask.cell, *grid, words), Kind::notFound);
    }
    auto answer = asking(ToviCore::Pointing::question(ask.words), *jpeg, ToviCore::Pointing::schema());
    if (auto* m = std::get_if<Miss>(&answer)) return *m;
    // Reset by any answer that arrives, even one that names no place.
    memory.pointingFailures = 0;
    auto fraction = ToviCore::Pointing::parse(std::get<std::string>(answer));
    if (!fraction) return miss("nothing in the picture of the screen matches " + curly(words) + ".", Kind::notFound);
    const Point point = inPicture(*fraction, o);
    // The words passed the earlier test, but the place the model chose can still lie outside.
    if (Sight::outsideFront(point, o)) return miss(Sight::outsideMessage(words), Kind::outside);
    return found(memory, point);
}

}  // namespace ToviAgent::Locating
