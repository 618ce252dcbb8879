#include <gtest/gtest.h>

#include "platform/basic/filename.h"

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
} // namespace orvel
