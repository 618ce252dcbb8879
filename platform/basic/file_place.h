#pragma once

#include <sys/stat.h>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"
#include "platform/basic/quenmar_exception.h"

// A save that makes a new file and renames it over the one it replaces keeps
// what an in-place write would, or is refused: the rules every such save
// shares (FileReplacement, the example programs' output files).
namespace orvel
{
    /// The exception of a save that failed: "[operation] Cannot write file
    /// "filename": " followed by the system's reason for `error` and the
    /// details; the name is quoted with printable_text.
    QUENMAR_BASIC_API QuenmarException write_failure(int error, absl::string_view filename,
                                                     absl::string_view operation,
                                                     absl::string_view details = {});

    /// Throws QuenmarException "[operation] Cannot write file "filename": "
    /// followed by the system's reason ("Permission denied", "Read-only file
    /// system") unless the calling process could write the existing file
    /// `name` of the folder `folder` (a descriptor, or AT_FDCWD) in place,
    /// with its effective ids: the rename needs only the folder writable, but
    /// a read-only file is refused as an in-place write would be (root may
    /// replace it). A symbolic link at `name` is not followed.
    QUENMAR_BASIC_API void require_writable_in_place(int folder, const char* name,
                                                     absl::string_view filename,
                                                     absl::string_view operation);

    /// Gives the new file open as `descriptor` the owner, group and
    /// permission bits of `replaced`, the status of the file whose place it
    /// takes, so that a save neither opens a private file to others nor takes
    /// a file from its owner or group. Throws QuenmarException "[operation]
    /// Cannot write file "filename": <reason>; the file's owner (user U) and
    /// group (group G) cannot be kept, so it is left as it was" when the
    /// process may not give it that owner and group (one not root saving
    /// another user's file, or a file of a group it is not in), and with the
    /// system's reason alone when the bits cannot be set. The caller removes
    /// the new file.
    QUENMAR_BASIC_API void take_place_of(int descriptor, const struct stat& replaced,
                                         absl::string_view filename, absl::string_view operation);

    namespace detail
    {
        /// For FileReplacement::inject_failure, inside this library: the next
        /// take_place_of on the calling thread fails to keep the owner with
        /// that errno value, as if the system refused.
        void fail_next_owner_change(int error);
    }  // namespace detail
}  // namespace orvel
