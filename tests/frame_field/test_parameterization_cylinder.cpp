/*
 * Parameterizes a cylinder BRep fixture at two resolutions and gathers figures on its first Block.
 * These cover the singular facets of its tetrahedral mesh and the quality and volume coverage of
 * the extracted hexahedra. cylinder_figures fixes the order of calls: the frame field is
 * initialized before parameterization, and compute_parameterization runs before the attributes are
 * read and the hexahedra extracted. count_singular_facets and measure_hexahedra fill one
 * CylinderFigures record, which the test prints and checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_parameterization_checks.h"

namespace orvel
{
    namespace
    {
        struct CylinderFigures
        {
            // Tetrahedra in the Block mesh.
            index_t nb_tetrahedra{0};
            index_t nb_singular_facets{0};
            // Singular facets none of whose edges is shared with another singular facet.
            index_t nb_isolated_singular_facets{0};
            // Tetrahedra with exactly one singular facet.
            index_t nb_lone_singular_facets{0};
            // Tetrahedra with at least one singular facet.
            index_t nb_singular_tetrahedra{0};
            // Includes repeats of the same cell.
            index_t nb_hexahedra{0};
            index_t nb_distinct_hexahedra{0};
            // Volume of distinct hexahedra divided by the Block's tetrahedral volume; values above
            // 1 mean overlap.
            double covered_volume_share{0};
            // Starts at 1 to match the cap in test::scaled_jacobian.
            double min_scaled_jacobian{1};
            // Hexahedra whose scaled Jacobian is zero or negative.
            index_t nb_inverted{0};
        };

        /// Singular facets of a Block: how many, in how many tetrahedra, how
        /// many share none of their edges with another singular facet
        /// (singular facets gather along curves, so each has neighbours) and
        /// how many are the only one of a tetrahedron (the frame turns and
        /// jumps around the four facets of a tetrahedron compose to nothing,
        /// so a singularity that enters it leaves it).
        void count_singular_facets(const SolidMesh<3>& mesh,
                                   const VariableAttribute<bool>& flags,
                                   CylinderFigures& figures)
        {
            const auto& facets = mesh.facets();
            const auto facet_edges = [&](index_t facet)
            {
                // The three vertex pairs assume triangular facets.
                const auto vertices = facets.facet_vertices(facet);
                std::array<std::array<index_t, 2>, 3> edges;
                for (local_index_t e = 0; e < 3; e++)
                {
                    // Each edge is stored as a sorted vertex pair, so neighbouring facets that
                    // walk the edge in opposite directions produce the same key.
                    edges[e] = {{std::min(vertices[e], vertices[(e + 1) % 3]),
                                 std::max(vertices[e], vertices[(e + 1) % 3])}};
                }
                return edges;
            };
            absl::flat_hash_map<std::array<index_t, 2>, index_t> singular_facets_on_edge;
            for (index_t facet = 0; facet < facets.nb_facets(); facet++)
            {
                if (!flags.value(facet))
                {
                    continue;
                }
                figures.nb_singular_facets++;
                for (const auto& edge : facet_edges(facet))
                {
                    // After this pass each edge holds the number of singular facets that contain
                    // it.
                    singular_facets_on_edge[edge]++;
                }
            }
            for (index_t facet = 0; facet < facets.nb_facets(); facet++)
            {
                if (!flags.value(facet))
                {
                    continue;
                }
                const auto edges = facet_edges(facet);
                // A count of 1 on an edge means the facet itself is the only singular facet there.
                // A facet counts as isolated only if this holds for all three of its edges.
                figures.nb_isolated_singular_facets +=
                    std::all_of(edges.begin(), edges.end(),
                                [&](const std::array<index_t, 2>& edge)
                                { return singular_facets_on_edge.at(edge) == 1; });
            }
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                index_t nb_flagged{0};
                for (const auto& vertices : mesh.polyhedron_facets_vertices(t))
                {
                    // Each of the four faces is mapped back to its facet index, so the flags are
                    // read from the facet attribute.
                    nb_flagged +=
                        flags.value(facets.facet_from_vertices(vertices).value()) ? 1 : 0;
                }
                figures.nb_singular_tetrahedra += nb_flagged > 0 ? 1 : 0;
                figures.nb_lone_singular_facets += nb_flagged == 1 ? 1 : 0;
            }
        }

        void measure_hexahedra(const HybridSolid<3>& hexahedra, double size,
                               double block_volume, CylinderFigures& figures)
        {
            // The same cell found from several start tetrahedra is one
            // hexahedron: merge by centroid.
            test::PointMerger centroids{0.1 * size};
            double volume{0};
            figures.nb_hexahedra = hexahedra.nb_polyhedra();
            for (index_t h = 0; h < hexahedra.nb_polyhedra(); h++)
            {
                std::array<Point3D, 8> corners;
                Point3D centroid;
                for (local_index_t v = 0; v < 8; v++)
                {
                    corners[v] = hexahedra.point(hexahedra.polyhedron_vertex({h, v}));
                    // Averaging the eight corners with weight 1/8 each gives the centroid.
                    centroid = centroid + Vector3D{corners[v]} * 0.125;
                }
                const auto before = centroids.points().size();
                centroids.add(centroid);
                // Jacobian and inversion figures include repeated cells, so a duplicate of a bad
                // cell counts again.
                const double jacobian = test::scaled_jacobian(corners);
                figures.min_scaled_jacobian =
                    std::min(figures.min_scaled_jacobian, jacobian);
                figures.nb_inverted += jacobian <= 0 ? 1 : 0;
                // The merger grows only when the centroid is new, so each distinct cell adds its
                // volume once.
                if (centroids.points().size() > before)
                {
                    volume += test::hexahedron_volume(corners);
                }
            }
            figures.nb_distinct_hexahedra =
                static_cast<index_t>(centroids.points().size());
            figures.covered_volume_share = volume / block_volume;
        }

        CylinderFigures cylinder_figures(index_t cells, index_t k)
        {
            auto brep = fixtures::create_cylinder({cells});
            FrameField field{brep};
            FrameFieldSmoother{field}.initialize_frame_field();
            FrameFieldParameterization parameterization{field};
            // k = 4 gives a target hexahedron size of 0.25, and k = 7 gives about 0.143.
            const double size = 1. / k;
            parameterization.compute_parameterization(size);

            CylinderFigures figures;
            // Only the first Block of the fixture is measured.
            const auto& block = *brep.blocks().begin();
            const auto& mesh = block.get_mesh();
            figures.nb_tetrahedra = mesh.nb_polyhedra();
            count_singular_facets(mesh, *test::block_attributes(mesh).singularities,
                                  figures);
            double block_volume{0};
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                // The reference dynamic_cast throws std::bad_cast unless the Block mesh is
                // tetrahedral, since tetrahedron(t) is needed for the volume.
                block_volume += dynamic_cast<const TetrahedralSolid<3>&>(mesh)
                                    .tetrahedron(t)
                                    .volume();
            }
            const auto hexahedra = parameterization.extract_hexahedra();
            // The hexahedra are looked up by the Block's id, matching the block used for the
            // singular-facet counts.
            measure_hexahedra(*hexahedra.at(block.id()), size, block_volume, figures);
            return figures;
        }

        TEST(FrameFieldParameterizationCylinder, figures)
        {
            // Called before any frame field is built.
            VessariFrameField::initialize();
            for (const auto& [cells, k] :
                 std::vector<std::pair<index_t, index_t>>{{10, 4}, {14, 7}})
            {
                // Failures inside the loop are labelled with the cell count of the case that
                // produced them.
                SCOPED_TRACE("cells " + std::to_string(cells));
                const auto figures = cylinder_figures(cells, k);
                std::cout << "[ cylinder ] cells " << cells << " size 1/" << k << ": "
                          << figures.nb_tetrahedra << " tetrahedra, "
                          << figures.nb_singular_facets << " singular facets ("
                          << figures.nb_isolated_singular_facets << " isolated, "
                          << figures.nb_lone_singular_facets << " alone in their tetrahedron) in "
                          << figures.nb_singular_tetrahedra << " tetrahedra; "
                          << figures.nb_hexahedra << " hexahedra ("
                          << figures.nb_distinct_hexahedra << " distinct) covering "
                          << 100. * figures.covered_volume_share
                          << "% of the Block; min scaled Jacobian "
                          << figures.min_scaled_jacobian << ", " << figures.nb_inverted
                          << " inverted" << std::endl;
                // Singular facets come in chains through their tetrahedra.
                EXPECT_EQ(figures.nb_isolated_singular_facets, 0u);
                // Follows from the composition argument on count_singular_facets: a singularity
                // entering a tetrahedron must leave through another facet.
                EXPECT_EQ(figures.nb_lone_singular_facets, 0u);
                EXPECT_GT(figures.nb_distinct_hexahedra, 0u);
                // The 5% margin over full coverage allows some overlap between distinct hexahedra.
                EXPECT_LE(figures.covered_volume_share, 1.05);
            }
        }
    }  // namespace
}  // namespace orvel
