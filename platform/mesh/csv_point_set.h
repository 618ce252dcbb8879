#pragma once

#include <absl/strings/string_view.h>

#include <memory>
#include <string>

#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"

// Comma-separated point-set files, registered under "csv" (not exported).
//
// Format: a header line of column names, x, y[, z] (coordinates, in any
// case) then one column per double vertex attribute; then one point per
// line, fields separated by commas. A field may be enclosed in double quotes
// ("" inside for one quote); spaces around fields and blank lines are
// ignored; CRLF line ends and a UTF-8 byte-order mark are accepted.
namespace orvel
{
    namespace detail
    {
        template <index_t dimension>
        class CsvPointSetInput final : public PointSetInput<dimension>
        {
        public:
            explicit CsvPointSetInput(absl::string_view filename);
            std::unique_ptr<PointSet<dimension>> read() override;
        };

        template <index_t dimension>
        class CsvPointSetOutput final : public PointSetOutput<dimension>
        {
        public:
            explicit CsvPointSetOutput(absl::string_view filename);
            void write(const PointSet<dimension>& point_set) const override;
        };

        /// Parses the content of a CSV file; filename only names it in the
        /// messages. Throws QuenmarException naming the line at fault.
        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> read_csv_point_set(
            absl::string_view content, absl::string_view filename);

        /// The CSV text of the point set. Throws QuenmarException when an
        /// attribute name cannot be a column name (empty, a line break, or a
        /// coordinate name).
        template <index_t dimension>
        std::string write_csv_point_set(const PointSet<dimension>& point_set);
    } // namespace detail
} // namespace orvel
