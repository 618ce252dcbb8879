#pragma once

#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Outside text (a file name, a token or a line of a file) as it may
    /// appear in a message: printable ASCII and valid UTF-8 characters pass
    /// unchanged; every other byte (a control character, DEL, a C1 control
    /// U+0080 to U+009F, a byte of invalid UTF-8) is written as \xNN with two
    /// upper-case hexadecimal digits. So a NUL does not cut the message short,
    /// no escape sequence reaches a terminal, and the message is valid UTF-8
    /// (which Python needs to show it). A backslash is kept as it is.
    QUENMAR_BASIC_API std::string printable_text(absl::string_view text);
}  // namespace orvel
