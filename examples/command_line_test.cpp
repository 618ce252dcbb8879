/*
 * Table-driven check that every numeric and file-name option of the two example programs accepts
 * exactly the listed values and refuses the others with the exact message. readers() maps a key to
 * a lambda that reads the option as its program does; read() builds a CommandLine holding that one
 * valued option, parses a made-up argv, runs the lambda and returns its result as text or the
 * std::invalid_argument message. The test compares those strings with the accepted and refused
 * tables, so a change to a range, a count or the wording of a message shows up here.
 */
#include "examples/command_line.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

namespace
{
    using namespace orvel;

    using Reader = std::function<std::string(const CommandLine&)>;

    /// Every option of the two example programs that takes a number or a
    /// file name, read as the program reads it; the result as text.
    const std::map<std::string, Reader>& readers()
    {
        // Built once, on the first call, and shared by every row afterwards.
        static const std::map<std::string, Reader> readers{
            // frame_field_example (894: fixtures::max_box_cells()).
            {"cells", [](const CommandLine& o)
             { return absl::StrCat(o.whole_number("cells", 1, 894, 10)); }},
            {"size", [](const CommandLine& o)
             { return absl::StrCat(o.number("size", NumberRange::positive(), 0.)); }},
            {"sharp-angle",
             [](const CommandLine& o) {
                 return absl::StrCat(o.number("sharp-angle", {0., 180.}, 30.));
             }},
            // scalar_function_example: the per-axis options in 2D, --grid in 3D and
            // before the dimension is known too.
            {"grid",
             [](const CommandLine& o) {
                 // The high bound is one below the uint32 maximum, so "4294967294" passes and
                 // "4294967295" is refused.
                 return absl::StrJoin(o.whole_numbers("grid", 1, 4294967294u, {1, 2}), ",");
             }},
            {"grid 3D",
             [](const CommandLine& o) {
                 return absl::StrJoin(o.whole_numbers("grid", 1, 4294967294u, {1, 3}), ",");
             }},
            {"grid open",
             [](const CommandLine& o) {
                 return absl::StrJoin(o.whole_numbers("grid", 1, 4294967294u, {1, 2, 3}), ",");
             }},
            {"origin",
             [](const CommandLine& o) {
                 return absl::StrJoin(o.numbers("origin", NumberRange::finite(), {1, 2}), ",");
             }},
            {"cell",
             [](const CommandLine& o) {
                 return absl::StrJoin(o.numbers("cell", NumberRange::positive(), {1, 2}), ",");
             }},
            {"name",
             [](const CommandLine& o) { return o.file_name("name", ".vti", "scalar_function"); }},
        };
        return readers;
    }

    /// What an option reads from a value (none: the option is absent), as
    /// text, or the message of its refusal.
    std::string read(const std::string& reader, const char* value)
    {
        // The key's first word is the option's name, so "grid 3D" and "grid open" both read
        // --grid, each with its own accepted counts.
        const auto option = reader.substr(0, reader.find(' '));
        CommandLine options{"", {{option, "VALUE", ""}}};
        std::vector<std::string> arguments{"program"};
        if (value)
        {
            // With no value the argv holds only the program name, so the reader returns its
            // fallback.
            arguments.insert(arguments.end(), {"--" + option, value});
        }
        // argv points into the strings of arguments, which must stay alive until parse has
        // returned; data() gives a writable char* since C++17.
        std::vector<char*> argv;
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        // parse returns false only for --help, which no row passes.
        EXPECT_TRUE(options.parse(static_cast<int>(argv.size()), argv.data()));
        try
        {
            // at() throws std::out_of_range for a key missing from the table; that exception is
            // not caught here, so such a row fails the test.
            return readers().at(reader)(options);
        }
        catch (const std::invalid_argument& error)
        {
            // Only std::invalid_argument is turned into text, so each refusal must throw that type
            // to match its row.
            return error.what();
        }
    }

    struct Accepted
    {
        std::string reader;
        const char* value;
        std::string expected;
    };

    struct Refused
    {
        std::string reader;
        /// The message, up to ", got " and the value.
        std::string must;
        std::vector<std::string> values;
    };

    // The longest name that passes with ".vti" appended; the refused 252-byte name and the "at
    // most 251" in the message test the bound from both sides.
    const std::string longest_name(251, 'n');

    // Expected results are StrCat text, so numbers come back in its formatting: "007" gives "7",
    // "1e30" gives "1e+30", "2e3" gives "2000".
    const std::vector<Accepted> accepted{
        {"cells", nullptr, "10"},
        {"cells", "1", "1"},
        {"cells", "007", "7"},
        {"cells", "894", "894"},
        {"size", nullptr, "0"},
        {"size", "0.05", "0.05"},
        {"size", "1e30", "1e+30"},
        {"sharp-angle", nullptr, "30"},
        {"sharp-angle", "0", "0"},
        {"sharp-angle", "180", "180"},
        {"sharp-angle", "22.5", "22.5"},
        {"grid", "3", "3"},
        {"grid", "3,4", "3,4"},
        {"grid", "4294967294", "4294967294"},
        {"grid 3D", "3,4,5", "3,4,5"},
        {"grid open", "3,4,5", "3,4,5"},
        {"grid open", "3,4", "3,4"},
        {"origin", "-1.5,2e3", "-1.5,2000"},
        {"origin", "0", "0"},
        {"cell", "0.5,0.25", "0.5,0.25"},
        {"name", nullptr, "scalar_function"},
        {"name", "fit", "fit"},
        {"name", ".hidden", ".hidden"},
        {"name", longest_name.c_str(), longest_name},
    };

    // Every value of a row must give the same message; the test appends ", got " and the value,
    // with "" standing for an empty value.
    const std::vector<Refused> refused{
        {"cells",
         "--cells must be a whole number from 1 to 894",
         {"895", "0", "1.9", "4294967297", "18446744073709551617", "1e30", "-3", "+3", " 3", "3x",
          ""}},
        {"size",
         "--size must be a number above 0",
         {"0", "-0", "-1", "0x10", "inf", "nan", "1e999", "0.5 ", "1,5", ""}},
        {"sharp-angle", "--sharp-angle must be a number from 0 to 180", {"180.5", "-1", "30deg"}},
        {"grid",
         "--grid must be 1 or 2 whole numbers from 1 to 4294967294 separated by commas",
         {"4294967295", "4294967297", "1.5", "0,3", "3,", "3,4,5"}},
        {"grid 3D",
         "--grid must be 1 or 3 whole numbers from 1 to 4294967294 separated by commas",
         {"3,4"}},
        {"grid open",
         "--grid must be 1, 2 or 3 whole numbers from 1 to 4294967294 separated by commas",
         {"3,4,5,6", "0"}},
        {"origin", "--origin must be 1 or 2 finite numbers separated by commas", {"1,nan", "1;2"}},
        {"cell", "--cell must be 1 or 2 numbers above 0 separated by commas", {"0.5,0", "-1"}},
        {"name",
         "--name must be a plain file name (not empty, \".\" or \"..\", no \"/\", at most 251 "
         "bytes long)",
         {"../keep", "a/b", "", ".", "..", "/", std::string(252, 'n')}},
    };

    // Each row runs under SCOPED_TRACE, so a failure names the option and the value that caused
    // it.
    TEST(CommandLine, every_numeric_and_file_name_option_reads_strictly)
    {
        for (const auto& row : accepted)
        {
            SCOPED_TRACE(absl::StrCat(row.reader, " ", row.value ? row.value : "(absent)"));
            EXPECT_EQ(read(row.reader, row.value), row.expected);
        }
        for (const auto& row : refused)
        {
            for (const auto& value : row.values)
            {
                SCOPED_TRACE(absl::StrCat(row.reader, " ", value));
                // Empty text is spelled as shown() spells it in CommandLine's messages.
                EXPECT_EQ(read(row.reader, value.c_str()),
                          absl::StrCat(row.must, ", got ", value.empty() ? "\"\"" : value));
            }
        }
    }
}  // namespace
