#include "platform/basic/filename.h"

namespace orvel
{
    std::string extension_from_filename(absl::string_view filename)
    {
        const auto slash = filename.find_last_of("/\\");
        const auto base =
            slash == absl::string_view::npos ? filename : filename.substr(slash + 1);
        const auto dot = base.find_last_of('.');
        if (dot == absl::string_view::npos)
        {
            return {};
        }
        return std::string{base.substr(dot + 1)};
    }
} // namespace orvel
