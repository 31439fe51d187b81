#pragma once
// Short lessons drawn from finished tasks, by scope and key, capped and
// forgotten after 30 days; kept in "lessons.json".
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

struct Lesson {
    std::string id;
    std::string text;
    std::string scope;
    std::string key;
    ToviPlatform::Date created;

    bool operator==(const Lesson&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static Lesson fromJson(const ToviPlatform::Json& json);
};

class LessonStore {
public:
    static constexpr std::int64_t maxPerScope = 5;
    static constexpr std::int64_t maxLessons = 60;
    static constexpr std::int64_t maxChars = 220;
    static constexpr double days = 30;
    static constexpr double maxAgeSeconds = days * 86400;

    using Subject = std::pair<std::string, std::string>;  // scope, key

    explicit LessonStore(std::optional<StoreFiles::Path> directory = std::nullopt, bool persist = true,
                         const ToviCore::WallClock& clock = ToviCore::systemTime().wall);
    LessonStore(const LessonStore&) = delete;
    LessonStore& operator=(const LessonStore&) = delete;

    const StoreFiles::Path& url() const { return url_; }
    // Lessons not older than 30 days at `now`; they only filter, never write.
    [[nodiscard]] std::vector<Lesson> lessons(const std::string& scope, ToviPlatform::Date now);
    std::vector<Lesson> all(ToviPlatform::Date now);
    // Ages, forgets, adds and caps; writes and calls onChange only when the
    // list changed. A card number in a lesson's text or key keeps only its
    // last four digits (ControlPrivacy::withCardNumbersMasked).
    void update(const std::vector<Subject>& remove, const std::vector<Lesson>& add, ToviPlatform::Date now);
    void remove(const std::string& id);
    std::function<void()> onChange();
    void setOnChange(std::function<void()> callback);
    [[nodiscard]] std::optional<std::string> readOnlyReason();

private:
    std::vector<Lesson>& loadedLocked();
    // Stores the list and writes it; the callback to call after unlocking.
    std::function<void()> storeLocked(std::vector<Lesson> list);

    StoreFiles::Path url_;
    bool persist_;
    const ToviCore::WallClock& clock_;
    std::mutex lock_;
    std::optional<std::vector<Lesson>> lessons_;
    std::optional<std::string> readOnly_;
    std::function<void()> onChange_;
};

}  // namespace ToviAgent
