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
    /// in one step. When that temporary name would be longer than the folder
    /// takes (255 bytes on most file systems), <name> is cut, before a UTF-8
    /// character, to the bytes that fit, so every name the system accepts can
    /// be saved. On any failure, and when the object is destroyed before
    /// commit() (an exception while the text was made), the temporary file is
    /// removed and the target is left as it was; a process killed meanwhile
    /// leaves its temporary file behind.
    ///
    /// Replacing makes a new file, so what an in-place write would keep is
    /// carried over or the save is refused:
    /// - A target that exists must be writable by the process (its effective
    ///   ids, as an in-place write checks: root may replace a read-only file),
    ///   although the rename needs only the folder writable.
    /// - The new file gets the target's owner, group and permission bits. A
    ///   process that may not give it that owner and group (one not root
    ///   saving another user's file, or a file of a group it is not in) is
    ///   refused rather than leaving a file that changed hands. Access control
    ///   lists and extended attributes are not carried over. A new target gets
    ///   0666 less the umask, as with any file the process creates.
    /// - A hard link to the target keeps the old content: the name now denotes
    ///   another file.
    /// - A symbolic link to an existing file is followed: that file is
    ///   replaced and the link kept. A dangling link is not followed: it is
    ///   itself replaced by the new regular file, and the file it named is not
    ///   created (creating a file wherever a link points is what link attacks
    ///   in shared folders rely on).
    /// - A target that exists but is not a regular file (a directory, a device
    ///   such as /dev/null, a pipe) is refused, since it cannot be replaced
    ///   without harm.
    ///
    /// Every failure throws QuenmarException "[operation] Cannot write file
    /// "name": " followed by the system's reason ("No space left on device",
    /// "Permission denied", ...) or the refusal above; the name is quoted with
    /// printable_text.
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
            chown,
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
