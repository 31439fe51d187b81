// libFuzzer target: an outline's rows as an app of its own mind may serve
// them over AT-SPI: its children's roles and states, its count of columns,
// where it says a row stands, whether it takes a row into its selection,
// and a row's "level" attribute. The rows' places are children of no
// header, in order; a level counts from 0; a selection set answers one of
// the errors the rules give; nothing crashes, and each rule is linear in
// what it is told.
#include <atspi/atspi-constants.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiRows.h"

namespace {

using namespace ToviPlatform;
using namespace ToviPlatform::Linux;

// The bytes as a stream of answers; zeros once they run out.
class Answers {
public:
    Answers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    [[nodiscard]] bool done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

std::vector<Atspi::OutlineChild> childrenOf(Answers& answers) {
    std::vector<Atspi::OutlineChild> out(answers.next() % 64);
    for (auto& c : out) {
        c.role = answers.next();  // every role of AT-SPI's and beyond
        c.states.bits = std::uint64_t{answers.next()} << 16 | std::uint64_t{answers.next()} << 22;
    }
    return out;
}

// An outline whose every answer the bytes give.
class ToldOutline : public OutlineTable {
public:
    explicit ToldOutline(Answers& answers) : answers_(answers) {}
    std::optional<std::vector<Atspi::OutlineChild>> children() override {
        if (answers_.next() == 0xFF) return std::nullopt;
        return childrenOf(answers_);
    }
    std::optional<std::int32_t> columns() override {
        const std::uint8_t b = answers_.next();
        if (b == 0xFF) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::int8_t>(b));
    }
    std::optional<std::int32_t> placeOf(const Atspi::ObjectRef&) override {
        const std::uint8_t b = answers_.next();
        if (b == 0xFF) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::int8_t>(b));
    }
    AXError selectRow(std::int32_t, bool) override {
        if (++calls_ > 1000) std::abort();  // never more than once a row it was told of
        switch (answers_.next() % 4) {
            case 0:
                return AXErrors::success;
            case 1:
                return AXErrors::failure;
            case 2:
                return AXErrors::cannotComplete;
            default:
                return AXErrors::invalidUIElement;
        }
    }

private:
    Answers& answers_;
    int calls_ = 0;
};

bool isHeader(std::uint32_t role) {
    return role == ATSPI_ROLE_COLUMN_HEADER || role == ATSPI_ROLE_TABLE_COLUMN_HEADER ||
           role == ATSPI_ROLE_ROW_HEADER || role == ATSPI_ROLE_TABLE_ROW_HEADER;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Answers answers(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const std::string told(reinterpret_cast<const char*>(data + 1), size - 1);
            if (auto level = Atspi::disclosureLevelOf({{"level", told}}); level && (*level < 0 || *level >= 999999999))
                std::abort();
            return 0;
        }
        case 1: {
            const auto children = childrenOf(answers);
            const auto columns = static_cast<std::int32_t>(static_cast<std::int8_t>(answers.next()));
            const auto places = Atspi::rowPlaces(children, columns);
            for (std::size_t i = 0; i < places.size(); ++i)
                if (places[i] >= children.size() || isHeader(children[places[i]].role) ||
                    (i > 0 && places[i] <= places[i - 1]))
                    std::abort();
            return 0;
        }
        default: {
            ToldOutline outline(answers);
            std::vector<Atspi::ObjectRef> rows(answers.next() % 8, Atspi::ObjectRef{":1.1", "/row"});
            const AXError e = answers.next() % 2 == 0 ? setSelectedRows(outline, rows)
                                                      : setRowSelected(outline, {":1.1", "/row"}, answers.done());
            if (e != AXErrors::success && e != AXErrors::illegalArgument && e != AXErrors::cannotComplete &&
                e != AXErrors::invalidUIElement)
                std::abort();
            return 0;
        }
    }
}
