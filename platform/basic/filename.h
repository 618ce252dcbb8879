#pragma once

#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// The text after the last '.' of the file name (not of a directory);
    /// empty when there is none. "data/x.vtp" gives "vtp".
    QUENMAR_BASIC_API std::string extension_from_filename(absl::string_view filename);

    /// The file name as the path handed to the system, which every file
    /// reader and writer opens through. Throws QuenmarException "[operation]
    /// The file name "..." holds a NUL byte ..." when it holds one: the system
    /// would stop reading the name there and open another file than the one
    /// named ("precious.txt\0.csv" would be "precious.txt").
    QUENMAR_BASIC_API std::string system_file_path(absl::string_view filename,
                                                   absl::string_view operation);
}  // namespace orvel
