/*
 * Words the questions about a screenshot and turns the model's JSON answers into boxes, grids and
 * boards measured in fractions of the picture. Each parser takes the object out of the answer
 * text, reads its edges through one shared box reader and gives up with nullopt at the first thing
 * that does not fit. The centre functions then place a cell or square of a parsed result in those
 * same fractions. A question, its schema and its parser share their key names, so they have to
 * change together.
 */
#include "ToviAgent/Sight/PictureAnswers.h"

#include <cmath>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/Pointing.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent {

using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::AssistantName::named;
using ToviPlatform::Json;

namespace {

// Gives none for a missing key and for a value of another type, so a number sent as a string does
// not count.
std::optional<double> number(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The box of the answer's four edges, in fractions of the picture.
std::optional<Rect> boxOf(const Json& object) {
    auto e = BoxSight::edges(object);
    if (!e) return std::nullopt;
    const auto [x1, y1, x2, y2] = *e;
    // Equal edges are refused along with swapped ones. The width and height of a box are therefore
    // above 0, which the later divisions rely on.
    if (!(x1 < x2) || !(y1 < y2)) return std::nullopt;
    // Edges 250 and 750 across become x 0.25 and w 0.5.
    return Rect{x1 / 1000, y1 / 1000, (x2 - x1) / 1000, (y2 - y1) / 1000};
}

const char* const edgesAcross = "each from 0 to 1000 across the picture (0,0 is the top left corner)";

}  // namespace

namespace PictureQuestions {

// Rethrows the stored exception because that is how its type can be examined. The pointer must
// hold an exception: rethrowing a null one is undefined.
std::string failure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ToviCore::LLMError& e) {
        return e.message;
    } catch (...) {
        // Any other failure of a question reads as one of talking to the model.
    }
    return "Something went wrong talking to the model.";
}

}  // namespace PictureQuestions

namespace BoxSight {

std::optional<std::array<double, 4>> edges(const Json& object) {
    std::array<double, 4> out{};
    const char* names[4] = {"x1", "y1", "x2", "y2"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = number(object, names[i]);
        // 0 and 1000 themselves pass. The -1 that the questions ask for when nothing was found
        // fails here, so such an answer ends as no box.
        if (!v || *v < 0 || *v > 1000) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

std::optional<Rect> parse(std::string_view answer) {
    auto json = ToviCore::Pointing::answerObject(answer);
    return json ? boxOf(*json) : std::nullopt;
}

// The string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::string& schema() {
    static const std::string text =
        R"({"type":"object","properties":{"x1":{"type":"integer"},"y1":{"type":"integer"},"x2":{"type":"integer"},)"
        R"("y2":{"type":"integer"}},"required":["x1","y1","x2","y2"],"additionalProperties":false})";
    return text;
}

// The limits here only steer the answer; edges() checks the range again whichever schema was sent.
const std::string& boundedSchema() {
    static const std::string text =
        R"({"type":"object","properties":{"x1":{"type":"integer","minimum":0,"maximum":1000},)"
        R"("y1":{"type":"integer","minimum":0,"maximum":1000},"x2":{"type":"integer","minimum":0,"maximum":1000},)"
        R"("y2":{"type":"integer","minimum":0,"maximum":1000}},"required":["x1","y1","x2","y2"],)"
        R"("additionalProperties":false})";
    return text;
}

}  // namespace BoxSight

namespace GridSight {

// Asks for the four edges alone, the keys BoxSight::parse reads. GridSight::parse would refuse
// such an answer because it has neither shown nor the counts.
std::string outlineQuestion(std::string_view words) {
    return "Find in the picture: " + std::string(words) +
           "\nAnswer with JSON {\"x1\":..,\"y1\":..,\"x2\":..,\"y2\":..}: its left, top, right and bottom edges "
           "(without anything around it), " +
           edgesAcross + ".";
}

std::string question(std::string_view words, bool recount) {
    std::string text = "Find in the picture: " + std::string(words) + "\nIt is a grid of cells.\n";
    if (recount)
        text += "Count its columns and its rows again, one cell at a time along the top edge and down the left edge.\n";
    text +=
        "Answer with JSON {\"shown\":..,\"x1\":..,\"y1\":..,\"x2\":..,\"y2\":..,\"columns\":..,\"rows\":..}. shown: "
        "true when the picture has a grid those words could mean; false when it has no grid at all, or its only "
        "grid is plainly something else (a different game or puzzle than the one named). When shown, x1, y1, x2, "
        "y2 are the edges of the grid itself (its left, top, right and bottom, without anything around it), ";
    text += edgesAcross;
    text +=
        ", and columns and rows are how many cells it has across and down, counted in the picture. When not "
        "shown, answer -1 for those.";
    return text;
}

const std::string& schema() {
    static const std::string text =
        R"({"type":"object","properties":{"shown":{"type":"boolean"},"x1":{"type":"integer"},"y1":{"type":"integer"},)"
        R"("x2":{"type":"integer"},"y2":{"type":"integer"},"columns":{"type":"integer"},"rows":{"type":"integer"}},)"
        R"("required":["shown","x1","y1","x2","y2","columns","rows"],"additionalProperties":false})";
    return text;
}

std::optional<Grid> parse(std::string_view answer, PictureSize size) {
    auto json = ToviCore::Pointing::answerObject(answer);
    if (!json) return std::nullopt;
    auto shown = json->find("shown");
    // A missing or non-boolean shown counts as not shown, and the edges and counts are then not
    // looked at.
    if (shown == json->end() || !shown->is_boolean() || !shown->get<bool>()) return std::nullopt;
    auto box = boxOf(*json);
    auto columns = number(*json, "columns");
    auto rows = number(*json, "rows");
    // The counts are limited before the casts below, so the casts cannot overflow. A fraction is
    // cut off there: 8.9 columns become 8.
    if (!box || !columns || !rows || *columns < 1 || *columns > 100 || *rows < 1 || *rows > 100) return std::nullopt;
    const auto c = static_cast<std::int64_t>(*columns);
    const auto r = static_cast<std::int64_t>(*rows);
    // A box that fills nearly the whole picture both ways is not taken for a grid in it. One that
    // is full width but 0.9 high still passes.
    if (box->w >= 0.97 && box->h >= 0.97) return std::nullopt;
    // Measures a cell in pixels. A box of width 0.5 in a picture 1280 wide spans 640 pixels: 80
    // columns give exactly 8 and pass, 81 give about 7.9 and are refused.
    if (box->w * static_cast<double>(size.width) / static_cast<double>(c) < 8 ||
        box->h * static_cast<double>(size.height) / static_cast<double>(r) < 8)
        return std::nullopt;
    return Grid{*box, c, r};
}

std::optional<Point> centre(Sight::Cell cell, const Grid& grid) {
    // Cells count from 1, so 0 is outside the grid just as columns + 1 is.
    if (cell.column < 1 || cell.column > grid.columns || cell.row < 1 || cell.row > grid.rows) return std::nullopt;
    // The half step back lands in the middle of the cell. With box x 0.2, w 0.5 and 10 columns,
    // column 3 is at 0.2 + 2.5 / 10 * 0.5 = 0.325.
    return Point{grid.box.x + (static_cast<double>(cell.column) - 0.5) / static_cast<double>(grid.columns) * grid.box.w,
                 grid.box.y + (static_cast<double>(cell.row) - 0.5) / static_cast<double>(grid.rows) * grid.box.h};
}

std::string noSuchCell(Sight::Cell cell, const Grid& grid, std::string_view name) {
    return "\u201C" + std::string(name) + "\u201D has " + std::to_string(grid.columns) + " columns and " +
           std::to_string(grid.rows) + " rows in the picture: there is no column " + std::to_string(cell.column) +
           ", row " + std::to_string(cell.row) + ". Columns count from the left and rows from the top, starting at 1.";
}

std::string uncounted(std::string_view name) {
    // The name is joined on after named() has run, so its own text does not pass through that
    // call.
    return named("@NAME@ could not count the columns and rows of \u201C") + std::string(name) +
           "\u201D in the picture (its count makes the cells far from square). Give the x,y of the cell from the "
           "picture instead.";
}

}  // namespace GridSight

namespace BoardSight {

// The printed rank number is asked for because it tells which side sits at the bottom; the edges
// alone cannot.
std::string question() {
    return "Find the chess board in the picture: the 8 by 8 grid of squares only, without anything around it.\n"
           "Answer with JSON {\"x1\":..,\"y1\":..,\"x2\":..,\"y2\":..,\"top_row_number\":..}: x1, y1, x2, y2 are its "
           "left, top, right and bottom edges, each from 0 to 1000 across the picture (0,0 is the top left corner); "
           "top_row_number is the small rank number printed at the left end of the board's top row, \"8\" or \"1\" "
           "(\"none\" if no number is printed there). If there is no chess board, answer -1 for the edges and "
           "\"none\".";
}

const std::string& schema() {
    static const std::string text =
        R"({"type":"object","properties":{"x1":{"type":"integer"},"y1":{"type":"integer"},"x2":{"type":"integer"},)"
        R"("y2":{"type":"integer"},"top_row_number":{"type":"string","enum":["8","1","none"]}},)"
        R"("required":["x1","y1","x2","y2","top_row_number"],"additionalProperties":false})";
    return text;
}

std::optional<Board> parse(std::string_view answer, double aspect) {
    auto json = ToviCore::Pointing::answerObject(answer);
    if (!json) return std::nullopt;
    auto box = boxOf(*json);
    auto top = json->find("top_row_number");
    if (!box || top == json->end() || !top->is_string()) return std::nullopt;
    const std::string& number = top->get_ref<const std::string&>();
    // "none" is a permitted answer but gives no board: without the number the squares could be
    // counted from the wrong side.
    if (number != "8" && number != "1") return std::nullopt;
    // Written as !(x > 0) so that NaN is refused too.
    if (box->w < 0.1 || !(box->h > 0) || !(aspect > 0) || !std::isfinite(aspect)) return std::nullopt;
    // Fractions of width and height are different lengths, and the aspect evens them out. At
    // aspect 1.6 a box 0.3 wide and 0.48 high gives 1.6 * 0.3 / 0.48 = 1, a true square.
    const double squareness = aspect * box->w / box->h;
    if (!(squareness > 0.9 && squareness < 1.11)) return std::nullopt;
    return Board{*box, number == "8"};
}

// Files and ranks count from 0 to 7 and are not checked here; others give a point off the board.
Point centre(Square square, const Board& board) {
    // White at the bottom puts file a on the left and rank 8 on top; the
    // other way round both are counted from the far side.
    const auto file = static_cast<double>(board.whiteAtBottom ? square.file : 7 - square.file);
    const auto rank = static_cast<double>(board.whiteAtBottom ? 7 - square.rank : square.rank);
    // File 4, rank 3 with White at the bottom is column 4, row 4, so 4.5 / 8 = 0.5625 of the box
    // both ways. With Black at the bottom it is column 3, row 3, at 0.4375.
    return Point{board.box.x + board.box.w * ((file + 0.5) * 0.125),
                 board.box.y + board.box.h * ((rank + 0.5) * 0.125)};
}

}  // namespace BoardSight

}  // namespace ToviAgent
