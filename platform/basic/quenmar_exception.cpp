/*
 * Defines the exception's constructor, which passes the finished message to std::runtime_error,
 * and its out-of-line destructor.
 */
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    QuenmarException::QuenmarException(const std::string& message)
        : std::runtime_error{message}
    {
    }

    QuenmarException::~QuenmarException() noexcept = default;
} // namespace orvel
