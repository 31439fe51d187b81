// The rules on document files, on real files in a temporary home: the file
// of a window, what may be read and how it loads, what may never be
// written, and a window's text against its file's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ToviAct/Text/DocumentFiles.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
namespace fs = std::filesystem;

// Runs the document file rules against real files under a temporary home that each test makes for
// itself. Home writes the files and hands back their file URLs, which is the form the rules take;
// put creates the file with its folders, while url just names a path, so it also serves for links,
// folders and files that do not exist. The tests then compare whole sentences, so a change of
// wording in a refusal shows up here.
struct Home {
    P::Testing::TemporaryFolder folder{"tovi-documents"};
    fs::path path() const { return folder.path(); }
    std::string put(const std::string& relative, const std::string& bytes) const {
        const auto file = folder.path() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return P::FileURLs::fileURL(file.string());
    }
    std::string url(const std::string& relative) const {
        return P::FileURLs::fileURL((folder.path() / relative).string());
    }
};

// A load that succeeds gives an empty string, so a case that expects a refusal fails on the
// comparison instead of throwing.
std::string failure(const DocumentText::LoadResult& result) {
    if (const auto* f = std::get_if<ActFailure>(&result)) return f->message;
    return "";
}

// The attribute may hold a URL or a string, and both give the same kind of result. The escape %20
// stays as it is, since decoding belongs to the step from URL to path.
TEST(DocumentFiles, FileOfAWindow) {
    using DocumentText::fileURL;
    EXPECT_EQ(fileURL(P::AttributeValue(P::Url{"file:///Users/sam/notes.txt"})), "file:///Users/sam/notes.txt");
    EXPECT_EQ(fileURL(P::AttributeValue("file:///Users/sam/a%20b.txt")), "file:///Users/sam/a%20b.txt");
    EXPECT_EQ(fileURL(P::AttributeValue("/Users/sam/notes.txt")), std::nullopt) << "a bare path is no URL";
    EXPECT_EQ(fileURL(P::AttributeValue("https://example.com/notes.txt")), std::nullopt);
    EXPECT_EQ(fileURL(P::AttributeValue(std::int64_t{3})), std::nullopt);
}

// A file may be read if the window's title names it and neither its path nor its name marks it as
// secret.
TEST(DocumentFiles, ReadRefusals) {
    Home home;
    const std::string untitled = "is not named in the window's title, so Lanternfly does not read it";
    const std::string secret = "may hold keys or passwords, so Lanternfly does not read or write it";
    const auto notes = home.put("notes.txt", "hi");
    // The name is matched without regard to case and may sit inside a longer title. "Notes" alone
    // is not enough for notes.txt, because the extension is missing.
    EXPECT_EQ(DocumentText::refusal(notes, "Notes.TXT \u2013 Edited"), std::nullopt);
    EXPECT_EQ(DocumentText::refusal(notes, "Notes"), untitled);
    EXPECT_EQ(DocumentText::refusal(notes, ""), untitled);
    // The title does name this file, so the refusal comes from the .ssh folder. The file must
    // exist before the link below is made to it.
    EXPECT_EQ(DocumentText::refusal(home.put(".ssh/config.txt", "x"), "config.txt"), secret);
    EXPECT_EQ(DocumentText::refusal(home.put("Keychains/list.txt", "x"), "list.txt"), secret);
    EXPECT_EQ(DocumentText::refusal(home.put(".SSH/list.txt", "x"), "list.txt"), std::nullopt) << "case matters";
    EXPECT_EQ(DocumentText::refusal(home.put("keys/id_rsa.pub", "x"), "id_rsa.pub"), secret);
    // A link whose target lies in a secret folder.
    fs::create_symlink(home.path() / ".ssh/config.txt", home.path() / "harmless.txt");
    // Neither the link's name nor its own folder is secret, so this holds only if the rule looks
    // at where the link leads.
    EXPECT_EQ(DocumentText::refusal(home.url("harmless.txt"), "harmless.txt"), secret);

    // Server.KEY shows that the extension counts in either case. In the second list, keynote.txt
    // and history are near misses that must stay readable.
    for (const char* name : {"id_rsa.pub", "Server.KEY", ".zsh_history", "id_ed25519", "cert.p12", ".netrc"})
        EXPECT_TRUE(DocumentText::isSecretName(name)) << name;
    for (const char* name : {".env", "notes.txt", "keynote.txt", "history"})
        EXPECT_FALSE(DocumentText::isSecretName(name)) << name;
}

TEST(DocumentFiles, Loading) {
    Home home;
    // std::get throws when the load was refused, which ends the test as a failure at that spot.
    const auto ok = [](const DocumentText::LoadResult& r) { return std::get<DocumentText::Loaded>(r); };
    const auto bom = ok(DocumentText::load(home.put("bom.txt", "\xEF\xBB\xBFhello"), nullptr));
    EXPECT_EQ(bom.text, "hello");
    // The mark is taken off the text but counted in the digest, so the digest stands for the bytes
    // on disk and can be compared with the file again before a write.
    EXPECT_EQ(bom.digest, FileDigest::of("\xEF\xBB\xBFhello"));
    const auto empty = ok(DocumentText::load(home.put("empty.txt", ""), nullptr));
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The limit is inclusive: 200000 bytes load, and the 200001 in the cases below do not.
    EXPECT_EQ(ok(DocumentText::load(home.put("max.txt", std::string(200000, 'a')), nullptr)).text.size(), 200000u);

    struct Case {
        std::string url;
        std::string sentence;
    };
    fs::create_symlink(home.path() / "empty.txt", home.path() / "link.txt");
    fs::create_directories(home.path() / "folder.txt");
    // The size in the sentence is cut down to whole thousands, not rounded: 999999 bytes read as
    // 999 KB. Content counts as well as the extension, so a zero byte or a lone \xE9, which is not
    // valid UTF-8, is refused in a .txt file.
    const std::vector<Case> cases{
        {home.put("big.txt", std::string(200001, 'a')), "is too large to read (200 KB)"},
        {home.put("bigger.log", std::string(999999, 'a')), "is too large to read (999 KB)"},
        {home.put("report.DOCX", "\0\0"), "is not a plain text file (docx)"},
        {home.put("photo.png", "text"), "is not a plain text file"},
        {home.put("zero.txt", std::string("a\0b", 3)), "is not a plain text file"},
        {home.put("latin.txt", "caf\xE9"), "is not a plain text file"},
        {home.url("link.txt"), "is a link to another file, so Lanternfly does not follow it"},
        {home.url("folder.txt"), "is not a saved file"},
        {home.url("missing.txt"), "is not a saved file"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(DocumentText::load(c.url, nullptr)), c.sentence) << c.url;

    const auto locked = home.put("locked.txt", "secret");
    ::chmod((home.path() / "locked.txt").c_str(), 0);
    // Root can open a file whatever its mode, so the check would not hold there.
    if (::geteuid() != 0) {
        EXPECT_EQ(failure(DocumentText::load(locked, nullptr)),
                  "cannot be read: its permissions do not let Lanternfly open it");
    }

    auto token = ToviCore::CancelToken::make();
    token->cancel("stop");
    // empty.txt loaded without trouble above, so the refusal can come only from the cancelled
    // token.
    EXPECT_EQ(failure(DocumentText::load(home.url("empty.txt"), token.get())), "stopped");
    EXPECT_FALSE(DocumentText::isLocked(home.url("missing.txt")));
}

// The comparison ignores the style of line breaks: "one\rtwo" is found in "one\r\ntwo\r\nthree"
// and counts as a part. A window that holds more than the file, as "abcdef" over "abc", still
// shows all of it. An empty window says nothing unless the file is empty too.
TEST(DocumentFiles, WindowTextAgainstFileText) {
    using R = DocumentRead;
    struct Case {
        std::optional<std::string> window;
        std::string file;
        R decision;
    };
    const std::vector<Case> cases{
        {std::nullopt, "abc", R::noWindowText},
        {"", "abc", R::noWindowText},
        {"", "", R::windowShowsAll},
        {"one\r\ntwo", "one\ntwo", R::windowShowsAll},
        {"two", "one\ntwo\nthree", R::windowShowsPart},
        {"x", "abc", R::windowDiffers},
        {"abcdef", "abc", R::windowShowsAll},
        {"one\rtwo", "one\r\ntwo\r\nthree", R::windowShowsPart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentReads::decide(c.window, c.file), c.decision) << c.window.value_or("-");
}

// Judges by path, not by content: apart from the work folder and its link, the test puts none of
// these files on disk. Even the link's target is absent, so the link has to be followed without
// opening anything.
TEST(DocumentFiles, WriteRefusals) {
    Home home;
    const std::string refused =
        "Lanternfly does not write to this kind of file (it runs or configures the Mac, not a document)";
    const auto h = home.path();
    const auto url = [](const fs::path& p) { return P::FileURLs::fileURL(p.string()); };
    struct Case {
        std::string url;
        bool refused;
    };
    fs::create_directories(h / "work");
    fs::create_symlink(h / ".git" / "config", h / "work" / "looks-plain.txt");
    // Folders are compared as whole names: .gitignore is not inside .git, and /etcetera is not
    // /etc. Case is ignored for LAUNCHAGENTS, and "notes/../.profile" is judged as the .profile in
    // the home folder.
    const std::vector<Case> cases{
        {url(h / ".gitconfig"), true},
        {url(h / "project" / ".git" / "HEAD"), true},
        {url(h / "Tools.app" / "Contents" / "Info.plist"), true},
        {url(h / "Library" / "LAUNCHAGENTS" / "job.plist"), true},
        {"file:///etc/hosts", true},
        {"file:///private/etc/hosts", true},
        {url(h / ".config" / "app" / "settings.toml"), true},
        {url(h / "notes" / "crontab"), true},
        {url(h / "notes" / ".bashrc"), true},
        {url(h / "work" / "looks-plain.txt"), true},  // a link into .git
        {url(h / "notes" / ".." / ".profile"), true},
        {url(Files::folder(Files::Folder::applicationSupport) / "Tovi" / "memory.json"), true},
        {url(Files::folder(Files::Folder::applicationSupport) / "Lanternfly" / "Backups" / "a.txt"), true},
        {url(h / "project" / ".gitignore"), false},
        {"file:///etcetera/notes.txt", false},
        {url(h / "Documents" / "notes.txt"), false},
    };
    // The home folder is passed in, so the rules for dot files are measured from the temporary
    // one.
    for (const auto& c : cases)
        EXPECT_EQ(DocumentText::writeRefusal(c.url, h), c.refused ? std::optional(refused) : std::nullopt) << c.url;
}

}  // namespace
}  // namespace ToviAct
