// The output folder and everything written into it. Nothing is ever written
// outside it: entry names are split into plain steps (an absolute name, a
// drive name or a ".." step refuses the entry), every folder on the way is
// opened without following links, a final name that is a link is replaced
// rather than followed, and a link is only made when its target stays inside.
#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>
#include <vector>

#include "exports/command.h"

namespace archiver {

// An entry's place inside the output folder: its steps, none empty, "." or "..".
struct EntryPath {
    std::vector<std::string> parts;
    std::string Text() const;  // the steps joined by "/"
};

// Splits an entry name at "/" (and at "\" for formats born on Windows). False
// when the name would leave the folder: absolute, a drive name first, a
// ".." step, or a zero byte (where the system would end the name). A name of
// the folder itself ("./") gives no steps.
bool SplitEntryName(std::string_view name, bool backslashSeparates, EntryPath& path);

// True when a link at `link` with `target` resolves inside the folder: the
// target is relative, goes up (a leading run of "..") no higher than the
// folder, and then only down (a ".." after a plain step could climb out
// through a link on the way, so it is refused).
bool LinkTargetStaysInside(const EntryPath& link, std::string_view target);

// The permission bits kept from an archive: no set-user-id, set-group-id or
// sticky bit, no write permission for the group or for others.
inline mode_t KeptMode(mode_t mode) { return mode & 0755; }

// True when some entry path (as EntryPath::Text gives it) comes twice; sorts
// the list. Parallel extraction cannot promise that the later entry wins.
bool HasDuplicatePaths(std::vector<std::string>& paths);

struct StoredTimes {
    bool modeSet = false;
    mode_t mode = 0;
    bool mtimeSet = false;
    timespec mtime{};
};

class OutputFolder;

// The folders of the entries one thread is writing: every step of the
// latest folder stays open, so that the next entry in the same folder, or
// in one beside it, opens only the steps that differ.
class FolderCursor {
public:
    explicit FolderCursor(const OutputFolder& folder) : folder_(folder) {}
    ~FolderCursor() { CloseFrom(0); }
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;

    // The folder that holds `path`'s last step.
    int Parent(const EntryPath& path, bool create) {
        return Open(path, path.parts.empty() ? 0 : path.parts.size() - 1, create);
    }
    // The folder of `path`'s first `count` steps, opened (and with `create`,
    // made) step by step without following links; -1 with errno set. The
    // descriptor stays the cursor's.
    int Open(const EntryPath& path, size_t count, bool create);

private:
    void CloseFrom(size_t depth);
    const OutputFolder& folder_;
    std::vector<std::string> parts_;
    std::vector<int> fds_;    // fds_[i]: the folder of parts_[0..i]
    std::vector<bool> made_;  // made by this cursor: what lies below it is new too
};

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes the folder (and its parents) when missing and opens it.
    bool Open(const std::string& path, std::string& problem);
    int Root() const { return root_; }

    // A folder entry: made step by step. False with errno set.
    bool MakeDirectory(const EntryPath& path) const;

    // A file entry, empty and open for writing, its name taken as `mode`
    // says (see Overwrite): with Overwrite::All an existing file is
    // truncated, or replaced when it cannot be opened (read-only, a running
    // program, a link); with Overwrite::SkipExisting an existing name is left
    // alone and kSkipped is returned; with Overwrite::RenameNew `path` is
    // changed to the numbered name the file got. -1 with errno set on failure.
    static constexpr int kSkipped = -2;
    int CreateFile(FolderCursor& cursor, EntryPath& path, Overwrite mode) const;

    // A file made earlier by CreateFile, opened for writing.
    int OpenFile(FolderCursor& cursor, const EntryPath& path) const;

    // A symbolic link, when its target stays inside (`refused` tells which);
    // a name that is taken is dealt with as CreateFile does (a skipped link
    // counts as made).
    bool MakeSymlink(FolderCursor& cursor, EntryPath& path, const std::string& target, bool& refused,
                     Overwrite mode) const;

    // A hard link to an entry written before; a taken name as above.
    bool MakeHardLink(FolderCursor& cursor, EntryPath& path, const EntryPath& target, Overwrite mode) const;

    // Mode and modification time of a file written before.
    void SetFileTimes(FolderCursor& cursor, const EntryPath& path, const StoredTimes& times) const;

    // Folders get their mode and time at the end, once nothing more is
    // written into them.
    void RememberDirectory(const EntryPath& path, const StoredTimes& times);
    void FinishDirectories();

private:
    int root_ = -1;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    struct Directory {
        EntryPath path;
        StoredTimes times;
    };
    std::vector<Directory> directories_;
};

// Applies stored mode and time to an open file.
void ApplyStoredTimes(int fd, const StoredTimes& times);

}  // namespace archiver
