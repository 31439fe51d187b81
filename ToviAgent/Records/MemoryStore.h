#pragma once
// What the agent remembers across tasks: short notes and one note per app,
// kept in "memory.json".
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

struct MemoryNote {
    std::string id;
    std::string text;
    std::string source;  // "model", "user", "app:<name>", "person", …
    ToviPlatform::Date created;

    bool operator==(const MemoryNote&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static MemoryNote fromJson(const ToviPlatform::Json& json);
};

class MemoryStore {
public:
    static constexpr std::int64_t maxNotes = 100;
    static constexpr std::int64_t maxNoteChars = 300;
    static constexpr std::int64_t maxAppNoteChars = 2000;

    // The whole content of "memory.json".
    struct File {
        std::vector<MemoryNote> notes;  // oldest first
        std::map<std::string, std::string> apps;

        bool operator==(const File&) const = default;

        [[nodiscard]] ToviPlatform::Json toJson() const;
        static File fromJson(const ToviPlatform::Json& json);
    };

    // Reads nothing; with `persist` off no file is ever touched.
    explicit MemoryStore(std::optional<StoreFiles::Path> directory = std::nullopt, bool persist = true,
                         const ToviCore::WallClock& clock = ToviCore::systemTime().wall);
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    // Whether eviction spares notes of this source: the person's own
    // ("person", and "user" as the app writes it).
    [[nodiscard]] static bool isProtected(const std::string& source);

    const StoreFiles::Path& url() const { return url_; }
    [[nodiscard]] std::vector<MemoryNote> notes();
    std::optional<std::string> notes(const std::string& app);
    // One app's notes are kept under one form of it: its bundle identifier
    // when known, else its name. Files written before hold names, so a
    // lookup by bundle identifier falls back to the name.
    [[nodiscard]] static std::string appKey(const ToviCore::AppInfo& app);
    std::optional<std::string> notes(const ToviCore::AppInfo& app);
    [[nodiscard]] std::map<std::string, std::string> appNotes();
    std::optional<std::string> readOnlyReason();

    // Trims, joins lines, keeps a card number's last four digits only
    // (ControlPrivacy::withCardNumbersMasked), cuts to maxNoteChars; none for
    // an empty text or one already stored (ignoring case).
    std::optional<MemoryNote> add(const std::string& text, const std::string& source);
    void remove(const std::string& id);
    void clearNotes();
    // Sets (a card number's last four digits only, cut to maxAppNoteChars)
    // or, for an empty text, removes one app's note.
    void setNotes(const std::optional<std::string>& text, const std::string& app);
    void setNotes(const std::optional<std::string>& text, const ToviCore::AppInfo& app);
    // The newest note texts whose lengths fit `maxChars`, in stored order.
    [[nodiscard]] std::vector<std::string> promptLines(std::int64_t maxChars);

private:
    File& loadedLocked();
    void saveLocked(File file);

    StoreFiles::Path url_;
    bool persist_;
    const ToviCore::WallClock& clock_;
    std::mutex lock_;
    std::optional<File> file_;
    std::optional<std::string> readOnly_;
};

}  // namespace ToviAgent
