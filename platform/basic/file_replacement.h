#pragma once

#include <memory>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Replaces a file as a whole or not at all, so that a failed save never
    /// loses the file it was to replace. The text goes to a new temporary file
    /// "<name>.<8 hex digits>.tmp" in the same folder; commit() flushes it to
    /// disk, closes it and renames it over the target, which the system does
    /// in one step. On any failure, and when the object is destroyed before
    /// commit() (an exception while the text was made), the temporary file
    /// is removed and the target is left as it was.
    ///
    /// A symbolic link is followed: the file it names is replaced. An existing
    /// target keeps its permission bits; a new one gets 0666 less the umask,
    /// as with any file the process creates. A target that exists but is not
    /// a regular file (a directory, a device such as /dev/null, a pipe) is
    /// refused, since it cannot be replaced without harm.
    ///
    /// Every failure throws QuenmarException "[operation] Cannot write file
    /// "name": " followed by the system's reason ("No space left on device",
    /// "Permission denied", ...); the name is quoted with printable_text.
    class QUENMAR_BASIC_API FileReplacement
    {
    public:
        /// Creates the temporary file. `operation` names the caller in the
        /// messages. Throws as above, and for a file name with a NUL byte
        /// (system_file_path).
        FileReplacement(absl::string_view filename, absl::string_view operation);
        FileReplacement(const FileReplacement&) = delete;
        FileReplacement& operator=(const FileReplacement&) = delete;
        /// Removes the temporary file unless commit() succeeded.
        ~FileReplacement();

        /// Appends the text to the temporary file (written at once, not
        /// buffered: callers hand over large chunks).
        void write(absl::string_view text);

        /// Syncs and closes the temporary file and renames it over the
        /// target. Nothing may be written after.
        void commit();

        /// The system calls of a replacement, in order.
        enum class Step
        {
            create,
            write,
            sync,
            close,
            rename
        };

        /// For tests of callers: the next step of that kind on the calling
        /// thread fails with that errno value, as if the system had refused
        /// it (ENOSPC for a full disk, EACCES, EIO, ...). Applies once.
        static void inject_failure(Step step, int error);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel
