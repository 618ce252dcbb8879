/*
 * Builds the shared failure message for saves that write a new file and rename it over an old one,
 * refuses a target the process could not write in place, and copies the replaced file's owner,
 * group and permission bits onto the new file. take_place_of uses a per-thread injected errno for
 * one call only, so a test's fail_next_owner_change affects just that thread's next save.
 */
#include "platform/basic/file_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <absl/strings/str_cat.h>

#include "platform/basic/printable_text.h"

namespace orvel
{
    namespace
    {
        // Per thread, so that a test's injection never reaches another
        // thread's save.
        thread_local int injected_owner_error = 0;
    }  // namespace

    // `details` is appended with no separator, so callers begin it with "; ", as take_place_of
    // does.
    QuenmarException write_failure(int error, absl::string_view filename,
                                   absl::string_view operation, absl::string_view details)
    {
        return QuenmarException{"[",
                                operation,
                                "] Cannot write file \"",
                                printable_text(filename),
                                "\": ",
                                std::generic_category().message(error),
                                details};
    }

    void detail::fail_next_owner_change(int error)
    {
        injected_owner_error = error;
    }

    void require_writable_in_place(int folder, const char* name, absl::string_view filename,
                                   absl::string_view operation)
    {
        if (::faccessat(folder, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        {
            // errno is read straight after faccessat, before anything else can overwrite it.
            throw write_failure(errno, filename, operation);
        }
    }

    void take_place_of(int descriptor, const struct stat& replaced, absl::string_view filename,
                       absl::string_view operation)
    {
        struct stat created;
        // A failed fstat also counts as different ids, so fchown is then attempted.
        const bool same_ids = ::fstat(descriptor, &created) == 0 &&
                              created.st_uid == replaced.st_uid &&
                              created.st_gid == replaced.st_gid;
        // Read and cleared before the check, so an injection is spent on this call. A non-zero
        // value skips fchown and is reported as if the system refused.
        int error = injected_owner_error;
        injected_owner_error = 0;
        // Skipped when nothing changes: some file systems refuse any chown.
        if (error == 0 && !same_ids && ::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0)
        {
            error = errno;
        }
        if (error != 0)
        {
            throw write_failure(
                error, filename, operation,
                absl::StrCat("; the file's owner (user ", replaced.st_uid, ") and group (group ",
                             replaced.st_gid, ") cannot be kept, so it is left as it was"));
        }
        // After fchown, which clears the set-user-ID and set-group-ID bits.
        if (::fchmod(descriptor, replaced.st_mode & 07777) != 0)
        {
            // The mask 07777 keeps the permission, sticky and set-id bits and drops the file-type
            // bits of st_mode.
            throw write_failure(errno, filename, operation);
        }
    }
}  // namespace orvel
