#pragma once

#include <sys/stat.h>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Throws QuenmarException "[operation] Cannot <action> file "name": it is
    /// a directory, not a regular file" (or a character device, a block device,
    /// a named pipe, a socket) unless the status is that of a regular file.
    /// Readers and writers take regular files only: a device such as /dev/zero
    /// would be read without end, a named pipe would wait for a writer, and
    /// replacing a directory or a device node would harm it. `status` is that
    /// of the file at the end of any symbolic links (stat, fstat), or of the
    /// link itself (lstat) for a writer that follows none: then "it is a
    /// symbolic link"; the name is quoted with printable_text.
    QUENMAR_BASIC_API void require_regular_file(const struct stat& status,
                                                absl::string_view filename,
                                                absl::string_view operation,
                                                absl::string_view action);
}  // namespace orvel
