#pragma once

#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// The text after the last '.' of the file name (not of a directory);
    /// empty when there is none. "data/x.vtp" gives "vtp".
    QUENMAR_BASIC_API std::string extension_from_filename(absl::string_view filename);
} // namespace orvel
