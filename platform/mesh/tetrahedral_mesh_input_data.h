#pragma once

#include <absl/strings/string_view.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/geometry/point.h"

// The readers behind load_tetrahedral_solid (not exported).
namespace orvel
{
    namespace detail
    {
        /// Operation named by every message of the tetrahedral mesh readers.
        inline constexpr absl::string_view tetrahedral_input_operation =
            "load_tetrahedral_solid";

        /// What a reader parsed, kept apart from any solid until the whole
        /// file has been checked.
        struct TetrahedralMeshData
        {
            /// Every point of the file, in file order.
            std::vector<Point3D> points;
            /// Indices into points, four distinct ones per tetrahedron.
            std::vector<std::array<index_t, 4>> tetrahedra;
            /// What the file calls each tetrahedron (element tags, cell
            /// indices), to name them in the messages.
            std::vector<std::uint64_t> element_ids;
            /// "elements", "cells".
            absl::string_view element_names;
        };

        /// Parses the content of a Gmsh 4.1 ASCII file; filename only names
        /// it in the messages (see load_tetrahedral_solid for what is read
        /// and refused).
        TetrahedralMeshData read_msh_tetrahedra(absl::string_view content,
                                                absl::string_view filename);

        /// Parses the content of a VTK XML UnstructuredGrid file; same rules.
        TetrahedralMeshData read_vtu_tetrahedra(absl::string_view content,
                                                absl::string_view filename);

        inline bool has_repeated_vertex(const std::array<index_t, 4>& tetrahedron)
        {
            for (index_t i = 0; i < 4; i++)
            {
                for (index_t j = i + 1; j < 4; j++)
                {
                    if (tetrahedron[i] == tetrahedron[j])
                    {
                        return true;
                    }
                }
            }
            return false;
        }
    }  // namespace detail
}  // namespace orvel
