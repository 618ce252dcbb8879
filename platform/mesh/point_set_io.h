#pragma once

#include <absl/strings/string_view.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/printable_text.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set.h"

// Pieces shared by the point-set readers and writers (not exported).
namespace orvel
{
    namespace detail
    {
        /// Everything a reader parsed, kept apart from any point set until the
        /// whole file has been checked.
        template <index_t dimension>
        struct PointSetColumns
        {
            std::vector<Point<dimension>> points;
            /// Name and one value per point, in file order.
            std::vector<std::pair<std::string, std::vector<double>>> attributes;
        };

        /// A new point set holding the columns: vertex i at points[i], each
        /// attribute a VariableAttribute<double> (default 0). Names must be
        /// distinct and not reserved (see reserved_attribute_name).
        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> build_point_set(PointSetColumns<dimension>&& columns);

        /// The VariableAttribute<double> of the vertices, sorted by name so
        /// that files do not depend on hash order.
        std::vector<std::pair<std::string, std::shared_ptr<VariableAttribute<double>>>>
        double_vertex_attributes(const VertexSet& mesh);

        /// True for the vertex attribute name the point set keeps its
        /// positions under; a file may not use it.
        bool reserved_attribute_name(absl::string_view name);

        /// The whole file, which must be a regular file once symbolic links
        /// are followed (require_regular_file: a device or a named pipe is
        /// refused, not read without end). Throws QuenmarException
        /// "[operation] Cannot open file "name": " or "... Cannot read file
        /// "name": " followed by the system's reason ("No such file or
        /// directory", "Permission denied", ...) or the refusal, and for a
        /// name holding a NUL byte (system_file_path).
        std::string read_file(absl::string_view filename, absl::string_view operation);
        /// Replaces the file by the content as a whole or not at all
        /// (FileReplacement, whose messages it throws).
        void write_file(
            absl::string_view filename, absl::string_view content, absl::string_view operation);

        /// Appends the shortest %.17g form of the value (locale independent):
        /// reading it back gives the same double.
        void append_double(std::string& out, double value);
        /// Parses a whole token as a double ("nan" and "inf" included);
        /// false when it is not exactly a number or a number beyond the
        /// double range such as 1e400.
        bool parse_double(absl::string_view token, double& value);

        /// The text in double quotes, cut after 40 bytes (a malformed file may
        /// hold megabyte-long fields) and made printable (printable_text).
        std::string quoted_excerpt(absl::string_view text);

        /// Line (from 1) holding the byte at that offset of the content.
        index_t line_of_offset(absl::string_view content, std::size_t offset);

        /// Throws "[operation] File "name", line n: " followed by the pieces;
        /// the name is made printable, text taken from the file must already
        /// be (quoted_excerpt, printable_text).
        template <typename... Pieces>
        [[noreturn]] void throw_read_error(absl::string_view operation, absl::string_view filename,
            index_t line, const Pieces&... pieces)
        {
            throw QuenmarException{"[", operation, "] File \"", printable_text(filename),
                "\", line ", line, ": ", pieces...};
        }
    } // namespace detail
} // namespace orvel
