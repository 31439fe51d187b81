#pragma once
// The pasteboards of an X display. The general one is the CLIPBOARD
// selection: read from whoever owns it (its TARGETS, then the data of a
// target, a large one in INCR pieces), each type as SelectionData.h maps
// it (UTF-8 text, file URLs as text/uri-list, PNG); written by owning the
// selection and serving what was put there until another client takes it.
// Named boards are this process's own.
//
// The change count rises with every change this board makes and every
// change of owner XFixes tells of another client's. Every read is bounded:
// an owner that does not answer in `answerSeconds`, or stops for as long
// in the middle of a transfer (or goes away), gives no data, and why is
// logged. At its end, a board that still owns the selection hands what it
// holds to the clipboard manager (SAVE_TARGETS), waiting at most
// `managerSeconds`; without one it says in the log that the clipboard's
// contents go with this process.
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Pasteboard.h"

namespace ToviPlatform::Linux {

struct XPasteboardChoices {
    std::optional<std::string> display;
    double answerSeconds = 1;
    double managerSeconds = 3;
    // The most bytes one read takes; a larger transfer gives no data.
    std::size_t readLimit = 256u << 20;
};

class XPasteboards : public Pasteboards {
public:
    using Choices = XPasteboardChoices;
    // Null when the display cannot be reached, with the reason in `why`.
    [[nodiscard]] static std::shared_ptr<XPasteboards> open(Choices choices = {}, std::string* why = nullptr);
    ~XPasteboards() override;
    XPasteboards(const XPasteboards&) = delete;
    XPasteboards& operator=(const XPasteboards&) = delete;

    std::shared_ptr<Pasteboard> general() override;
    std::shared_ptr<Pasteboard> named(std::string_view name) override;

    struct Boards;

private:
    explicit XPasteboards(std::unique_ptr<Boards> boards);
    std::unique_ptr<Boards> boards_;
};

// A board of this process alone, as a named board is.
[[nodiscard]] std::shared_ptr<Pasteboard> makeMemoryPasteboard();

}  // namespace ToviPlatform::Linux
