#include "examples/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <absl/strings/numbers.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <absl/strings/str_split.h>

namespace orvel
{
    CommandLine::CommandLine(std::string program_summary, std::vector<Option> options)
        : program_summary_(std::move(program_summary)), options_(std::move(options))
    {
    }

    bool CommandLine::parse(int argc, char** argv)
    {
        program_name_ = argc > 0 ? argv[0] : "";
        for (int i = 1; i < argc; i++)
        {
            const absl::string_view argument{argv[i]};
            if (argument == "--help" || argument == "-h")
            {
                std::cout << usage();
                return false;
            }
            const auto option = std::find_if(options_.begin(), options_.end(),
                [argument](const Option& candidate) { return "--" + candidate.name == argument; });
            if (option == options_.end())
            {
                throw std::invalid_argument{
                    absl::StrCat("unknown option \"", argument, "\" (see --help)")};
            }
            if (option->value_name.empty())
            {
                values_[option->name] = "";
                continue;
            }
            if (i + 1 >= argc)
            {
                throw std::invalid_argument{absl::StrCat(argument, " needs a value")};
            }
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

    double CommandLine::positive_number(absl::string_view name, double fallback) const
    {
        const auto found = values_.find(name);
        if (found == values_.end())
        {
            return fallback;
        }
        double number = 0;
        if (!absl::SimpleAtod(found->second, &number) || !std::isfinite(number) || !(number > 0))
        {
            throw std::invalid_argument{
                absl::StrCat("--", name, " needs a positive number, not \"", found->second, "\"")};
        }
        return number;
    }

    std::vector<double> CommandLine::numbers(
        absl::string_view name, const std::vector<std::size_t>& accepted_counts) const
    {
        const auto text = value(name, "");
        std::vector<double> result;
        for (const auto field : absl::StrSplit(text, ','))
        {
            double number = 0;
            if (!absl::SimpleAtod(field, &number) || !std::isfinite(number))
            {
                throw std::invalid_argument{
                    absl::StrCat("--", name, ": \"", field, "\" is not a finite number")};
            }
            result.push_back(number);
        }
        if (std::find(accepted_counts.begin(), accepted_counts.end(), result.size())
            == accepted_counts.end())
        {
            throw std::invalid_argument{absl::StrCat("--", name, " needs ",
                absl::StrJoin(accepted_counts, " or "), " comma-separated numbers, not \"", text,
                "\"")};
        }
        return result;
    }

    std::string CommandLine::usage() const
    {
        auto text = absl::StrCat(program_summary_, "\n\nUsage: ", program_name_, " [options]\n");
        for (const auto& option : options_)
        {
            auto head = absl::StrCat("  --", option.name,
                option.value_name.empty() ? "" : absl::StrCat(" ", option.value_name));
            head.resize(std::max<std::size_t>(head.size() + 2, 28), ' ');
            absl::StrAppend(&text, head, option.help, "\n");
        }
        absl::StrAppend(&text, "  --help                    this text\n");
        return text;
    }

    void print_written_files(
        const std::filesystem::path& directory, const std::vector<std::string>& names)
    {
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
} // namespace orvel
