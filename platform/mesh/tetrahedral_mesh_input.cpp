/*
 * Loads a tetrahedral solid from a .msh or .vtu file: load_tetrahedral_solid checks the extension,
 * reads the whole file and passes the content to the matching reader, whose parsed data goes to
 * build_solid. build_solid keeps only points some tetrahedron uses, renumbered in file order,
 * turns over negatively oriented tetrahedra and links adjacencies. A facet-sharing failure becomes
 * an exception naming the file's own element ids. Counts of turned, flat and dropped elements are
 * logged only once the solid has been built.
 */
#include "platform/mesh/tetrahedral_mesh_input.h"

#include <absl/strings/ascii.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/basic/filename.h"
#include "platform/basic/logger.h"
#include "platform/basic/printable_text.h"
#include "platform/mesh/detail/facet_sharing_error.h"
#include "platform/mesh/point_set_io.h"
#include "platform/mesh/tetrahedral_mesh_input_data.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    namespace
    {
        /// The solid of the parsed data: used points only, in file order;
        /// tetrahedra of negative volume turned over.
        std::unique_ptr<TetrahedralSolid<3>> build_solid(
            detail::TetrahedralMeshData&& data, absl::string_view filename)
        {
            const auto operation = detail::tetrahedral_input_operation;
            const auto name = printable_text(filename);
            // An empty element list throws before any mesh is created.
            if (data.tetrahedra.empty())
            {
                throw QuenmarException{"[", operation, "] File \"", name,
                                       "\" holds no tetrahedron"};
            }
            // Marks used points, then numbers them in file order: 5 points with 0, 2, 3 and 4 used
            // give {0, NO_ID, 1, 2, 3} and 4 vertices.
            std::vector<index_t> old2new(data.points.size(), NO_ID);
            for (const auto& tetrahedron : data.tetrahedra)
            {
                for (const auto vertex : tetrahedron)
                {
                    old2new[vertex] = 0;
                }
            }
            index_t nb_vertices{0};
            for (auto& vertex : old2new)
            {
                if (vertex != NO_ID)
                {
                    vertex = nb_vertices++;
                }
            }
            auto solid = TetrahedralSolid<3>::create();
            auto builder = TetrahedralSolidBuilder<3>::create(*solid);
            builder->create_vertices(nb_vertices);
            // Positions are set before any tetrahedron is created, since orienting each one needs
            // them.
            for (index_t old = 0; old < old2new.size(); old++)
            {
                if (old2new[old] != NO_ID)
                {
                    builder->set_point(old2new[old], data.points[old]);
                }
            }
            index_t nb_turned{0};
            index_t nb_flat{0};
            for (auto tetrahedron : data.tetrahedra)
            {
                // The tetrahedron is a copy, so data keeps its file numbering.
                for (auto& vertex : tetrahedron)
                {
                    vertex = old2new[vertex];
                }
                // Six times the signed volume, as SolidMesh orients.
                const auto& p0 = solid->point(tetrahedron[0]);
                const Vector3D e1{p0, solid->point(tetrahedron[1])};
                const Vector3D e2{p0, solid->point(tetrahedron[2])};
                const Vector3D e3{p0, solid->point(tetrahedron[3])};
                // Triple product of the three edges from p0, positive for the orientation
                // SolidMesh expects.
                const double volume = e1.dot(e2.cross(e3));
                if (volume < 0)
                {
                    // Swapping the last two vertices reverses the sign: a product of -6 becomes 6.
                    std::swap(tetrahedron[2], tetrahedron[3]);
                    nb_turned++;
                }
                else if (volume == 0)
                {
                    // Flat tetrahedra are kept as they are and only counted.
                    nb_flat++;
                }
                // Tetrahedra are created in data order, so solid polyhedron i is
                // data.tetrahedra[i]; the catch below relies on this to find element ids.
                builder->create_tetrahedron(tetrahedron);
            }
            try
            {
                builder->compute_polyhedron_adjacencies();
            }
            catch (const detail::FacetSharingError& error)
            {
                std::vector<std::uint64_t> ids;
                for (const auto tetrahedron : error.polyhedra())
                {
                    // Turns solid polyhedron indices into the ids the file gave its elements.
                    ids.push_back(data.element_ids[tetrahedron]);
                }
                throw QuenmarException{
                    "[",
                    operation,
                    "] File \"",
                    name,
                    "\": ",
                    detail::FacetSharingError::describe(error.kind(), data.element_names, ids)};
            }
            // Reached only when adjacencies were linked without error.
            if (nb_turned > 0)
            {
                Logger::log_warn(
                    "[", operation, "] File \"", name,
                    "\": tetrahedra of negative volume turned over: ", nb_turned);
            }
            if (nb_flat > 0)
            {
                Logger::log_warn("[", operation, "] File \"", name,
                                 "\": tetrahedra of zero volume: ", nb_flat);
            }
            // In the example above, one of 5 points is reported dropped.
            if (nb_vertices < data.points.size())
            {
                Logger::log_info("[", operation, "] File \"", name,
                                 "\": points used by no tetrahedron dropped: ",
                                 data.points.size() - nb_vertices);
            }
            return solid;
        }
    }  // namespace

    std::unique_ptr<TetrahedralSolid<3>> load_tetrahedral_solid(
        absl::string_view filename)
    {
        const auto operation = detail::tetrahedral_input_operation;
        // Lowercased so that "MESH.MSH" is accepted like "mesh.msh".
        const auto extension = absl::AsciiStrToLower(extension_from_filename(filename));
        if (extension != "msh" && extension != "vtu")
        {
            throw QuenmarException{
                "[",
                operation,
                "] File \"",
                printable_text(filename),
                "\": unknown extension \"",
                printable_text(extension),
                "\"; tetrahedral meshes are read from .msh and .vtu files"};
        }
        const auto content = detail::read_file(filename, operation);
        // The file is read once; the extension, already restricted to two values, chooses the
        // reader.
        return build_solid(extension == "msh"
                               ? detail::read_msh_tetrahedra(content, filename)
                               : detail::read_vtu_tetrahedra(content, filename),
                           filename);
    }
}  // namespace orvel
