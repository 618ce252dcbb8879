/*
 * Checks two file name helpers. extension_from_filename returns the text after the last dot of the
 * final path part. system_file_path returns a name unchanged unless it holds a NUL byte, in which
 * case it throws QuenmarException.
 */
#include <gtest/gtest.h>

#include "platform/basic/filename.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    TEST(ExtensionFromFilename, TextAfterTheLastDotOfTheFileName)
    {
        struct Case
        {
            const char* filename;
            const char* extension;
        };
        for (const auto& c : {Case{"constraints.vtp", "vtp"}, Case{"data/x.csv", "csv"},
                 Case{"archive.tar.gz", "gz"}, Case{"no_extension", ""},
                 Case{"dir.d/no_extension", ""}, Case{"C:\\dir.d\\file.VTP", "VTP"},
                 Case{"trailing.", ""}, Case{".hidden", "hidden"}, Case{"", ""}})
        {
            SCOPED_TRACE(c.filename);
            EXPECT_EQ(extension_from_filename(c.filename), c.extension);
        }
    }

    TEST(SystemFilePath, PassesEveryNameButOneHoldingANulByte)
    {
        // Non-UTF-8 bytes, terminal escape sequences and backslashes pass through unchanged.
        for (const std::string name : {"data/x.csv", "", "caf\xe9 \x1b[2J.vtp", "a\\b.csv"})
        {
            EXPECT_EQ(system_file_path(name, "test::open"), name);
        }
        // Explicit lengths keep the NUL bytes, whether they sit in the middle, alone or last.
        for (const auto& name : {std::string{"precious.txt\0.csv", 17}, std::string{"\0", 1},
                 std::string{"x.csv\0", 6}})
        {
            SCOPED_TRACE(name.size());
            EXPECT_THROW(system_file_path(name, "test::open"), QuenmarException);
        }
    }
} // namespace orvel
