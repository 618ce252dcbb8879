#pragma once

#include <absl/strings/string_view.h>

#include <memory>
#include <string>

#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"

// VTK XML PolyData point-set files, registered under "vtp" (not exported).
//
// Written: one Piece whose Points hold the coordinates (z = 0 in 2D, VTK
// points having three components), whose Verts make one vertex cell per point
// (so that ParaView draws them) and whose PointData hold one Float64 array per
// double vertex attribute, all in ASCII.
// Read: the single Piece's Points and its one-component PointData arrays, in
// ASCII of any numeric type; arrays of several components are skipped with a
// warning, cells are ignored. Binary and appended data are refused. A 2D
// point set needs every z to be 0.
namespace orvel
{
    namespace detail
    {
        template <index_t dimension>
        class VtpPointSetInput final : public PointSetInput<dimension>
        {
        public:
            explicit VtpPointSetInput(absl::string_view filename);
            std::unique_ptr<PointSet<dimension>> read() override;
        };

        template <index_t dimension>
        class VtpPointSetOutput final : public PointSetOutput<dimension>
        {
        public:
            explicit VtpPointSetOutput(absl::string_view filename);
            void write(const PointSet<dimension>& point_set) const override;
        };

        /// Parses the content of a .vtp file; filename only names it in the
        /// messages. Throws QuenmarException naming the line and the element
        /// at fault.
        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> read_vtp_point_set(
            absl::string_view content, absl::string_view filename);
    } // namespace detail
} // namespace orvel
