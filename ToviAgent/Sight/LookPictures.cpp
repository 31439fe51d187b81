/*
 * Answers a look at a grid or at a closer area with a picture and the sentence that goes with it.
 * The model session first finds the box in the plain picture; the result is then rendered from the
 * screenshot, cropped, enlarged or labelled as needed. Grids found here go into SightMemory with a
 * key, layout and time, and locating later uses them to turn a cell or label into a point. If a
 * step fails, the result carries no picture of its own and says that the whole screen is shown.
 */
#include "ToviAgent/Sight/LookPictures.h"

#include <cmath>
#include <cstdio>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::LookPictures {

using ToviCore::Rect;
using ToviCore::AssistantName::named;

namespace {

// Rounds, so 1.96 reads as "2.0"; snprintf cuts text that would overrun the buffer.
std::string oneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Cuts toward zero: 12.9 becomes "12".
std::string whole(double v) { return std::to_string(static_cast<std::int64_t>(std::trunc(v))); }

// One picture question; the answer's usage is added to the memory.
std::string ask(SightMemory& memory, const Asking& asking, const std::string& question, const std::string& jpeg,
                const std::string& schema) {
    // Counted first, so a question that throws still counts. The exception passes on to showLook,
    // which turns it into a sentence.
    ++memory.modelCalls;
    const auto answer = asking.session->answerCounted(question, jpeg, schema, asking.cancel);
    if (answer.usage) {
        memory.sightUsage.inputTokens += answer.usage->inputTokens;
        memory.sightUsage.outputTokens += answer.usage->outputTokens;
    }
    // Reached only when an answer came; a question that throws leaves the count of failures as it
    // was.
    memory.pointingFailures = 0;
    return answer.text;
}

// The same three tests that locating applies to kept boards and grids: key, layout and age.
bool fits(const Labelled& kept, const ToviCore::Observation& observation, double now) {
    return kept.key == boardKey(observation) && kept.layout.holds(observation) && now - kept.at < keptSeconds;
}

Rect inPixels(const Rect& box, double w, double h) { return Rect{box.x * w, box.y * h, box.w * w, box.h * h}; }

}  // namespace

// Names the situation a kept place belongs to: process, window title, address, frame of the front
// window and picture size. For example, "812|Chess||0,25,1280,775|1280x800" has an empty address.
// Moving the window or changing its title gives another key, and what was kept under the old one
// stops matching. Locating compares these strings as a whole, so a change of format must be made
// here alone.
std::string boardKey(const ToviCore::Observation& o) {
    std::string front = "-";
    // Only the first window marked front counts; with none, the dash stays in its place.
    for (const auto& w : o.windows)
        if (w.front) {
            front = std::to_string(ActionCodec::clampInt(w.frame.x)) + "," +
                    std::to_string(ActionCodec::clampInt(w.frame.y)) + "," +
                    std::to_string(ActionCodec::clampInt(w.frame.w)) + "," +
                    std::to_string(ActionCodec::clampInt(w.frame.h));
            break;
        }
    return std::to_string(o.app ? o.app->pid : 0) + "|" + o.windowTitle + "|" + o.url.value_or("") + "|" + front + "|" +
           std::to_string(o.map.imageWidth) + "x" + std::to_string(o.map.imageHeight);
}

std::string noSuchLabel(const Sight::Ask& ask, const Labelled& labelled) {
    return "\u201C" + ActionCodec::clip(labelled.words, 60) + "\u201D is labelled " +
           GridLabels::range(labelled.grid.columns, labelled.grid.rows) + ": there is no cell " +
           ask.label.value_or("?") + ". Name a cell by a label drawn on the picture.";
}

std::optional<Labelled> liveLabelled(const std::optional<Labelled>& labelled, const ToviCore::Observation& observation,
                                     double now) {
    // A stale grid is not erased here, so locating can still tell labels that went out of date
    // from labels never shown. The result is a copy and stays valid when memory.labelled is
    // replaced.
    if (!labelled || !fits(*labelled, observation, now)) return std::nullopt;
    return labelled;
}

std::optional<Labelled> liveLabelled(const SightMemory& memory, const ToviCore::Observation& observation, double now) {
    return liveLabelled(memory.labelled, observation, now);
}

// Gives nothing, with the memory untouched, when no question can be asked or the picture is
// unusable. Otherwise the flag in the result is true where the picture is the whole screen and
// false for a crop.
std::optional<LookResult> showLook(const Sight::Look& look, SightMemory& memory,
                                   const ToviCore::Observation& observation, const Asking& asking) {
    if (!asking.modelTask || !asking.session || !asking.session->answersAboutPictures()) return std::nullopt;
    const auto question = observation.plainJPEG();
    if (!question || question->empty()) return std::nullopt;
    const double w = double(observation.map.imageWidth), h = double(observation.map.imageHeight);
    if (w < 1 || h < 1) return std::nullopt;
    memory.stickyPictures = true;
    memory.picturesFromUnseen = false;
    // The question uses the plain picture, while the model is shown a rendering of the screenshot
    // when there is one.
    const std::string& answerPicture = observation.screenshot ? observation.screenshot->jpeg : *question;

    if (const auto* grid = std::get_if<Sight::Look::Grid>(&look.value)) {
        const std::string shown = ActionCodec::clip(grid->text, 60);
        std::optional<GridSight::Grid> found;
        try {
            // With both counts given, only the outline is asked for, and the given counts are used
            // instead of the model's own.
            if (grid->columns && grid->rows) {
                const auto box = BoxSight::parse(
                    ask(memory, asking, GridSight::outlineQuestion(grid->text), *question, BoxSight::boundedSchema()));
                if (box) {
                    // Puts the box back into the form of a counted answer, edges from 0 to 1000,
                    // so that GridSight::parse treats both ways alike. A box with x 0.25 and w 0.5
                    // becomes x1 250 and x2 750.
                    const ToviPlatform::Json counted{{"shown", true},
                                                     {"x1", box->x * 1000},
                                                     {"y1", box->y * 1000},
                                                     {"x2", (box->x + box->w) * 1000},
                                                     {"y2", (box->y + box->h) * 1000},
                                                     {"columns", *grid->columns},
                                                     {"rows", *grid->rows}};
                    found = GridSight::parse(ToviPlatform::JsonCoding::encode(counted),
                                             {observation.map.imageWidth, observation.map.imageHeight});
                }
            } else {
                // Asked once, without the recount that locating makes for doubtful cells.
                found = GridSight::parse(
                    ask(memory, asking, GridSight::question(grid->text, false), *question, GridSight::schema()),
                    {observation.map.imageWidth, observation.map.imageHeight});
            }
        } catch (...) {
            // Returns before memory.labelled is touched, so a failed question leaves earlier
            // labels in force.
            return LookResult{std::nullopt, true,
                              named("@NAME@ could not look for \u201C") + shown +
                                  "\u201D: " + PictureQuestions::failure(std::current_exception()) +
                                  " The picture is the whole screen."};
        }
        const std::string key = boardKey(observation);
        const Sight::Layout layout(&observation);
        // Read after the answer, so the grid's age does not include the time the model took.
        const double now = asking.clock->now();
        // Only counts the model made itself are kept under the words. An empty result is stored
        // too and replaces an older grid; locating passes over such an entry and asks again.
        if (!grid->columns || !grid->rows)
            memory.grids[ToviPlatform::Text::lowercased(grid->text)] = {key, found, now, asking.epoch, layout};
        // Also cleared when nothing was found, so labels from an earlier picture cannot be used
        // after a look that shows none.
        memory.labelled =
            found ? std::optional<Labelled>(Labelled{grid->text, *found, key, now, layout}) : std::nullopt;
        if (!found)
            return LookResult{std::nullopt, true,
                              "No grid named \u201C" + shown +
                                  "\u201D was found in the picture: it is the whole screen, without labels. Name the "
                                  "grid as the picture shows it."};
        const std::string described =
            "its " + std::to_string(found->columns) + " by " + std::to_string(found->rows) + " cells labelled " +
            GridLabels::range(found->columns, found->rows) +
            " (columns are letters from the left, rows are numbers from the top). To act on a cell: "
            "{\"do\":\"click\",\"see\":\"" +
            shown + "\",\"cell\":\"B2\"}.";
        // Stored only once a labelled picture has been made. Locating can find the grid again from
        // it only if both counts were given.
        const LabelSpec asked{grid->text, grid->columns, grid->rows};
        // The shorter side of a cell in picture pixels. A box 320 by 320 with 8 columns and 8 rows
        // has cells of 40, under 48, so the grid is cropped and enlarged to leave room for its
        // labels.
        const double cell = std::min(found->box.h * h / double(found->rows), found->box.w * w / double(found->columns));
        if (cell < 48) {
            const auto view =
                Pictures::gridView(inPixels(found->box, w, h), observation.map.imageWidth, observation.map.imageHeight);
            // If the enlarged picture cannot be made, the labelled whole screen below is tried
            // next.
            if (auto data = Pictures::render(answerPicture, view.crop, view.scale, found)) {
                memory.labelSpec = asked;
                return LookResult{std::move(data), false,
                                  "The picture is \u201C" + shown + "\u201D enlarged " + oneDecimal(view.scale) +
                                      "x, with " + described};
            }
        }
        if (auto data = Pictures::render(answerPicture, std::nullopt, 1, found)) {
            memory.labelSpec = asked;
            return LookResult{std::move(data), true, "The picture shows \u201C" + shown + "\u201D with " + described};
        }
        // No labels were drawn, so the grid must go: locating would otherwise accept labels the
        // model has not seen.
        memory.labelled.reset();
        return LookResult{
            std::nullopt, true,
            "\u201C" + shown +
                named("\u201D was found, but @NAME@ could not label the picture: it is the whole screen.")};
    }

    // The look is taken to be a closer one when it is not a grid; std::get throws for anything
    // else.
    const auto& closer = std::get<Sight::Look::Closer>(look.value);
    const std::string shown = ActionCodec::clip(closer.text, 60);
    const double now = asking.clock->now();
    const auto kept = liveLabelled(memory, observation, now);
    std::string asked = *question;
    // Words that use a label, such as "B2", can be found only in a picture that shows it, so the
    // kept grid is drawn for the question. If drawing fails, the plain picture is asked about.
    if (kept && GridLabels::mentions(closer.text, kept->grid.columns, kept->grid.rows))
        asked = Pictures::render(*question, std::nullopt, 1, kept->grid).value_or(*question);
    std::optional<Rect> box;
    try {
        box = BoxSight::parse(ask(memory, asking,
                                  "Find in the picture: " + closer.text +
                                      "\nAnswer with JSON {\"x1\":..,\"y1\":..,\"x2\":..,\"y2\":..}: its left, top, "
                                      "right and bottom edges, each from 0 to 1000 across the picture (0,0 is the top "
                                      "left corner). If it is not in the picture, answer -1 for all four.",
                                  asked, BoxSight::schema()));
    } catch (...) {
        return LookResult{std::nullopt, true,
                          named("@NAME@ could not look closer at \u201C") + shown +
                              "\u201D: " + PictureQuestions::failure(std::current_exception()) +
                              " The picture is the whole screen."};
    }
    // Nothing kept is changed by a closer look that finds no match, so labels shown earlier still
    // work.
    if (!box)
        return LookResult{std::nullopt, true,
                          "Nothing in the picture matches \u201C" + shown + "\u201D: the picture is the whole screen."};
    const auto view =
        Pictures::closerView(inPixels(*box, w, h), observation.map.imageWidth, observation.map.imageHeight);
    // The kept grid is drawn here whether or not the words mention a label, so its cells keep
    // their names in the closer picture.
    auto data = Pictures::render(answerPicture, view.crop, view.scale,
                                 kept ? std::optional<GridSight::Grid>(kept->grid) : std::nullopt);
    if (!data)
        return LookResult{std::nullopt, true,
                          named("@NAME@ could not make a closer picture of \u201C") + shown +
                              "\u201D: the picture is the whole screen."};
    // The corners in the sentence are pixels of the whole picture, not of the enlarged crop.
    const Rect& c = view.crop;
    // A scale of 1.04 would read as "enlarged 1.0x", so anything under 1.05 is called its own
    // size.
    const std::string size = view.scale < 1.05 ? "at its own size" : "enlarged " + oneDecimal(view.scale) + "x";
    return LookResult{std::move(data), false,
                      "The picture is a closer look at the area " + whole(c.x) + "," + whole(c.y) + "\u2013" +
                          whole(c.x + c.w) + "," + whole(c.y + c.h) + " of the screen, " + size +
                          ". To act on something in it, name it with see."};
}

}  // namespace ToviAgent::LookPictures
