/*
 * Holds the helpers that the point-set readers and writers share: reading a whole file, replacing
 * one as a whole, writing and parsing doubles, quoting file text in messages and turning byte
 * offsets into line numbers. A reader is meant to parse everything into PointSetColumns and only
 * then call build_point_set, so a failed parse leaves no half-built point set. A writer lists
 * attributes with double_vertex_attributes, formats values with append_double and hands the text
 * to write_file.
 */
#include "platform/mesh/point_set_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <absl/strings/ascii.h>
#include <absl/strings/numbers.h>
#include <absl/strings/str_cat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/basic/file_replacement.h"
#include "platform/basic/filename.h"
#include "platform/basic/regular_file.h"
#include "platform/mesh/point_set_builder.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            /// Closes the descriptor when reading ends, thrown or not.
            struct ClosedOnExit
            {
                int descriptor;
                ~ClosedOnExit() { ::close(descriptor); }
            };
        }  // namespace

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> build_point_set(PointSetColumns<dimension>&& columns)
        {
            auto point_set = PointSet<dimension>::create();
            auto builder = PointSetBuilder<dimension>::create(*point_set);
            const auto nb_points = static_cast<index_t>(columns.points.size());
            // All vertices are created before any position is set, so set_point only writes
            // indices below nb_points.
            builder->create_vertices(nb_points);
            for (index_t v = 0; v < nb_points; v++)
            {
                builder->set_point(v, columns.points[v]);
            }
            auto& attributes = point_set->vertex_attribute_manager();
            for (auto& column : columns.attributes)
            {
                // The default 0 is overwritten for every vertex below; each column must hold at
                // least nb_points values, read by vertex index.
                auto attribute =
                    attributes.template find_or_create_attribute<VariableAttribute, double>(
                        column.first, 0., AttributeProperties{});
                for (index_t v = 0; v < nb_points; v++)
                {
                    attribute->set_value(v, column.second[v]);
                }
            }
            return point_set;
        }

        template std::unique_ptr<PointSet<2>> build_point_set(PointSetColumns<2>&&);
        template std::unique_ptr<PointSet<3>> build_point_set(PointSetColumns<3>&&);

        std::vector<std::pair<std::string, std::shared_ptr<VariableAttribute<double>>>>
        double_vertex_attributes(const VertexSet& mesh)
        {
            const auto& attributes = mesh.vertex_attribute_manager();
            auto names = attributes.attribute_names();
            // Sorting fixes the output order, so the manager's own order is not relied on.
            std::sort(names.begin(), names.end());
            std::vector<std::pair<std::string, std::shared_ptr<VariableAttribute<double>>>> result;
            for (auto& name : names)
            {
                // The cast yields null for attributes of any other type, which are left out.
                if (auto attribute = std::dynamic_pointer_cast<VariableAttribute<double>>(
                        attributes.find_attribute_base(name)))
                {
                    // names is a local copy, so its strings can be moved into the result.
                    result.emplace_back(std::move(name), std::move(attribute));
                }
            }
            return result;
        }

        bool reserved_attribute_name(absl::string_view name)
        {
            return name == "points";
        }

        std::string read_file(absl::string_view filename, absl::string_view operation)
        {
            // errno is read when fail runs, right after the failing call, so the message gives
            // that call's error.
            const auto fail = [&](absl::string_view action)
            {
                const auto reason = std::generic_category().message(errno);
                throw QuenmarException{"[",    operation,  "] Cannot ",
                                       action, " file \"", printable_text(filename),
                                       "\": ", reason};
            };
            // Without blocking, so that a named pipe is refused rather than
            // waited on (no effect on a regular file).
            const int descriptor = ::open(system_file_path(filename, operation).c_str(),
                                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (descriptor < 0)
            {
                fail("open");
            }
            // Set up only after a successful open and before any later throw, so every exit from
            // here on closes the descriptor.
            const ClosedOnExit closer{descriptor};
            struct stat status;
            if (::fstat(descriptor, &status) != 0)
            {
                fail("read");
            }
            require_regular_file(status, filename, operation, "read");
            // One byte beyond the size, so that a file at its size ends in one
            // call; a file that grows meanwhile is read to its end.
            std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
            // Bytes read so far. Example: a 10-byte file gets an 11-byte buffer; the first read
            // returns 10 and the second 0, ending with size 10. Had it grown to 11 bytes, the
            // buffer would fill and double to 22.
            std::size_t size{0};
            while (true)
            {
                if (size == content.size())
                {
                    // Doubling keeps the number of resizes small for a file that keeps growing.
                    content.resize(2 * content.size());
                }
                const auto count = ::read(descriptor, &content[size], content.size() - size);
                if (count == 0)
                {
                    break;
                }
                if (count < 0)
                {
                    // A read interrupted by a signal is retried rather than reported.
                    if (errno == EINTR)
                    {
                        continue;
                    }
                    fail("read");
                }
                size += static_cast<std::size_t>(count);
            }
            // Drops the spare tail so the result holds exactly the bytes read.
            content.resize(size);
            return content;
        }

        void write_file(
            absl::string_view filename, absl::string_view content, absl::string_view operation)
        {
            FileReplacement file{filename, operation};
            file.write(content);
            // Only commit makes the content the file; a write that throws never reaches it.
            file.commit();
        }

        void append_double(std::string& out, double value)
        {
            // %.17g round-trips every double; to_chars avoids the C locale.
            std::array<char, 32> buffer;
            // General format with precision 17 gives at most 17 significant digits plus a sign, a
            // point and an exponent such as e-308, well within 32 bytes.
            const auto end = std::to_chars(
                buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 17)
                                 .ptr;
            out.append(buffer.data(), end);
        }

        bool parse_double(absl::string_view token, double& value)
        {
            if (token.empty() || !absl::SimpleAtod(token, &value))
            {
                return false;
            }
            // A literal with digits reads as inf only when it lies beyond the
            // double range (1e400): refused rather than silently replaced.
            return !std::isinf(value)
                   || std::none_of(token.begin(), token.end(), absl::ascii_isdigit);
        }

        std::string quoted_excerpt(absl::string_view text)
        {
            constexpr std::size_t max_length = 40;
            // Short text is quoted whole.
            if (text.size() <= max_length)
            {
                return absl::StrCat("\"", printable_text(text), "\"");
            }
            // Cut before a character, not inside one: back over up to three
            // UTF-8 continuation bytes.
            auto length = max_length;
            // text[length] is the first byte left out; text holds more than 40 bytes, so it
            // exists. Example: bytes 40 and 39 continuation, 38 not: length stops at 38 and 38
            // bytes are kept.
            while (length > max_length - 3
                   && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            {
                length--;
            }
            return absl::StrCat("\"", printable_text(text.substr(0, length)), "...\"");
        }

        index_t line_of_offset(absl::string_view content, std::size_t offset)
        {
            // Clamping lets an offset at or past the end name the last line.
            offset = std::min(offset, content.size());
            return 1
                   + static_cast<index_t>(
                       std::count(content.begin(), content.begin() + offset, '\n'));
        }
    } // namespace detail
} // namespace orvel
