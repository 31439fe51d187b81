// The pasteboard's contract against this host: the CLIPBOARD selection of
// an X display of the test's own, another app's copy made by a client of
// the test's that takes the selection.
#include <optional>

#include "ToviPlatform/Desktop/tests/PasteboardContract.h"
#include "ToviPlatform/Linux/XPasteboard.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestClipboard.h"

namespace ToviPlatform::Linux {
namespace {

class HostPasteboardHarness : public Contract::PasteboardHarness {
public:
    HostPasteboardHarness() {
        if (auto piece = XStage::missingPiece({.windowManager = false, .accessibility = false})) {
            missing_ = *piece;
            return;
        }
        stage_.emplace(XStageOptions{.windowManager = false, .accessibility = false});
        std::string why;
        boards_ = XPasteboards::open({.display = stage_->display()}, &why);
        if (!boards_) missing_ = "the stage's display has no clipboard: " + why;
    }
    ~HostPasteboardHarness() override {
        other_.reset();
        boards_.reset();
    }
    std::optional<std::string> missing() override { return missing_; }
    std::shared_ptr<Pasteboards> boards() override { return boards_; }
    void anotherAppCopies(const std::string& text) override {
        other_.emplace(stage_->display(), std::map<std::string, std::string>{{"UTF8_STRING", text}});
    }

private:
    std::optional<std::string> missing_;
    std::optional<XStage> stage_;
    std::shared_ptr<XPasteboards> boards_;
    std::optional<Testing::TestOwner> other_;
};

std::unique_ptr<Contract::PasteboardHarness> makeHostPasteboardHarness() {
    return std::make_unique<HostPasteboardHarness>();
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, PasteboardContract,
                         ::testing::Values(PasteboardFactory(ToviPlatform::Linux::makeHostPasteboardHarness)));
}  // namespace ToviPlatform::Contract
