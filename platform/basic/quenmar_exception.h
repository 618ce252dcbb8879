#pragma once

#include <stdexcept>
#include <string>

#include <absl/strings/str_cat.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// The one exception type of the platform and the libraries. The message is
    /// the concatenation of the given pieces, with nothing between them, and
    /// what() returns it unchanged.
    class QUENMAR_BASIC_API QuenmarException : public std::runtime_error
    {
    public:
        explicit QuenmarException(const std::string& message);

        template <typename... Pieces>
        explicit QuenmarException(const Pieces&... pieces)
            : QuenmarException(std::string{absl::StrCat(pieces...)})
        {
        }

        ~QuenmarException() noexcept override;
    };
} // namespace orvel
