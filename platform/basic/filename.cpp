/*
 * Takes the extension from the last path component only, and returns a file name as the path for
 * the system. It throws QuenmarException, with the name escaped by printable_text, when the name
 * holds a NUL byte.
 */
#include "platform/basic/filename.h"

#include "platform/basic/printable_text.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    std::string extension_from_filename(absl::string_view filename)
    {
        const auto slash = filename.find_last_of("/\\");
        // Both '/' and '\\' count as separators, so in "dir.v2\\file" the dot sits in a directory
        // and the result is empty.
        const auto base = slash == absl::string_view::npos ? filename : filename.substr(slash + 1);
        const auto dot = base.find_last_of('.');
        if (dot == absl::string_view::npos)
        {
            return {};
        }
        // A trailing dot, as in "x.", gives an empty extension; a leading one, as in ".cfg", gives
        // "cfg".
        return std::string{base.substr(dot + 1)};
    }

    std::string system_file_path(absl::string_view filename, absl::string_view operation)
    {
        if (filename.find('\0') != absl::string_view::npos)
        {
            throw QuenmarException{
                "[", operation, "] The file name \"", printable_text(filename),
                "\" holds a NUL byte, which no file name can hold: the system would read "
                "only the part before it"};
        }
        return std::string{filename};
    }
}  // namespace orvel
