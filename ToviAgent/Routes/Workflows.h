#pragma once
// Saved workflows, the recording of one in progress, and the store that
// keeps them in "workflows.json".
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviAgent/Routes/WorkflowStep.h"
#include "ToviCore/Actions/Action.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

struct RecordedWorkflow {
    static constexpr std::size_t maxSteps = 50;
    static constexpr std::size_t maxNameBytes = 80;

    std::string id;  // an upper-case UUID
    std::string name;
    std::vector<WorkflowStep> steps;

    bool operator==(const RecordedWorkflow&) const = default;

    // The name trimmed of white space and newlines.
    [[nodiscard]] static RecordedWorkflow make(std::string id, std::string_view name, std::vector<WorkflowStep> steps);
    // A clean name of at most 80 bytes and 1 to 50 valid steps.
    [[nodiscard]] bool valid() const;
    // Nothing private in the name or the steps.
    [[nodiscard]] bool safeToSave() const;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static RecordedWorkflow fromJson(const ToviPlatform::Json& json);
};

// The steps of one task being recorded, until the person saves or drops
// them. Shared by the task that appends and the app that shows it; every
// member takes the recording's own lock. Once a problem is set nothing more
// is recorded.
class WorkflowRecording {
public:
    static constexpr const char* failedStep = "A step failed or was declined. Start a new recording.";
    static constexpr const char* tooMany = "Record up to 50 actions at a time.";
    static constexpr const char* unfinished = "The task didn\u2019t finish. Start a new recording.";

    struct Snapshot {
        std::vector<WorkflowStep> steps;
        std::optional<std::string> problem;
        bool operator==(const Snapshot&) const = default;
    };

    // One executed action of the recorded task.
    void append(const ToviCore::Action& action, const ToviCore::Observation* observation, bool ok);
    // A step taught by pointing and kept by the person; false when it was not taken.
    bool addReviewedStep(const WorkflowStep& step);
    [[nodiscard]] Snapshot snapshot() const;
    // The recorded task ended in `state`.
    void finished(TaskState state);

private:
    mutable std::mutex lock_;
    std::vector<WorkflowStep> steps_;
    std::optional<std::string> problem_;
};

// Saved workflows in "workflows.json" (none: in memory only). A file that
// could not be read, or whose workflows do not all validate, is never
// written over: the store opens empty with its warning and refuses writes.
class WorkflowStore {
public:
    static constexpr const char* fileName = "workflows.json";
    static constexpr const char* invalidFile =
        "One or more saved workflows couldn\u2019t be validated. The file was left untouched.";

    enum class Outcome {
        saved,
        invalid,      // the workflow is not valid or not safe to keep; nothing changed
        readOnly,     // the store holds a warning; nothing changed
        writeFailed,  // the file could not be written; nothing changed
    };

    // `directory` none: the store folder; `persist` false: no file at all.
    explicit WorkflowStore(std::optional<StoreFiles::Path> directory = std::nullopt, bool persist = true,
                           const ToviCore::WallClock& clock = ToviCore::systemTime().wall);
    WorkflowStore(const WorkflowStore&) = delete;
    WorkflowStore& operator=(const WorkflowStore&) = delete;

    [[nodiscard]] const std::optional<StoreFiles::Path>& url() const { return url_; }
    [[nodiscard]] std::vector<RecordedWorkflow> items() const;
    [[nodiscard]] std::optional<std::string> warning() const;
    // Adds the workflow last, replacing one with its id.
    [[nodiscard]] Outcome save(const RecordedWorkflow& workflow);
    // Rewrites the file even when no workflow has the id.
    [[nodiscard]] Outcome remove(const std::string& id);

    // The file's workflows; throws ToviPlatform::JsonDecodeError.
    [[nodiscard]] static std::vector<RecordedWorkflow> decode(const ToviPlatform::Json& json);
    // Clean names, 1 to 50 valid steps each, no id twice.
    [[nodiscard]] static bool validates(const std::vector<RecordedWorkflow>& workflows);

private:
    Outcome writeLocked(std::vector<RecordedWorkflow> list);

    std::optional<StoreFiles::Path> url_;
    mutable std::mutex lock_;
    std::vector<RecordedWorkflow> items_;
    std::optional<std::string> warning_;
};

}  // namespace ToviAgent
