/*
 * Tests BRepGeometricModifier, which splits a Block edge at a given point and carries the split to
 * every Surface and Line on that edge. The tetrahedra it replaces stay in the mesh, marked
 * inactive, until clean() removes them. Counts tallies active tetrahedra, triangles and Line
 * edges, either all of them or only those on one edge given by its unique vertices. Taken before
 * each split, it predicts the split's effect: one new element for each element on the edge.
 * split_corner_edges and a random driver perform many splits, and volume, euler_characteristic and
 * check_model then confirm that geometry, topology and the model rules held. Later tests check
 * attributes, adjacency, the mappings returned by clean, which components a split reaches, and
 * refused splits that leave the model unchanged.
 */
#include "platform/modifier/brep_geometric_modifier.h"

#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "attribute/variable_attribute.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/model/brep_builder.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/fixtures/model_checker.h"

namespace orvel
{
    namespace
    {
        index_t unique_of(const BRep& brep, const Block3D& block, index_t vertex)
        {
            return brep.unique_vertex({block.component_id(), vertex});
        }

        // True when the element's vertices, mapped to unique vertices, include both ua and ub,
        // that is, when the element holds the edge ua–ub.
        template <typename Component, typename Vertices>
        bool has_both(const BRep& brep, const Component& component, const Vertices& vertices,
            index_t ua, index_t ub)
        {
            bool a{false};
            bool b{false};
            for (const auto vertex : vertices)
            {
                const auto unique = brep.unique_vertex({component.component_id(), vertex});
                a = a || unique == ua;
                b = b || unique == ub;
            }
            return a && b;
        }

        /// Element counts of a model, and the elements on one edge (given by
        /// its unique vertices), counted by brute force.
        struct Counts
        {
            index_t tetrahedra{0};
            index_t triangles{0};
            index_t line_edges{0};

            // Leaving ua as NO_ID counts every element; otherwise only elements holding both ends
            // count. A null modifier counts every tetrahedron, otherwise only active ones.
            // Triangles and Line edges are counted with no activity filter.
            Counts(const BRep& brep, const BRepGeometricModifier* modifier, index_t ua = NO_ID,
                index_t ub = NO_ID)
            {
                const bool all = ua == NO_ID;
                for (const auto& block : brep.blocks())
                {
                    const auto& mesh = block.mesh();
                    for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                    {
                        if ((!modifier || modifier->is_tetrahedron_active(block, t))
                            && (all || has_both(brep, block, mesh.polyhedron_vertices(t), ua, ub)))
                        {
                            tetrahedra++;
                        }
                    }
                }
                for (const auto& surface : brep.surfaces())
                {
                    const auto& mesh = surface.mesh();
                    for (index_t p = 0; p < mesh.nb_polygons(); p++)
                    {
                        if (all || has_both(brep, surface, mesh.polygon_vertices(p), ua, ub))
                        {
                            triangles++;
                        }
                    }
                }
                for (const auto& line : brep.lines())
                {
                    const auto& mesh = line.mesh();
                    for (index_t e = 0; e < mesh.nb_edges(); e++)
                    {
                        if (all || has_both(brep, line, mesh.edge_vertices(e), ua, ub))
                        {
                            line_edges++;
                        }
                    }
                }
            }
        };

        /// Splits every Block edge joining two Corner vertices at its
        /// midpoint, pass after pass over the tetrahedra, then cleans; the
        /// loop a frame field runs before building its solid. Returns the
        /// number of splits and the counts they imply: each split adds one
        /// unique vertex and one element per tetrahedron, triangle and Line
        /// edge on the edge.
        struct SplitOutcome
        {
            // Number of splits, and the sums of the element counts on each split edge taken just
            // before its split.
            index_t splits{0};
            index_t added_tetrahedra{0};
            index_t added_triangles{0};
            index_t added_line_edges{0};
        };

        SplitOutcome split_corner_edges(BRep& brep)
        {
            SplitOutcome outcome;
            BRepGeometricModifier modifier{brep};
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.mesh();
                // Each pass scans only the tetrahedra appended by the previous pass. end is fixed
                // before the loop, so tetrahedra created during a pass wait for the next one, and
                // the do-while ends after a pass that appends none.
                index_t start{0};
                do
                {
                    const auto end = mesh.nb_polyhedra();
                    for (index_t t = start; t < end; t++)
                    {
                        // Inactive tetrahedra have already been replaced by an earlier split.
                        if (!modifier.is_tetrahedron_active(block, t))
                        {
                            continue;
                        }
                        std::vector<index_t> corners;
                        // Stops at the first two Corner vertices found. The edge joining them is
                        // the one split, even if the tetrahedron holds more.
                        for (index_t k = 0; k < 4 && corners.size() < 2; k++)
                        {
                            const auto v = mesh.polyhedron_vertex({t, k});
                            if (brep.has_component_mesh_vertices(
                                    unique_of(brep, block, v), "Corner"))
                            {
                                corners.push_back(v);
                            }
                        }
                        if (corners.size() != 2)
                        {
                            continue;
                        }
                        const std::array<index_t, 2> edge{corners[0], corners[1]};
                        // Counted before the split, while the old elements on the edge are still
                        // present and active. Each of them gains one element, so these counts are
                        // exactly what the split adds.
                        const Counts around{brep, &modifier, unique_of(brep, block, edge[0]),
                            unique_of(brep, block, edge[1])};
                        outcome.splits++;
                        outcome.added_tetrahedra += around.tetrahedra;
                        outcome.added_triangles += around.triangles;
                        outcome.added_line_edges += around.line_edges;
                        // Splits at the edge's barycenter, which is its midpoint.
                        modifier.split_edge(block,
                            mesh.polyhedron_facet_edge_from_vertices(edge, t).value(),
                            mesh.edge_barycenter(edge));
                    }
                    start = end;
                } while (start != mesh.nb_polyhedra());
            }
            // Removes the inactive tetrahedra only once, after all passes are done.
            modifier.clean();
            return outcome;
        }

        // Sums signed tetrahedron volumes, each a triple product of three edge vectors over 6. For
        // a unit cube the tetrahedra add up to 1, and midpoint splits must not change the total.
        double volume(const BRep& brep)
        {
            double result{0};
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.mesh();
                for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                {
                    const auto v = mesh.polyhedron_vertices(t);
                    const Vector3D e1{mesh.point(v[0]), mesh.point(v[1])};
                    const Vector3D e2{mesh.point(v[0]), mesh.point(v[2])};
                    const Vector3D e3{mesh.point(v[0]), mesh.point(v[3])};
                    result += e1.dot(e2.cross(e3)) / 6;
                }
            }
            return result;
        }

        /// V - E + F - T of a Block mesh: 1 for a ball.
        int euler_characteristic(const SolidMesh<3>& mesh)
        {
            // Edges are deduplicated as sorted pairs and facets as sorted triples, since
            // neighbouring tetrahedra list them in different orders. A single tetrahedron gives 4
            // - 6 + 4 - 1 = 1.
            absl::flat_hash_set<std::array<index_t, 2>> edges;
            absl::flat_hash_set<std::array<index_t, 3>> facets;
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                for (const auto& edge : mesh.polyhedron_edges_vertices(t))
                {
                    edges.insert({std::min(edge[0], edge[1]), std::max(edge[0], edge[1])});
                }
                for (const auto& facet : mesh.polyhedron_facets_vertices(t))
                {
                    std::array<index_t, 3> sorted{facet[0], facet[1], facet[2]};
                    std::sort(sorted.begin(), sorted.end());
                    facets.insert(sorted);
                }
            }
            // Each term is cast to int, so a subtraction where E exceeds V cannot wrap around as
            // unsigned.
            return static_cast<int>(mesh.nb_vertices()) - static_cast<int>(edges.size())
                   + static_cast<int>(facets.size()) - static_cast<int>(mesh.nb_polyhedra());
        }

        void expect_valid(const BRep& brep)
        {
            // Reports each checker problem as its own failure.
            for (const auto& problem : fixtures::check_model(brep))
            {
                ADD_FAILURE() << problem;
            }
        }

        struct SplitCase
        {
            std::string name;
            std::function<BRep()> create;
            double volume;
            /// Closed forms for one cell per Block, where every vertex is a
            /// Corner and every mesh edge gets split once (NO_ID: unchecked).
            index_t unique_vertices;
            // For "two blocks 1" this gives 45 unique vertices, 11 faces of 8 triangles = 88
            // triangles, and 20 Lines of 2 edges = 40 Line edges.
            index_t triangles;
            index_t line_edges;
        };

        std::vector<SplitCase> split_cases()
        {
            std::vector<SplitCase> cases;
            // 1 cell: 8 Corners + 19 edges (12 sides, 6 face diagonals, 1
            // cube diagonal); 6 faces of 2 triangles with 4 sides split once
            // (+1 each) and a diagonal (+2); 12 Lines of 1 edge.
            cases.push_back({"box 1",
                [] {
                    return fixtures::create_box({1, 1., {}});
                },
                1., 27, 48, 24});
            cases.push_back({"box 2",
                [] {
                    return fixtures::create_box({2, 1., {}});
                },
                1., NO_ID, NO_ID, NO_ID});
            cases.push_back({"shifted box 1",
                [] {
                    // A cube of side 1e-3 far from the origin, with volume 1e-9.
                    return fixtures::create_box({1, 1e-3, Point3D{{1e3, -1e3, 7}}});
                },
                1e-9, 27, 48, 24});
            // 12 Corners + 2 x 19 - 5 shared edges; 11 faces; 20 Lines.
            cases.push_back({"two blocks 1",
                [] {
                    return fixtures::create_two_block_box({1, 1., {}});
                },
                2., 45, 88, 40});
            cases.push_back({"two blocks 4",
                [] {
                    return fixtures::create_two_block_box({4, 1., {}});
                },
                2., NO_ID, NO_ID, NO_ID});
            for (const index_t n : {1, 2, 3, 5})
            {
                // A one-cell cylinder is checked against the same closed forms as a one-cell box.
                cases.push_back({"cylinder " + std::to_string(n),
                    [n] {
                        return fixtures::create_cylinder({n, 2., {}});
                    },
                    NO_ID, n == 1 ? 27 : NO_ID, n == 1 ? 48 : NO_ID, n == 1 ? 24 : NO_ID});
            }
            return cases;
        }
    } // namespace

    TEST(BRepGeometricModifier, CornerEdgeSplitsGiveValidModels)
    {
        for (const auto& split_case : split_cases())
        {
            SCOPED_TRACE(split_case.name);
            auto brep = split_case.create();
            // A null modifier means every tetrahedron is counted.
            const Counts before{brep, nullptr};
            const auto nb_unique = brep.nb_unique_vertices();
            const double volume_before = volume(brep);
            const auto outcome = split_corner_edges(brep);

            expect_valid(brep);
            const Counts after{brep, nullptr};
            // Each split adds exactly one unique vertex.
            EXPECT_EQ(brep.nb_unique_vertices(), nb_unique + outcome.splits);
            EXPECT_EQ(after.tetrahedra, before.tetrahedra + outcome.added_tetrahedra);
            EXPECT_EQ(after.triangles, before.triangles + outcome.added_triangles);
            EXPECT_EQ(after.line_edges, before.line_edges + outcome.added_line_edges);
            if (split_case.unique_vertices != NO_ID)
            {
                EXPECT_EQ(brep.nb_unique_vertices(), split_case.unique_vertices);
                EXPECT_EQ(after.triangles, split_case.triangles);
                EXPECT_EQ(after.line_edges, split_case.line_edges);
            }
            // The tolerance scales with the volume above 1 and is absolute at 1e-12 below it,
            // which covers the 1e-9 box.
            EXPECT_NEAR(volume(brep), volume_before, 1e-12 * std::max(1., volume_before));
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.mesh();
                // Splitting must keep each Block a ball.
                EXPECT_EQ(euler_characteristic(mesh), 1);
                for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                {
                    index_t corners{0};
                    for (const auto v : mesh.polyhedron_vertices(t))
                    {
                        corners +=
                            brep.has_component_mesh_vertices(unique_of(brep, block, v), "Corner");
                    }
                    // After the loop, no tetrahedron keeps two Corner vertices, since such an edge
                    // would have been split.
                    EXPECT_LE(corners, 1u) << "tetrahedron " << t;
                }
            }
            // Nothing left to split.
            EXPECT_EQ(split_corner_edges(brep).splits, 0u);
        }
    }

    TEST(BRepGeometricModifier, RandomSplitsAcrossSharedAndEmbeddedSurfaces)
    {
        // Two Blocks with a shared Surface, a Surface and a Line inside the
        // second Block: split random edges of random active tetrahedra, with
        // the counts each split implies, then check the cleaned model.
        auto brep = fixtures::create_two_block_box({4, 1., {}});
        const Counts before{brep, nullptr};
        const auto nb_unique = brep.nb_unique_vertices();
        // The fixed seed makes the 300 splits reproducible.
        std::mt19937 random{7};
        BRepGeometricModifier modifier{brep};
        Counts expected{before};
        const index_t nb_splits{300};
        for (index_t split = 0; split < nb_splits; split++)
        {
            const auto& block = brep.blocks()[random() % 2];
            const auto& mesh = block.mesh();
            index_t t;
            // Draws until an active tetrahedron turns up. Active tetrahedra always remain, because
            // each split adds new ones.
            do
            {
                t = random() % mesh.nb_polyhedra();
            } while (!modifier.is_tetrahedron_active(block, t));
            // One of the tetrahedron's 6 edges, chosen at random.
            const auto edge = mesh.polyhedron_edges_vertices(t)[random() % 6];
            const Counts around{
                brep, &modifier, unique_of(brep, block, edge[0]), unique_of(brep, block, edge[1])};
            expected.tetrahedra += around.tetrahedra;
            expected.triangles += around.triangles;
            expected.line_edges += around.line_edges;
            const auto info = modifier.split_edge(block, edge, mesh.edge_barycenter(edge));
            // New unique vertices are numbered one after another from the original count.
            EXPECT_EQ(info.unique_vertex, nb_unique + split);
        }
        // Before clean, the active tetrahedra already match the prediction.
        const Counts active{brep, &modifier};
        EXPECT_EQ(active.tetrahedra, expected.tetrahedra);
        modifier.clean();
        const Counts after{brep, nullptr};
        EXPECT_EQ(after.tetrahedra, expected.tetrahedra);
        EXPECT_EQ(after.triangles, expected.triangles);
        EXPECT_EQ(after.line_edges, expected.line_edges);
        // At least one split reached a Line.
        EXPECT_GT(after.line_edges, before.line_edges);
        // The edits reached the Surface inside the second Block.
        EXPECT_GT(brep.surfaces()[brep.nb_surfaces() - 1].mesh().nb_polygons(), 8u);
        EXPECT_EQ(brep.nb_unique_vertices(), nb_unique + nb_splits);
        // The two unit Blocks keep their total volume of 2.
        EXPECT_NEAR(volume(brep), 2., 1e-12);
        for (const auto& block : brep.blocks())
        {
            EXPECT_EQ(euler_characteristic(block.mesh()), 1);
        }
        expect_valid(brep);
    }

    TEST(BRepGeometricModifier, SplitKeepsAttributesAndAdjacency)
    {
        auto brep = fixtures::create_box({1, 1., {}});
        const auto& block = brep.blocks()[0];
        const auto& mesh = block.mesh();
        auto tags =
            mesh.polyhedron_attribute_manager().find_or_create_attribute<VariableAttribute, double>(
                "tag", -1., {true, false});
        auto heights =
            mesh.vertex_attribute_manager().find_or_create_attribute<VariableAttribute, double>(
                "height", 0., {true, false});
        // Tags the 6 tetrahedra 0 to 5, and sets each vertex's height to its z.
        for (index_t t = 0; t < 6; t++)
        {
            tags->set_value(t, t);
        }
        for (index_t v = 0; v < mesh.nb_vertices(); v++)
        {
            heights->set_value(v, mesh.point(v).value(2));
        }

        BRepGeometricModifier modifier{brep};
        // The cube diagonal from vertex 0 to 7 is in all 6 tetrahedra and on
        // no Surface.
        const auto info = modifier.split_edge(block, {0, 7}, Point3D{{0.5, 0.5, 0.5}});
        // The cube diagonal touches only the Block, so the split makes one new vertex, which
        // becomes unique vertex 8.
        ASSERT_EQ(info.new_vertices.size(), 1u);
        EXPECT_EQ(info.unique_vertex, 8u);
        const auto m = info.new_vertices[0].vertex;
        EXPECT_EQ(brep.unique_vertex(info.new_vertices[0]), 8u);
        // Halfway between the heights 0 and 1 at the ends of the diagonal.
        EXPECT_DOUBLE_EQ(heights->value(m), 0.5);
        // Each of the 6 tetrahedra is replaced by 2 appended ones, 6 + 12 = 18. The originals
        // stay, marked inactive.
        ASSERT_EQ(mesh.nb_polyhedra(), 18u);
        for (index_t t = 0; t < 18; t++)
        {
            EXPECT_EQ(modifier.is_tetrahedron_active(block, t), t >= 6);
        }
        for (index_t t = 6; t < 18; t++)
        {
            // Old tetrahedron k becomes 6 + 2k and 7 + 2k, and both inherit its tag. For example,
            // tetrahedra 8 and 9 carry tag 1.
            EXPECT_EQ(tags->value(t), (t - 6) / 2);
            for (index_t f = 0; f < 4; f++)
            {
                // Adjacency among the new tetrahedra must point only to new ones and be symmetric.
                const auto adjacent = mesh.polyhedron_adjacent({t, f});
                if (adjacent)
                {
                    EXPECT_GE(*adjacent, 6u);
                    const auto back = mesh.polyhedron_adjacent_facet({t, f});
                    ASSERT_TRUE(back);
                    EXPECT_EQ(mesh.polyhedron_adjacent(*back), t);
                }
            }
        }

        const auto mappings = modifier.clean();
        // clean drops the 6 inactive tetrahedra and shifts the rest down. The mapping sends old 0
        // to NO_ID and old 6 to 0.
        ASSERT_EQ(mesh.nb_polyhedra(), 12u);
        EXPECT_EQ(tags->nb_values(), 12u);
        EXPECT_EQ(mappings.block_polyhedra.at(block.id())[0], NO_ID);
        EXPECT_EQ(mappings.block_polyhedra.at(block.id())[6], 0u);
        for (index_t t = 0; t < 12; t++)
        {
            EXPECT_EQ(tags->value(t), t / 2);
            EXPECT_TRUE(modifier.is_tetrahedron_active(block, t));
        }
        expect_valid(brep);
    }

    TEST(BRepGeometricModifier, SplitReachesEveryComponentOnTheEdge)
    {
        {
            SCOPED_TRACE("box side: Block, two Surfaces, one Line");
            auto brep = fixtures::create_box({1, 1., {}});
            BRepGeometricModifier modifier{brep};
            // Edge 0–1 lies in the Block, on two face Surfaces and on one Line, so it gets one new
            // vertex per component, all sharing one unique vertex. The point need not be the
            // midpoint.
            const auto info = modifier.split_edge(brep.blocks()[0], {0, 1}, Point3D{{0.25, 0, 0}});
            std::vector<std::string> types;
            for (const auto& vertex : info.new_vertices)
            {
                types.emplace_back(vertex.component_id.type().get());
                EXPECT_EQ(brep.unique_vertex(vertex), info.unique_vertex);
            }
            EXPECT_EQ(types, (std::vector<std::string>{"Block", "Surface", "Surface", "Line"}));
            modifier.clean();
            expect_valid(brep);
        }
        {
            SCOPED_TRACE("shared face diagonal: two Blocks and their Surface");
            auto brep = fixtures::create_two_block_box({1, 1., {}});
            const auto& block = brep.blocks()[0];
            // In the first Block, vertex 1 = (1, 0, 0) and 7 = (1, 1, 1).
            BRepGeometricModifier modifier{brep};
            // The diagonal of the shared face gets new vertices in both Blocks and in the shared
            // Surface, surfaces()[1], in that order.
            const auto info = modifier.split_edge(block, {1, 7}, Point3D{{1, 0.5, 0.5}});
            ASSERT_EQ(info.new_vertices.size(), 3u);
            EXPECT_EQ(info.new_vertices[0].component_id.id(), block.id());
            EXPECT_EQ(info.new_vertices[1].component_id.id(), brep.blocks()[1].id());
            EXPECT_EQ(info.new_vertices[2].component_id.id(), brep.surfaces()[1].id());
            modifier.clean();
            expect_valid(brep);
        }
    }

    TEST(BRepGeometricModifier, RefusesBadSplitsWithoutChange)
    {
        auto brep = fixtures::create_box({1, 1., {}});
        const auto& block = brep.blocks()[0];
        BRepGeometricModifier modifier{brep};
        const Point3D point{{0.5, 0.5, 0}};
        // Vertices 1 = (1, 0, 0) and 2 = (0, 1, 0) share no tetrahedron.
        const std::array<std::array<index_t, 2>, 3> bad_edges{{{1, 2}, {0, 8}, {3, 3}}};
        for (const auto& edge : bad_edges)
        {
            SCOPED_TRACE(edge[1]);
            EXPECT_THROW(modifier.split_edge(block, edge, point), QuenmarException);
            // A refused split must leave vertices, unique vertices and tetrahedra as they were.
            EXPECT_EQ(brep.nb_unique_vertices(), 8u);
            EXPECT_EQ(block.mesh().nb_vertices(), 8u);
            EXPECT_EQ(block.mesh().nb_polyhedra(), 6u);
        }
        // There is no tetrahedron 6 among the 6 numbered 0 to 5.
        EXPECT_THROW(
            modifier.split_edge(block, PolyhedronFacetEdge{{6, 0}, 0}, point), QuenmarException);
        modifier.clean();
        expect_valid(brep);
    }

    // Builds by hand a Block holding one hexahedron on the 8 corners of a unit cube. Splitting one
    // of its edges must be refused without adding a vertex.
    TEST(BRepGeometricModifier, RefusesNonTetrahedra)
    {
        BRep brep;
        BRepBuilder builder{brep};
        const auto& id = builder.add_block(HybridSolid<3>::create());
        auto& mesh = dynamic_cast<HybridSolid<3>&>(builder.block_mesh(id));
        auto mesh_builder = HybridSolidBuilder<3>::create(mesh);
        builder.create_unique_vertices(8);
        const auto component = brep.block(id).component_id();
        for (index_t v = 0; v < 8; v++)
        {
            // Vertices 1, 2, 5, 6 have x = 1, vertices 2, 3, 6, 7 have y = 1, and vertices 4 to 7
            // have z = 1.
            const double x = (v == 1 || v == 2 || v == 5 || v == 6) ? 1 : 0;
            const double y = (v == 2 || v == 3 || v == 6 || v == 7) ? 1 : 0;
            mesh_builder->create_point(Point3D{{x, y, v >= 4 ? 1. : 0.}});
            builder.set_unique_vertex({component, v}, v);
        }
        mesh_builder->create_hexahedron({0, 1, 2, 3, 4, 5, 6, 7});
        BRepGeometricModifier modifier{brep};
        EXPECT_THROW(
            modifier.split_edge(brep.block(id), {0, 1}, Point3D{{0.5, 0, 0}}), QuenmarException);
        EXPECT_EQ(mesh.nb_vertices(), 8u);
        EXPECT_EQ(brep.nb_unique_vertices(), 8u);
    }
} // namespace orvel
