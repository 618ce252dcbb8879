#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace test
    {
        /// The message of the QuenmarException that the call throws; a test
        /// failure (and an empty text) when it throws nothing.
        template <typename Call>
        std::string failure_message(const Call& call)
        {
            try
            {
                call();
            }
            catch (const QuenmarException& exception)
            {
                return exception.what();
            }
            ADD_FAILURE() << "no QuenmarException thrown";
            return {};
        }
    } // namespace test
} // namespace orvel
