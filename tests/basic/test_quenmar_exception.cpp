/*
 * Checks that QuenmarException can be caught as std::runtime_error with its text unchanged. It
 * also checks that its constructor concatenates any mix of string and number pieces with no
 * separator, that copies keep the text, and that an empty message stays empty.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    TEST(QuenmarException, KeepsItsMessageUnchanged)
    {
        const std::string message = "[FrameField] Only meshed Blocks are supported";
        try
        {
            // The exception is caught below through its std::runtime_error base, which is what the
            // test relies on.
            throw QuenmarException{message};
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), message);
        }
    }

    TEST(QuenmarException, JoinsPiecesWithNothingBetween)
    {
        // The integer 3 is formatted as "3", and the pieces are joined exactly as given, spaces
        // included.
        const QuenmarException joined{"Cannot load file ", std::string{"a.vtp"}, ": line ", 3};
        EXPECT_STREQ(joined.what(), "Cannot load file a.vtp: line 3");
        const QuenmarException copy{joined};
        EXPECT_STREQ(copy.what(), joined.what());
        EXPECT_STREQ(QuenmarException{""}.what(), "");
    }
} // namespace orvel
