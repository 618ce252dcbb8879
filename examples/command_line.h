#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

// The small option parser of the example programs: "--name value" options,
// "--name" flags and "--help".
namespace orvel
{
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
        /// The value as a positive number; throws std::invalid_argument.
        double positive_number(absl::string_view name, double fallback) const;
        /// Comma-separated numbers ("4,5,6"); throws std::invalid_argument
        /// when the count is not one of the accepted ones or a field is not a
        /// finite number.
        std::vector<double> numbers(
            absl::string_view name, const std::vector<std::size_t>& accepted_counts) const;

        std::string usage() const;

    private:
        std::string program_summary_;
        std::string program_name_;
        std::vector<Option> options_;
        absl::flat_hash_map<std::string, std::string> values_;
    };

    /// Prints the files a program wrote ("Files in <absolute directory>:",
    /// then one name a line); nothing when it wrote none.
    void print_written_files(
        const std::filesystem::path& directory, const std::vector<std::string>& names);
} // namespace orvel
