#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

// The small option parser of the example programs: "--name value" options,
// "--name" flags and "--help".
namespace orvel
{
    /// The numbers a real-valued option accepts: finite numbers from `low` to
    /// `high`, `low` itself refused when `above_low`.
    struct NumberRange
    {
        double low{std::numeric_limits<double>::lowest()};
        double high{std::numeric_limits<double>::max()};
        bool above_low{false};

        static NumberRange finite() { return {}; }
        static NumberRange positive() { return {0., std::numeric_limits<double>::max(), true}; }
    };

    class CommandLine
    {
    public:
        struct Option
        {
            std::string name;
            /// Empty for a flag, else the value's placeholder in the usage.
            std::string value_name;
            std::string help;
        };

        CommandLine(std::string program_summary, std::vector<Option> options);

        /// Parses the arguments. Returns false after printing the usage for
        /// --help; throws std::invalid_argument for an unknown option or a
        /// missing value.
        bool parse(int argc, char** argv);

        bool has(absl::string_view name) const;
        /// The value given, or the fallback when the option is absent.
        std::string value(absl::string_view name, absl::string_view fallback) const;

        /// The numeric getters read the whole value strictly and return the
        /// fallback when the option is absent. They throw std::invalid_argument
        /// in the user's terms ("--cells must be a whole number from 1 to 894,
        /// got 1.9") for anything else: other characters, a number out of the
        /// range, a field count not in `accepted_counts`.

        /// A whole number written in decimal digits alone, from low to high.
        std::uint32_t whole_number(absl::string_view name, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t fallback) const;
        /// Comma-separated whole numbers ("4,5,6"), each from low to high.
        std::vector<std::uint32_t> whole_numbers(
            absl::string_view name, std::uint32_t low, std::uint32_t high,
            const std::vector<std::size_t>& accepted_counts) const;
        /// A finite decimal number ("-1.5e3"; no hexadecimal, "inf" or "nan")
        /// in the range.
        double number(absl::string_view name, const NumberRange& range, double fallback) const;
        /// Comma-separated numbers ("0.5,-1"), each as number() reads it.
        std::vector<double> numbers(absl::string_view name, const NumberRange& range,
                                    const std::vector<std::size_t>& accepted_counts) const;

        /// The value as a file name once `extension` is appended: a plain
        /// name (see is_plain_file_name), so that the file stays in the output
        /// directory. Throws std::invalid_argument otherwise.
        std::string file_name(absl::string_view name, absl::string_view extension,
                              absl::string_view fallback) const;

        std::string usage() const;

    private:
        std::string program_summary_;
        std::string program_name_;
        std::vector<Option> options_;
        absl::flat_hash_map<std::string, std::string> values_;
    };

    /// "1.5 GiB".
    std::string gibibytes(double bytes);

    /// Refuses, before any work, a run that option `name` makes too large for
    /// the memory available_memory_bytes() reports: throws std::runtime_error
    /// "--cells 894 makes 4287101904 tetrahedra, whose run needs about 5.2 GiB
    /// of memory (about 1300 bytes a tetrahedron), and 3.1 GiB are available"
    /// when `count` × `bytes_each` is more.
    void check_memory(const CommandLine& options, absl::string_view name, std::uint64_t count,
                      absl::string_view things, absl::string_view work, double bytes_each,
                      absl::string_view per);

    /// The --output option of the example programs, whose files OutputFiles
    /// writes into the directory (by default ./`default_directory`).
    CommandLine::Option output_option(absl::string_view default_directory);

    /// Prints the files a program wrote ("Files in <absolute directory>:",
    /// then one name a line); nothing when it wrote none.
    void print_written_files(const std::filesystem::path& directory,
                             const std::vector<std::string>& names);
}  // namespace orvel
