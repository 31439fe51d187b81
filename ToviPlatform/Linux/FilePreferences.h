#pragma once
// Preferences domains kept as files: one file per domain, "<domain>.json"
// in a folder of their own ($XDG_CONFIG_HOME/lanternfly/ by default), only
// the person may read (0600 in a 0700 folder), replaced whole in one step:
// after a crash the file is the old one or the new one, never a mix.
//
// A change is the domain's at once (copyValue answers it) and is written
// by one writer thread of this object's own, which runs while changes wait
// and ends once they are written, in the order given, on the file as it is
// on disk then, so values another process stored meanwhile are kept.
// synchronize waits for those writes and says whether they all reached the
// file; a change that could not be written is dropped (the domain reads
// what the file holds) and counted in lostWrites. A domain whose file could
// not be read (not one whose bytes do not decode, which is moved aside)
// reads as empty and refuses every change for the run, so the person's
// settings are never written over. close() and the destructor write what
// is still pending. The first read of a domain removes the temporary copies
// a write killed midway left beside its file.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

class FilePreferences : public Preferences {
public:
    // $XDG_CONFIG_HOME/lanternfly (or ~/.config/lanternfly).
    [[nodiscard]] static Files::Path defaultFolder();

    explicit FilePreferences(Files::Path folder = defaultFolder());
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    // Waits (10 s at most) for this object's writes of the domain, then
    // reads its file again. False when the domain is no valid name, a write
    // failed since the last call, or the wait ran out.
    bool synchronize(std::string_view domain) override;
    std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) override;
    // False when the domain is no valid name or a number is not finite
    // (nothing changes then); otherwise the change is handed to the writer.
    bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) override;
    // Every change of the call is queued at once, so the writer takes them
    // in one write. All are refused for a domain that is no valid name.
    [[nodiscard]] std::vector<std::string> setValues(const Preferences::Changes& changes,
                                                     std::string_view domain) override;
    [[nodiscard]] std::uint64_t lostWrites(std::string_view domain) override;

    // Waits for the writer to write what is pending and joins it. False when
    // a write failed since the last synchronize or close. A later change
    // starts a writer again.
    [[nodiscard]] bool close();
    // Whether a writer thread runs now.
    [[nodiscard]] bool writerRunning();

    // The file of a domain; nothing for a name that is not letters, digits,
    // '.', '-' and '_' (not starting with '.').
    [[nodiscard]] std::optional<Files::Path> fileFor(std::string_view domain) const;

private:
    using Changes = std::map<std::string, std::optional<PlistValue>, std::less<>>;
    // A domain: the file's bytes and their values as last read or written
    // (bytes that have not changed are not decoded again), the values with
    // the changes not yet stored, and the changes the writer has not taken.
    struct Domain {
        PlistDict stored;
        std::optional<std::string> bytes;  // none: no file
        PlistDict values;
        Changes queued;
        bool writing = false;
        bool failed = false;    // since the last synchronize or close
        bool readOnly = false;  // its file could not be read: never written this run
        std::uint64_t lost = 0;
    };
    struct Read {
        PlistDict values;
        std::optional<std::string> bytes;
        bool unreadable = false;  // the read failed: nothing is known of the file
    };

    // The file's values now; a file whose bytes do not decode is moved aside
    // and the domain starts empty; one that cannot be read (no descriptor
    // left, no permission) stays and reads as unreadable. Bytes equal to
    // `known`'s are not decoded.
    [[nodiscard]] static Read readFile(const Files::Path& file, const Read* known);
    Domain& cachedLocked(std::string_view domain, const Files::Path& file);
    static void apply(PlistDict& values, const Changes& changes);
    void writeLoop();

    const Files::Path folder_;
    std::mutex lock_;
    std::condition_variable written_;                   // a write finished, or the writer ended
    std::map<std::string, Domain, std::less<>> cache_;  // guarded by lock_
    bool writerRunning_ = false;                        // guarded by lock_
    bool folderMade_ = false;                           // the writer's own
    std::thread writer_;                                // guarded by lock_; the one running or the last
};

}  // namespace ToviPlatform::Linux
