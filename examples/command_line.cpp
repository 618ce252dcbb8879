/*
 * Parses "--name value" options and "--name" flags into a map from name to text, then reads that
 * text on demand as a whole number, a real number, a comma-separated list of either, or a plain
 * file name, throwing std::invalid_argument with a message in the option's own terms. parse must
 * run first: the getters only look up values_, which parse fills, and usage prints the
 * program_name_ that parse takes from argv[0]. Each getter pairs a rule (WholeRule or RealRule),
 * which reads one field and names the numbers it accepts, with read_one or read_list, which turn a
 * failed read into the message. The free helpers weigh a run against available memory, describe
 * the --output option and list written files.
 */
#include "examples/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <absl/strings/ascii.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <absl/strings/str_split.h>
#include <absl/types/optional.h>

#include "examples/output_files.h"
#include "platform/basic/available_memory.h"

namespace orvel
{
    namespace
    {
        // Empty text is shown as "" so that a message ends in ", got """ rather than in nothing.
        std::string shown(absl::string_view text)
        {
            return text.empty() ? std::string{"\"\""} : std::string{text};
        }

        /// Whole numbers in decimal digits alone ("12", "007"; not "+1",
        /// "1.0" or "1e3"), from low to high.
        struct WholeRule
        {
            // Returns nullopt for text that is not all decimal digits, that overflows 64 bits, or
            // that lies outside low to high; "007" reads as 7, while "+3", " 3" and "-3" fail the
            // digit check.
            absl::optional<std::uint32_t> read(absl::string_view text) const
            {
                if (text.empty() || !std::all_of(text.begin(), text.end(), absl::ascii_isdigit))
                {
                    return absl::nullopt;
                }
                // 64 bits, so that "4294967297" is out of range, not wrapped.
                std::uint64_t number = 0;
                const auto end = text.data() + text.size();
                const auto result = std::from_chars(text.data(), end, number);
                // from_chars reports result_out_of_range past 2^64 - 1, so "18446744073709551617"
                // is refused here instead of wrapping.
                if (result.ec != std::errc{} || result.ptr != end || number < low || number > high)
                {
                    return absl::nullopt;
                }
                // The cast keeps every bit, because number is at most high, itself a uint32.
                return static_cast<std::uint32_t>(number);
            }

            // The words that follow "must be a" in a message, e.g. "whole number from 1 to 894",
            // or the plural for a list.
            std::string noun(bool plural) const
            {
                return absl::StrCat(plural ? "whole numbers" : "whole number", " from ", low,
                                    " to ", high);
            }

            // Both bounds are inclusive.
            std::uint32_t low;
            std::uint32_t high;
        };

        /// Finite numbers in the C locale's decimal notation, in a range.
        struct RealRule
        {
            // from_chars in its default format takes no leading "+", no space and no "0x" prefix
            // ("0x10" reads "0" and stops, so ptr != end); "inf" and "nan" parse but fail
            // isfinite, and "1e999" fails with an out-of-range error.
            absl::optional<double> read(absl::string_view text) const
            {
                double number = 0;
                const auto end = text.data() + text.size();
                const auto result = std::from_chars(text.data(), end, number);
                if (text.empty() || result.ec != std::errc{} || result.ptr != end ||
                    !std::isfinite(number) || number < range.low || number > range.high ||
                    (range.above_low && number == range.low))
                {
                    return absl::nullopt;
                }
                return number;
            }

            // Picks the wording by which bounds differ from finite(): a changed high gives "from
            // low to high", a changed low alone gives "above" or "of at least", and neither gives
            // "finite numbers".
            std::string noun(bool plural) const
            {
                const char* word = plural ? "numbers" : "number";
                const auto unbounded = NumberRange::finite();
                if (range.high != unbounded.high)
                {
                    return absl::StrCat(word, " from ", range.low, " to ", range.high);
                }
                if (range.low != unbounded.low)
                {
                    return absl::StrCat(word, range.above_low ? " above " : " of at least ",
                                        range.low);
                }
                return absl::StrCat("finite ", word);
            }

            NumberRange range;
        };

        /// "1", "1 or 2", "1, 2 or 3".
        std::string alternatives(const std::vector<std::size_t>& counts)
        {
            // No counts give "" and one count gives just that count, e.g. "1".
            if (counts.size() < 2)
            {
                return absl::StrJoin(counts, "");
            }
            // {1, 2, 3} joins all but the last as "1, 2", then appends " or 3".
            return absl::StrCat(absl::StrJoin(counts.begin(), counts.end() - 1, ", "), " or ",
                                counts.back());
        }

        // Returns the rule's value when it reads the whole text, else throws "--name must be a
        // <noun>, got <text>".
        template <typename Rule>
        auto read_one(absl::string_view name, absl::string_view text, const Rule& rule)
        {
            const auto number = rule.read(text);
            if (!number)
            {
                throw std::invalid_argument{absl::StrCat("--", name, " must be a ",
                                                         rule.noun(false), ", got ", shown(text))};
            }
            return *number;
        }

        template <typename Rule>
        auto read_list(absl::string_view name, absl::string_view text, const Rule& rule,
                       const std::vector<std::size_t>& accepted_counts)
        {
            // The element type is the one inside the rule's optional: uint32 for WholeRule, double
            // for RealRule.
            std::vector<typename decltype(rule.read(text))::value_type> result;
            bool valid = true;
            // Splitting "" yields one empty field, so an empty or absent value is refused; "3,"
            // yields "3" and "", and is refused for its empty field.
            for (const auto field : absl::StrSplit(text, ','))
            {
                const auto number = rule.read(field);
                // Every field is still read after a bad one, with 0 as its placeholder, so that a
                // bad field and a wrong count throw the same message.
                valid = valid && number.has_value();
                result.push_back(number.value_or(0));
            }
            if (!valid || std::find(accepted_counts.begin(), accepted_counts.end(),
                                    result.size()) == accepted_counts.end())
            {
                throw std::invalid_argument{
                    absl::StrCat("--", name, " must be ", alternatives(accepted_counts), " ",
                                 rule.noun(true), " separated by commas, got ", shown(text))};
            }
            return result;
        }
    }  // namespace

    CommandLine::CommandLine(std::string program_summary, std::vector<Option> options)
        : program_summary_(std::move(program_summary)), options_(std::move(options))
    {
    }

    bool CommandLine::parse(int argc, char** argv)
    {
        // Kept for the "Usage:" line.
        program_name_ = argc > 0 ? argv[0] : "";
        for (int i = 1; i < argc; i++)
        {
            const absl::string_view argument{argv[i]};
            // --help is acted on only when the loop reaches it; options before it are already
            // stored.
            if (argument == "--help" || argument == "-h")
            {
                std::cout << usage();
                return false;
            }
            const auto option = std::find_if(options_.begin(), options_.end(),
                                             [argument](const Option& candidate)
                                             { return "--" + candidate.name == argument; });
            if (option == options_.end())
            {
                throw std::invalid_argument{
                    absl::StrCat("unknown option \"", argument, "\" (see --help)")};
            }
            if (option->value_name.empty())
            {
                // A flag stores empty text; has() tests presence only.
                values_[option->name] = "";
                continue;
            }
            if (i + 1 >= argc)
            {
                throw std::invalid_argument{absl::StrCat(argument, " needs a value")};
            }
            // The next argument is taken as the value even when it begins with "--"; a repeated
            // option overwrites, so its last value wins.
            values_[option->name] = argv[++i];
        }
        return true;
    }

    bool CommandLine::has(absl::string_view name) const
    {
        return values_.contains(name);
    }

    std::string CommandLine::value(absl::string_view name, absl::string_view fallback) const
    {
        const auto found = values_.find(name);
        return found == values_.end() ? std::string{fallback} : found->second;
    }

    std::uint32_t CommandLine::whole_number(absl::string_view name, std::uint32_t low,
                                            std::uint32_t high, std::uint32_t fallback) const
    {
        // The fallback is returned without the range check, since read_one runs only when the
        // option was given.
        return has(name) ? read_one(name, value(name, ""), WholeRule{low, high}) : fallback;
    }

    std::vector<std::uint32_t> CommandLine::whole_numbers(
        absl::string_view name, std::uint32_t low, std::uint32_t high,
        const std::vector<std::size_t>& accepted_counts) const
    {
        // No fallback here: an absent option reads as "", which read_list refuses.
        return read_list(name, value(name, ""), WholeRule{low, high}, accepted_counts);
    }

    double CommandLine::number(absl::string_view name, const NumberRange& range,
                               double fallback) const
    {
        return has(name) ? read_one(name, value(name, ""), RealRule{range}) : fallback;
    }

    std::vector<double> CommandLine::numbers(absl::string_view name, const NumberRange& range,
                                             const std::vector<std::size_t>& accepted_counts) const
    {
        return read_list(name, value(name, ""), RealRule{range}, accepted_counts);
    }

    std::string CommandLine::file_name(absl::string_view name, absl::string_view extension,
                                       absl::string_view fallback) const
    {
        // A fallback name goes through the same check as a given one.
        auto text = value(name, fallback);
        // The name is checked alone and with the extension, so that appending the extension cannot
        // take the file out of the directory or past the length limit.
        if (!is_plain_file_name(text) || !is_plain_file_name(absl::StrCat(text, extension)))
        {
            throw std::invalid_argument{absl::StrCat(
                "--", name,
                " must be a plain file name (not empty, \".\" or \"..\", no \"/\", at most ",
                max_file_name_bytes - std::min(extension.size(), max_file_name_bytes),
                " bytes long), got ", shown(text))};
        }
        return text;
    }

    std::string CommandLine::usage() const
    {
        auto text = absl::StrCat(program_summary_, "\n\nUsage: ", program_name_, " [options]\n");
        for (const auto& option : options_)
        {
            auto head =
                absl::StrCat("  --", option.name,
                             option.value_name.empty() ? "" : absl::StrCat(" ", option.value_name));
            // Pads each head to 28 columns, or two spaces past a longer one: "  --cells N" (11
            // characters) becomes 28, a 30-character head becomes 32.
            head.resize(std::max<std::size_t>(head.size() + 2, 28), ' ');
            absl::StrAppend(&text, head, option.help, "\n");
        }
        // Written out by hand with the same 28-column padding.
        absl::StrAppend(&text, "  --help                    this text\n");
        return text;
    }

    std::string gibibytes(double bytes)
    {
        char text[32];
        // Divides by 2^30 and keeps one decimal: 1610612736 bytes print as "1.5 GiB"; the buffer
        // has room for any double's digits here.
        std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024. * 1024. * 1024.));
        return text;
    }

    void check_memory(const CommandLine& options, absl::string_view name, std::uint64_t count,
                      absl::string_view things, absl::string_view work, double bytes_each,
                      absl::string_view per)
    {
        // Computed in double so that a large count times bytes_each cannot overflow an integer;
        // needed equal to available still passes.
        const double needed = static_cast<double>(count) * bytes_each;
        const double available = available_memory_bytes();
        if (needed > available)
        {
            throw std::runtime_error{absl::StrCat(
                "--", name, " ", options.value(name, ""), " makes ", count, " ", things, ", whose ",
                work, " needs about ", gibibytes(needed), " of memory (about ", bytes_each,
                " bytes ", per, "), and ", gibibytes(available), " are available")};
        }
    }

    CommandLine::Option output_option(absl::string_view default_directory)
    {
        // The continuation lines start with 28 spaces so that they line up under the help column
        // that usage() pads to.
        return {"output", "DIR",
                absl::StrCat(
                    "directory of the VTK files (default ./", default_directory,
                    "), checked before\n"
                    "                            any work; once all are written they replace "
                    "the files of the same\n"
                    "                            names together, keeping their owner and mode; "
                    "other files stay")};
    }

    void print_written_files(const std::filesystem::path& directory,
                             const std::vector<std::string>& names)
    {
        // Nothing, not even the header, when no file was written.
        if (names.empty())
        {
            return;
        }
        std::printf("Files in %s:\n", std::filesystem::absolute(directory).c_str());
        for (const auto& name : names)
        {
            std::printf("  %s\n", name.c_str());
        }
    }
}  // namespace orvel
