// The notes page on its own: in-memory stores, the window's model, no coordinator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit {
namespace {

struct Page {
    std::shared_ptr<ToviUI::AppModel> model =
        std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    std::shared_ptr<ToviAgent::MemoryStore> memory = std::make_shared<ToviAgent::MemoryStore>(std::nullopt, false);
    NotesPage page{{
        .model = model,
        .memory = memory,
        .date = [] { return ToviPlatform::Date{1.8e9}; },
        .appName = [](const std::string& bundleID) -> std::optional<std::string> {
            if (bundleID == "com.apple.Notes") return "Notes.app";
            return std::nullopt;
        },
    }};
};

TEST(NotesPage, ShowsEachNoteWithoutTheAppItIsFiledUnder) {
    const struct {
        const char* text;
        const char* source;
        const char* shown;
        const char* app;
    } cases[] = {
        {"In Notes: buy milk", "app:Notes", "buy milk", "Notes"},
        {"Reply to Ann", "app:Mail", "Reply to Ann", "Mail"},
        {"call Sam on Fridays", "user", "call Sam on Fridays", ""},
    };
    Page p;
    // Added straight to the store, past NotesPage::add, so that load also meets a text without the
    // "In Mail: " prefix.
    for (const auto& c : cases) (void)p.memory->add(c.text, c.source);
    p.page.load();
    const auto notes = p.model->notes();
    // The loop pairs notes with cases by index, so the sizes must agree before it starts.
    ASSERT_EQ(notes.size(), std::size(cases));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].text, cases[i].shown) << cases[i].text;
        EXPECT_EQ(notes[i].app, cases[i].app) << cases[i].text;
    }
}

TEST(NotesPage, APersonsNoteIsFiledUnderItsAppAndRemovedByTheWindowsID) {
    Page p;
    p.page.add("   ", "Notes");
    EXPECT_TRUE(p.memory->notes().empty()) << "a blank note is no note";
    p.page.add(" buy milk ", " Notes ");
    ASSERT_EQ(p.memory->notes().size(), 1u);
    EXPECT_EQ(p.memory->notes()[0].text, "In Notes: buy milk");
    EXPECT_EQ(p.memory->notes()[0].source, "app:Notes");
    // An id missing from the page's map must leave the store as it was.
    p.page.remove("not a shown id");
    EXPECT_EQ(p.memory->notes().size(), 1u);
    // The id comes from the model, not the store, since remove looks up window ids.
    p.page.remove(p.model->notes().at(0).id);
    EXPECT_TRUE(p.memory->notes().empty());
    EXPECT_TRUE(p.model->notes().empty());
}

TEST(NotesPage, PlacesALessonByItsScope) {
    const struct {
        const char* scope;
        const char* place;
    } cases[] = {
        {"", ""},
        {"mail|The inbox", "The inbox"},
        {"com.apple.Notes", "Notes"},
        {"com.example.Unknown", "com.example.Unknown"},
    };
    Page p;
    for (const auto& c : cases) EXPECT_EQ(p.page.lessonPlace(c.scope), c.place) << c.scope;
}

}  // namespace
}  // namespace ToviKit
