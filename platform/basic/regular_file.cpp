/*
 * Throws QuenmarException unless a stat status describes a regular file. The message names the
 * operation, the action, the escaped file name and the file's kind. file_type_name turns the mode
 * bits into the phrase that follows "it is".
 */
#include "platform/basic/regular_file.h"

#include "platform/basic/printable_text.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        absl::string_view file_type_name(mode_t mode)
        {
            if (S_ISDIR(mode))
            {
                return "a directory";
            }
            if (S_ISCHR(mode))
            {
                return "a character device";
            }
            if (S_ISBLK(mode))
            {
                return "a block device";
            }
            if (S_ISFIFO(mode))
            {
                return "a named pipe";
            }
            if (S_ISSOCK(mode))
            {
                return "a socket";
            }
            if (S_ISLNK(mode))
            {
                return "a symbolic link";
            }
            // Reached when no test above matches the mode, which gives "it is of an unknown type".
            return "of an unknown type";
        }
    }  // namespace

    void require_regular_file(const struct stat& status, absl::string_view filename,
                              absl::string_view operation, absl::string_view action)
    {
        if (!S_ISREG(status.st_mode))
        {
            // Example: operation "load", action "read", file "data" that is a directory gives
            // "[load] Cannot read file "data": it is a directory, not a regular file".
            throw QuenmarException{"[",
                                   operation,
                                   "] Cannot ",
                                   action,
                                   " file \"",
                                   printable_text(filename),
                                   "\": it is ",
                                   file_type_name(status.st_mode),
                                   ", not a regular file"};
        }
    }
}  // namespace orvel
