/*
 * Tests solid meshes made of tetrahedra cut from a structured box, and a small hybrid solid of two
 * hexahedra and a tetrahedron. Each answer is checked against a brute-force recomputation from the
 * per-polyhedron facet and edge lists. Facets and edges are compared as sorted vertex keys, so
 * vertex order and rotation do not matter. The Recorded struct stores each element's barycenter in
 * attributes before an edit, so later checks can confirm that values still follow their elements.
 * Parameterized suites run over box sizes and over solids with missing, one-way, mismatched or
 * extra links, and each listing is compared with the one from the same solid built without links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"
#include "tests/mesh/structured_solid.h"

namespace orvel
{
    namespace
    {
        // Bound for the Newell normal length of the hexahedron quads, whose exact value is 2.
        constexpr double tolerance = 1e-12;

        using VertexKey = std::vector<index_t>;

        // Copies the vertices and sorts them, so two listings of the same facet or edge in any
        // order give equal keys. For example, {5, 2, 9} becomes {2, 5, 9}. The result works as a
        // std::set or std::map key.
        VertexKey sorted(absl::Span<const index_t> vertices)
        {
            VertexKey key(vertices.begin(), vertices.end());
            std::sort(key.begin(), key.end());
            return key;
        }

        /// Facets in order of first appearance, computed by brute force.
        std::vector<VertexKey> reference_facets(const SolidMesh3D& solid)
        {
            // Keeps the first-appearance order of the facets, while the set below filters out
            // repeats.
            std::vector<VertexKey> facets;
            std::set<VertexKey> seen;
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                for (const auto& facet : solid.polyhedron_facets_vertices(p))
                {
                    // insert().second is true only the first time a key is seen. A facet shared by
                    // two polyhedra is therefore placed where its first polyhedron lists it. The
                    // stored key is the sorted form, not the mesh's own vertex order.
                    if (seen.insert(sorted(facet)).second)
                    {
                        facets.push_back(sorted(facet));
                    }
                }
            }
            return facets;
        }

        /// Number of polyhedra having each facet.
        std::map<VertexKey, index_t> facet_uses(const SolidMesh3D& solid)
        {
            // A count of 1 means exactly one polyhedron lists the facet, which makes it a border
            // facet. A count of 2 means it is shared. A polyhedron listing the same vertex set
            // twice counts twice on its own.
            std::map<VertexKey, index_t> uses;
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                for (const auto& facet : solid.polyhedron_facets_vertices(p))
                {
                    uses[sorted(facet)]++;
                }
            }
            return uses;
        }

        // Mean of the points of the given vertices. It is used both for the values Recorded stores
        // and to recompute those values after an edit, so the two always come out of the same
        // arithmetic.
        Point3D barycenter(const SolidMesh3D& solid, absl::Span<const index_t> vertices)
        {
            Point3D sum;
            for (const auto vertex : vertices)
            {
                sum += solid.point(vertex);
            }
            return sum / static_cast<double>(vertices.size());
        }

        /// Every link goes back, across a facet with the same vertices; the
        /// border facets are exactly those that one polyhedron has.
        void expect_consistent_adjacency(const SolidMesh3D& solid)
        {
            // Counts are taken once for the whole solid; the loops below look up each facet's key
            // in them.
            const auto uses = facet_uses(solid);
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                for (local_index_t f = 0; f < solid.nb_polyhedron_facets(p); f++)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "polyhedron " << p << " facet " << int(f));
                    const PolyhedronFacet facet{p, f};
                    const auto key = sorted(solid.polyhedron_facet_vertices(facet));
                    const auto across = solid.polyhedron_adjacent_facet(facet);
                    // The border flag and the missing link must agree.
                    EXPECT_EQ(solid.is_polyhedron_facet_on_border(facet), !across);
                    // A facet listed by more than one polyhedron must be linked, and a facet
                    // listed once must not be.
                    EXPECT_EQ(uses.at(key) == 1, !across);
                    if (!across)
                    {
                        continue;
                    }
                    // The facet found across a link must belong to the polyhedron reported by
                    // polyhedron_adjacent. It must have the same vertex set, and it must link back
                    // to p.
                    EXPECT_EQ(across->polyhedron_id,
                              solid.polyhedron_adjacent(facet).value());
                    EXPECT_EQ(sorted(solid.polyhedron_facet_vertices(*across)), key);
                    EXPECT_EQ(solid.polyhedron_adjacent(*across).value(), p);
                }
            }
        }

        // n cubed, used for the vertex count (n + 1)^3 and the tetrahedron count 6 n^3.
        index_t cube(index_t n)
        {
            return n * n * n;
        }

        // The parameter n is the number of unit cubes along each side of the box.
        class StructuredSolid : public ::testing::TestWithParam<index_t>
        {
        };

        TEST_P(StructuredSolid, AdjacencyMatchesEveryInnerFacet)
        {
            const auto n = GetParam();
            // The returned solid has no links checked here until the builder computes them below.
            const auto solid = test::structured_tetrahedral_solid(n);
            EXPECT_EQ(solid->type_name(), "TetrahedralSolid3D");
            // Each unit cube is cut into six tetrahedra. For n = 2 that gives 48.
            ASSERT_EQ(solid->nb_polyhedra(), 6 * cube(n));
            TetrahedralSolidBuilder3D::create(*solid)->compute_polyhedron_adjacencies();
            expect_consistent_adjacency(*solid);
            index_t nb_border{0};
            for (index_t p = 0; p < solid->nb_polyhedra(); p++)
            {
                // Every polyhedron here is a tetrahedron, so each has exactly four facets.
                for (local_index_t f = 0; f < 4; f++)
                {
                    if (!solid->is_polyhedron_facet_on_border({p, f}))
                    {
                        continue;
                    }
                    nb_border++;
                    // A border facet lies in a face of the box.
                    const auto center =
                        barycenter(*solid, solid->polyhedron_facet_vertices({p, f}));
                    bool on_box{false};
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        // The comparisons are exact. All three vertices of a facet on the plane x
                        // = 0 (or x = n) share that coordinate, so their mean is exactly 0 (or 3n
                        // / 3 = n).
                        on_box =
                            on_box || center.value(axis) == 0. || center.value(axis) == n;
                    }
                    EXPECT_TRUE(on_box);
                }
            }
            // Each of the six box faces holds n * n squares, each split into two triangles. That
            // gives 12 n^2, for example 12 when n = 1.
            EXPECT_EQ(nb_border, 12 * n * n);
        }

        TEST_P(StructuredSolid, FacetAndEdgeCountsSatisfyEuler)
        {
            const auto n = GetParam();
            const auto solid = test::structured_tetrahedral_solid(n);
            solid->enable_facets();
            solid->enable_edges();
            solid->enable_edges();
            // Worked case n = 1: 8 vertices and 6 tetrahedra. The edges are 12 + 6 + 1 = 19 and
            // the facets are (24 + 12) / 2 = 18. Then 8 - 19 + 18 - 6 = 1.
            const auto nb_vertices = cube(n + 1);
            const auto nb_tetrahedra = 6 * cube(n);
            // Axis edges, one diagonal per square face, one per cube.
            const auto nb_edges =
                3 * n * (n + 1) * (n + 1) + 3 * n * n * (n + 1) + cube(n);
            // Four per tetrahedron, inner ones counted twice.
            const auto nb_facets = (4 * nb_tetrahedra + 12 * n * n) / 2;
            EXPECT_EQ(solid->nb_vertices(), nb_vertices);
            EXPECT_EQ(solid->edges().nb_edges(), nb_edges);
            EXPECT_EQ(solid->facets().nb_facets(), nb_facets);
            // A ball: V - E + F - T = 1.
            EXPECT_EQ(static_cast<int>(nb_vertices) - static_cast<int>(nb_edges) +
                          static_cast<int>(nb_facets) - static_cast<int>(nb_tetrahedra),
                      1);
        }

        TEST_P(StructuredSolid, PolyhedraAroundVertexMatchesBruteForce)
        {
            const auto n = GetParam();
            const auto solid = test::structured_tetrahedral_solid(n);
            // expected[v] collects polyhedra in increasing index order. The equality below
            // therefore also requires polyhedra_around_vertex to list them in that order.
            std::vector<std::vector<index_t>> expected(solid->nb_vertices());
            for (index_t p = 0; p < solid->nb_polyhedra(); p++)
            {
                for (const auto vertex : solid->polyhedron_vertices(p))
                {
                    expected[vertex].push_back(p);
                }
            }
            for (index_t v = 0; v < solid->nb_vertices(); v++)
            {
                SCOPED_TRACE(v);
                const auto around = solid->polyhedra_around_vertex(v);
                EXPECT_EQ(std::vector<index_t>(around.begin(), around.end()),
                          expected[v]);
            }
            // The corners on the cut diagonal are in all six tetrahedra.
            EXPECT_EQ(solid->polyhedra_around_vertex(0).size(), 6u);
            EXPECT_EQ(solid->polyhedra_around_vertex(solid->nb_vertices() - 1).size(),
                      6u);
        }

        // Box sizes 1, 2 and 3, giving 6, 48 and 162 tetrahedra.
        INSTANTIATE_TEST_SUITE_P(Cubes, StructuredSolid, ::testing::Values(1, 2, 3));

        TEST(SolidMesh, TetrahedraArePositiveWithOutwardFacets)
        {
            const auto solid = test::structured_tetrahedral_solid(2);
            for (index_t p = 0; p < solid->nb_polyhedra(); p++)
            {
                SCOPED_TRACE(p);
                // Positive signed volume is the orientation convention that the outward-facet
                // check below relies on.
                EXPECT_GT(solid->tetrahedron(p).signed_volume(), 0.);
                for (local_index_t f = 0; f < 4; f++)
                {
                    const PolyhedronFacet facet{p, f};
                    // Facet f is opposite local vertex f.
                    EXPECT_FALSE(solid->vertex_in_polyhedron(
                                     p, solid->polyhedron_vertex({p, f})) != f);
                    for (local_index_t k = 0; k < 3; k++)
                    {
                        // polyhedron_facet_vertex_id gives local vertex ids inside the polyhedron.
                        // None of them may be f, the vertex opposite this facet.
                        EXPECT_NE(solid->polyhedron_facet_vertex_id({facet, k}), f);
                    }
                    const auto& a =
                        solid->point(solid->polyhedron_facet_vertex({facet, 0}));
                    const auto& b =
                        solid->point(solid->polyhedron_facet_vertex({facet, 1}));
                    const auto& c =
                        solid->point(solid->polyhedron_facet_vertex({facet, 2}));
                    // (b - a) x (c - a) points to the side from which a, b, c turn
                    // counterclockwise.
                    const auto normal = Vector3D{a, b}.cross(Vector3D{a, c});
                    // Vector from the opposite vertex to the facet. A positive dot product with
                    // the normal means the facet vertices are ordered counterclockwise as seen
                    // from outside.
                    const Vector3D outward{solid->point(solid->polyhedron_vertex({p, f})),
                                           a};
                    EXPECT_GT(normal.dot(outward), 0.);
                }
            }
        }

        TEST(SolidMesh, NumbersFacetsAndEdgesByFirstAppearance)
        {
            const auto solid = test::structured_tetrahedral_solid(2);
            solid->enable_facets();
            solid->enable_edges();
            const auto& facets = solid->facets();
            // Brute-force list in first-appearance order, so facet f must equal expected[f].
            const auto expected = reference_facets(*solid);
            ASSERT_EQ(facets.nb_facets(), expected.size());
            for (index_t f = 0; f < facets.nb_facets(); f++)
            {
                SCOPED_TRACE(f);
                auto vertices = facets.facet_vertices(f);
                EXPECT_EQ(sorted(vertices), expected[f]);
                // Found from any order of its vertices.
                std::sort(vertices.begin(), vertices.end());
                do
                {
                    EXPECT_EQ(facets.facet_from_vertices(vertices).value(), f);
                } while (std::next_permutation(vertices.begin(), vertices.end()));
            }
            // The first facet keeps the vertex order of tetrahedron 0's facet 0.
            EXPECT_EQ(facets.facet_vertices(0), solid->polyhedron_facet_vertices({0, 0}));
            // Corners 0, 1 and the far corner 26 bound no facet.
            EXPECT_FALSE(facets.facet_from_vertices({0, 1, 26}));
            // Two vertices never name a facet.
            EXPECT_FALSE(facets.facet_from_vertices({0, 1}));

            const auto& edges = solid->edges();
            std::set<VertexKey> seen;
            index_t next{0};
            // Edges are checked in first-appearance order, the same way reference_facets orders
            // facets, with next as the expected edge index.
            for (index_t p = 0; p < solid->nb_polyhedra(); p++)
            {
                for (const auto& edge : solid->polyhedron_edges_vertices(p))
                {
                    if (!seen.insert(sorted(edge)).second)
                    {
                        continue;
                    }
                    SCOPED_TRACE(next);
                    const auto& vertices = edges.edge_vertices(next);
                    // Edge vertices are stored with the smaller index first, whatever order the
                    // polyhedron lists them in.
                    EXPECT_LT(vertices[0], vertices[1]);
                    EXPECT_EQ(VertexKey(vertices.begin(), vertices.end()), sorted(edge));
                    // Lookup also works with the vertices swapped.
                    EXPECT_EQ(edges.edge_from_vertices({edge[1], edge[0]}).value(), next);
                    next++;
                }
            }
            EXPECT_EQ(edges.nb_edges(), next);
            // Opposite corners of the 2^3 box are not joined by any edge; cube diagonals stay
            // within one cube.
            EXPECT_FALSE(edges.edge_from_vertices({0, 26}));
        }

        TEST(SolidMesh, ComputedAdjacencyKeepsExistingLinks)
        {
            const auto solid = test::structured_tetrahedral_solid(1);
            auto builder = SolidMeshBuilder3D::create(*solid);
            // A link set by hand stays, whatever it says.
            builder->set_polyhedron_adjacent({0, 0}, 5);
            builder->compute_polyhedron_adjacencies();
            EXPECT_EQ(solid->polyhedron_adjacent({0, 0}).value(), 5u);
            // After the link is removed the facet is a border, so recomputing now fills it with
            // the correct neighbour.
            builder->unset_polyhedron_adjacent({0, 0});
            EXPECT_TRUE(solid->is_polyhedron_facet_on_border({0, 0}));
            builder->compute_polyhedron_adjacencies();
            expect_consistent_adjacency(*solid);
        }

        TEST(SolidMesh, FindsFacetEdgesAndVertices)
        {
            const auto solid = test::structured_tetrahedral_solid(1);
            const auto vertices = solid->polyhedron_vertices(3);
            for (const auto& edge : solid->polyhedron_edges_vertices(3))
            {
                // Returns a facet of polyhedron 3 holding the edge, plus the local edge id within
                // it.
                const auto found = solid->polyhedron_facet_edge_from_vertices(edge, 3);
                ASSERT_TRUE(found);
                const auto& facet = found->polyhedron_facet;
                EXPECT_EQ(facet.polyhedron_id, 3u);
                // Local edge k of a triangular facet runs from facet vertex k to facet vertex (k +
                // 1) mod 3, as these two lookups assume.
                const auto v0 = solid->polyhedron_facet_vertex({facet, found->edge_id});
                const auto v1 =
                    solid->polyhedron_facet_vertex({facet, (found->edge_id + 1) % 3});
                EXPECT_EQ(sorted(std::array<index_t, 2>{v0, v1}), sorted(edge));
            }
            for (local_index_t k = 0; k < 4; k++)
            {
                EXPECT_EQ(solid->vertex_in_polyhedron(3, vertices[k]).value(), k);
            }
            // A vertex missing from the tetrahedron.
            index_t missing{0};
            // Smallest vertex index that polyhedron 3 does not use.
            while (std::find(vertices.begin(), vertices.end(), missing) != vertices.end())
            {
                missing++;
            }
            EXPECT_FALSE(solid->vertex_in_polyhedron(3, missing));
            EXPECT_FALSE(
                solid->polyhedron_facet_edge_from_vertices({vertices[0], missing}, 3));
            // The result sqrt(3) shows that vertices 0 and 7 are opposite corners of the unit
            // cube, (0,0,0) and (1,1,1), whose midpoint is checked next.
            EXPECT_DOUBLE_EQ(solid->edge_length({0, 7}), std::sqrt(3.));
            EXPECT_EQ(solid->edge_barycenter({0, 7}), (Point3D{{0.5, 0.5, 0.5}}));
        }

        // Attributes that record what each element is, to check after edits.
        struct Recorded
        {
            // Enables facets and edges on a const solid so their attributes exist. It then stores
            // each element's barycenter, or its point for vertices. Elements created later keep
            // the default (-1, -1, -1), which the split test uses to tell new elements from
            // surviving ones.
            explicit Recorded(const SolidMesh3D& solid)
            {
                solid.enable_facets();
                solid.enable_edges();
                polyhedron = solid.polyhedron_attribute_manager()
                                 .find_or_create_attribute<VariableAttribute, Point3D>(
                                     "center", Point3D{{-1., -1., -1.}}, {true, false});
                facet = solid.facets()
                            .facet_attribute_manager()
                            .find_or_create_attribute<VariableAttribute, Point3D>(
                                "center", Point3D{{-1., -1., -1.}}, {true, false});
                edge = solid.edges()
                           .edge_attribute_manager()
                           .find_or_create_attribute<VariableAttribute, Point3D>(
                               "center", Point3D{{-1., -1., -1.}}, {true, false});
                vertex = solid.vertex_attribute_manager()
                             .find_or_create_attribute<VariableAttribute, Point3D>(
                                 "center", Point3D{{-1., -1., -1.}}, {true, false});
                for (index_t p = 0; p < solid.nb_polyhedra(); p++)
                {
                    polyhedron->set_value(
                        p, barycenter(solid, solid.polyhedron_vertices(p)));
                }
                for (index_t f = 0; f < solid.facets().nb_facets(); f++)
                {
                    facet->set_value(f,
                                     barycenter(solid, solid.facets().facet_vertices(f)));
                }
                for (index_t e = 0; e < solid.edges().nb_edges(); e++)
                {
                    edge->set_value(e, barycenter(solid, solid.edges().edge_vertices(e)));
                }
                for (index_t v = 0; v < solid.nb_vertices(); v++)
                {
                    vertex->set_value(v, solid.point(v));
                }
            }

            /// Every element carries the value recorded for it (no element was
            /// created since). The value counts are read before facets() and
            /// edges() could bring the lists up to date: a deletion keeps them
            /// in step by itself.
            void expect_in_step(const SolidMesh3D& solid) const
            {
                const auto nb_facet_values = facet->nb_values();
                const auto nb_edge_values = edge->nb_values();
                // The value counts must equal the element counts, so no attribute was left longer
                // or shorter by the edit.
                ASSERT_EQ(polyhedron->nb_values(), solid.nb_polyhedra());
                ASSERT_EQ(nb_facet_values, solid.facets().nb_facets());
                ASSERT_EQ(nb_edge_values, solid.edges().nb_edges());
                ASSERT_EQ(vertex->nb_values(), solid.nb_vertices());
                for (index_t p = 0; p < solid.nb_polyhedra(); p++)
                {
                    const auto center = barycenter(solid, solid.polyhedron_vertices(p));
                    EXPECT_EQ(polyhedron->value(p), center);
                }
                for (index_t f = 0; f < solid.facets().nb_facets(); f++)
                {
                    const auto center =
                        barycenter(solid, solid.facets().facet_vertices(f));
                    EXPECT_EQ(facet->value(f), center);
                }
                for (index_t e = 0; e < solid.edges().nb_edges(); e++)
                {
                    const auto center = barycenter(solid, solid.edges().edge_vertices(e));
                    EXPECT_EQ(edge->value(e), center);
                }
                for (index_t v = 0; v < solid.nb_vertices(); v++)
                {
                    EXPECT_EQ(vertex->value(v), solid.point(v));
                }
                // The facet list must hold no stale entries: its size matches a fresh brute-force
                // count.
                EXPECT_EQ(solid.facets().nb_facets(), reference_facets(solid).size());
            }

            // Attributes are shared_ptr handles, so they can be read after the solid is edited and
            // still see its current state.
            std::shared_ptr<VariableAttribute<Point3D>> polyhedron;
            std::shared_ptr<VariableAttribute<Point3D>> facet;
            std::shared_ptr<VariableAttribute<Point3D>> edge;
            std::shared_ptr<VariableAttribute<Point3D>> vertex;
        };

        TEST(SolidMesh, DeletionKeepsEveryAttributeInStep)
        {
            const index_t n = 2;
            const auto solid = test::structured_tetrahedral_solid(n);
            // Links are computed first so that deletion has links to renumber, which
            // expect_consistent_adjacency then checks.
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->compute_polyhedron_adjacencies();
            const Recorded recorded{*solid};

            // Remove the cubes whose i index is 0: the half x < 1.
            std::vector<bool> to_delete(solid->nb_polyhedra());
            for (index_t p = 0; p < solid->nb_polyhedra(); p++)
            {
                // p / 6 is the cube index and % n its i index. For n = 2, cubes 0, 2, 4 and 6 go,
                // 24 of the 48 tetrahedra.
                to_delete[p] = (p / 6) % n == 0;
            }
            const auto old2new = builder->delete_polyhedra(to_delete);
            EXPECT_EQ(solid->nb_polyhedra(), 6 * n * n * n / 2);
            // Polyhedron 6, the first tetrahedron of cube 1, is the first one kept, so it becomes
            // 0. Deleted ones map to NO_ID.
            EXPECT_EQ(old2new[6], 0u);
            EXPECT_EQ(old2new[0], NO_ID);
            expect_consistent_adjacency(*solid);
            recorded.expect_in_step(*solid);

            // The vertices with x = 0 are isolated now.
            const auto vertex_old2new = builder->delete_isolated_vertices();
            // The (n + 1)^2 = 9 vertices on x = 0 go, leaving 27 - 9 = 18.
            EXPECT_EQ(solid->nb_vertices(), (n + 1) * (n + 1) * n);
            EXPECT_EQ(vertex_old2new[0], NO_ID);
            // Vertex 1, at x = 1, is the first one kept.
            EXPECT_EQ(vertex_old2new[1], 0u);
            for (index_t v = 0; v < solid->nb_vertices(); v++)
            {
                EXPECT_GE(solid->point(v).value(0), 1.);
                EXPECT_FALSE(solid->is_vertex_isolated(v));
            }
            expect_consistent_adjacency(*solid);
            recorded.expect_in_step(*solid);
            // New vertex 0 (old vertex 1) is the first corner of cube 1, the only cube left around
            // it.
            EXPECT_EQ(solid->polyhedra_around_vertex(0).size(), 6u);
        }

        TEST(SolidMesh, SplittingATetrahedronKeepsSurvivingFacetAttributes)
        {
            const auto solid = test::structured_tetrahedral_solid(1);
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->compute_polyhedron_adjacencies();
            const Recorded recorded{*solid};
            // Split the diagonal edge 0-7 of tetrahedron 0 at its midpoint m:
            // (a, b, c, d) becomes (m, b, c, d) and (a, b, c, m). The other
            // tetrahedra keep edge 0-7 and the facets around it.
            const auto tetrahedron = solid->polyhedron_vertices(0);
            // m gets the next free vertex index, so it is larger than every old vertex.
            const auto m = builder->create_point(
                solid->edge_barycenter({tetrahedron[0], tetrahedron[3]}));
            builder->set_polyhedron_vertex({0, 0}, m);
            builder->create_tetrahedron(
                {tetrahedron[0], tetrahedron[1], tetrahedron[2], m});
            // Every old edge survives; the four edges of m are new.
            const auto& edges = solid->edges();
            // n = 1 has 19 edges. The new ones are m-a, m-b, m-c and m-d.
            EXPECT_EQ(edges.nb_edges(), 19u + 4u);
            for (index_t e = 0; e < edges.nb_edges(); e++)
            {
                const auto& vertices = edges.edge_vertices(e);
                // A new edge always ends at m: edges store the smaller index first, and m is the
                // largest index.
                const bool fresh = vertices[1] == m;
                // A new edge holds the default value and an old one holds its recorded barycenter,
                // so the edge list kept its old edges at their old indices.
                EXPECT_EQ(recorded.edge->value(e) == (Point3D{{-1., -1., -1.}}), fresh);
            }
            // Every old facet survives with its value; the facets of m are new.
            const auto& facets = solid->facets();
            for (index_t f = 0; f < facets.nb_facets(); f++)
            {
                const auto vertices = facets.facet_vertices(f);
                const bool fresh =
                    std::find(vertices.begin(), vertices.end(), m) != vertices.end();
                SCOPED_TRACE(f);
                // The same rule for facets: only facets touching m are new and unrecorded.
                EXPECT_EQ(recorded.facet->value(f) == (Point3D{{-1., -1., -1.}}), fresh);
                if (!fresh)
                {
                    EXPECT_EQ(recorded.facet->value(f), barycenter(*solid, vertices));
                }
            }
            // No facet that disappeared with the split stays in the list.
            EXPECT_EQ(facets.nb_facets(), reference_facets(*solid).size());
        }

        TEST(SolidMesh, RefusesBadEditsAndChangesNothing)
        {
            const auto solid = test::structured_tetrahedral_solid(1);
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            // facets() and edges() throw until enable_facets() and enable_edges() have been
            // called.
            EXPECT_THROW(solid->facets(), QuenmarException);
            EXPECT_THROW(solid->edges(), QuenmarException);
            // With n = 1 the vertices are 0 to 7, so vertex 8 does not exist.
            EXPECT_THROW(builder->create_tetrahedron({0, 1, 2, 8}), QuenmarException);
            EXPECT_EQ(solid->nb_polyhedra(), 6u);
            // The failed creation must not leave an extra polyhedron or attribute element behind.
            EXPECT_EQ(solid->polyhedron_attribute_manager().nb_elements(), 6u);
            // Polyhedron 6 is out of range, local vertex 4 is out of range for a tetrahedron, and
            // vertex 8 does not exist.
            EXPECT_THROW(builder->set_polyhedron_vertex({6, 0}, 1), QuenmarException);
            EXPECT_THROW(builder->set_polyhedron_vertex({0, 4}, 1), QuenmarException);
            EXPECT_THROW(builder->set_polyhedron_vertex({0, 0}, 8), QuenmarException);
            // Facet 4 does not exist on a tetrahedron, and polyhedron 6 cannot be a neighbour.
            EXPECT_THROW(builder->set_polyhedron_adjacent({0, 4}, 1), QuenmarException);
            EXPECT_THROW(builder->set_polyhedron_adjacent({0, 0}, 6), QuenmarException);
            // The flag vector has one entry for six polyhedra.
            EXPECT_THROW(builder->delete_polyhedra({true}), QuenmarException);
            // After all the refused calls, the solid still has its six polyhedra and its first
            // vertex.
            EXPECT_EQ(solid->nb_polyhedra(), 6u);
            EXPECT_EQ(solid->polyhedron_vertex({0, 0}), 0u);
        }

        // Two unit cubes side by side along x as hexahedra, and a tetrahedron
        // on the far corner of the second; linked unless told otherwise.
        std::unique_ptr<HybridSolid3D> two_hexahedra_and_a_tetrahedron(bool linked = true)
        {
            // Twelve points on a 3 x 2 x 2 grid, numbered i fastest, then j, then k. The apex gets
            // index 12.
            auto solid = HybridSolid3D::create();
            auto builder = HybridSolidBuilder3D::create(*solid);
            for (index_t k = 0; k < 2; k++)
            {
                for (index_t j = 0; j < 2; j++)
                {
                    for (index_t i = 0; i < 3; i++)
                    {
                        builder->create_point(Point3D{{double(i), double(j), double(k)}});
                    }
                }
            }
            const auto apex = builder->create_point(Point3D{{3., 1., 1.}});
            // vertex(i, j, k) = i + 3 (j + 2 k). For example, vertex(2, 1, 1) = 11.
            const auto vertex = [](index_t i, index_t j, index_t k)
            { return i + 3 * (j + 2 * k); };
            for (index_t i = 0; i < 2; i++)
            {
                // Bottom quad (z = 0) first, then the top quad in the same order.
                builder->create_hexahedron({vertex(i, 0, 0), vertex(i + 1, 0, 0),
                                            vertex(i + 1, 1, 0), vertex(i, 1, 0),
                                            vertex(i, 0, 1), vertex(i + 1, 0, 1),
                                            vertex(i + 1, 1, 1), vertex(i, 1, 1)});
            }
            // The tetrahedron uses vertices 8, 5, 12 and 11. Its triangle 5, 8, 11 lies on the x =
            // 2 quad of the second hexahedron but is not a quad facet, so no link forms there.
            builder->create_tetrahedron(
                {vertex(2, 0, 1), vertex(2, 1, 0), apex, vertex(2, 1, 1)});
            // linked = false gives the link-free reference build used by FacetListing.
            if (linked)
            {
                builder->compute_polyhedron_adjacencies();
            }
            return solid;
        }

        TEST(HybridSolid, HexahedraHaveOutwardQuadFacetsAndShareOne)
        {
            const auto solid = two_hexahedra_and_a_tetrahedron();
            EXPECT_EQ(solid->type_name(), "HybridSolid3D");
            ASSERT_EQ(solid->nb_polyhedra(), 3u);
            EXPECT_EQ(solid->nb_polyhedron_vertices(0), 8);
            EXPECT_EQ(solid->nb_polyhedron_facets(0), 6);
            EXPECT_EQ(solid->nb_polyhedron_vertices(2), 4);
            // A hexahedron has 12 edges and a tetrahedron 6.
            EXPECT_EQ(solid->polyhedron_edges_vertices(0).size(), 12u);
            EXPECT_EQ(solid->polyhedron_edges_vertices(2).size(), 6u);
            expect_consistent_adjacency(*solid);
            // Facet 3 (right, x = 1) of the first is facet 5 (left) of the second.
            EXPECT_EQ(solid->polyhedron_adjacent_facet({0, 3}), (PolyhedronFacet{1, 5}));
            for (index_t p = 0; p < 2; p++)
            {
                const auto center = barycenter(*solid, solid->polyhedron_vertices(p));
                for (local_index_t f = 0; f < 6; f++)
                {
                    const auto vertices = solid->polyhedron_facet_vertices({p, f});
                    ASSERT_EQ(vertices.size(), 4u);
                    // Newell's normal of the quad points away from the center.
                    Vector3D normal;
                    // Fan cross products from vertex 0 add up to twice the area. For a unit square
                    // that is 2, checked with tolerance.
                    for (index_t k = 1; k + 1 < 4; k++)
                    {
                        normal +=
                            Vector3D{solid->point(vertices[0]), solid->point(vertices[k])}
                                .cross(Vector3D{solid->point(vertices[0]),
                                                solid->point(vertices[k + 1])});
                    }
                    EXPECT_NEAR(normal.length(), 2., tolerance);
                    // The normal must point from the hexahedron's center toward the facet's
                    // center.
                    EXPECT_GT(normal.dot(Vector3D{center, barycenter(*solid, vertices)}),
                              0.);
                }
            }
            solid->enable_facets();
            solid->enable_edges();
            // 6 + 6 - 1 shared = 11 quads plus the tetrahedron's 4 triangles. Edges: 12 + 12 - 4 =
            // 20, plus 4 tetrahedron edges (5-8, 5-12, 8-12, 11-12) that are not hexahedron edges.
            EXPECT_EQ(solid->facets().nb_facets(), 11u + 4u);
            EXPECT_EQ(solid->edges().nb_edges(), 20u + 4u);
            EXPECT_EQ(solid->facets().facet_vertices(0),
                      solid->polyhedron_facet_vertices({0, 0}));
            // The shared quad at x = 1 is found from its vertices 1, 4, 7 and 10.
            EXPECT_TRUE(solid->facets().facet_from_vertices({4, 1, 7, 10}));
        }

        TEST(HybridSolid, DeletingMixedPolyhedraKeepsStorageInStep)
        {
            const auto solid = two_hexahedra_and_a_tetrahedron();
            auto builder = SolidMeshBuilder3D::create(*solid);
            const Recorded recorded{*solid};
            const auto tetrahedron = solid->polyhedron_vertices(2);
            const auto second = solid->polyhedron_vertices(1);
            // Polyhedron 0 goes, and the second hexahedron and the tetrahedron shift down by one.
            EXPECT_EQ(builder->delete_polyhedra({true, false, false}),
                      (std::vector<index_t>{NO_ID, 0, 1}));
            EXPECT_EQ(solid->polyhedron_vertices(0), second);
            EXPECT_EQ(solid->polyhedron_vertices(1), tetrahedron);
            // Facet 5, the left quad, was shared with the deleted hexahedron and is now on the
            // border.
            EXPECT_TRUE(solid->is_polyhedron_facet_on_border({0, 5}));
            expect_consistent_adjacency(*solid);
            recorded.expect_in_step(*solid);
            // Old vertex 0 (x = 0) is isolated and removed, so old vertex 1 becomes 0.
            EXPECT_EQ(builder->delete_isolated_vertices()[1], 0u);
            recorded.expect_in_step(*solid);
            // Old vertex 8 (now 5) is on the hexahedron and the tetrahedron.
            EXPECT_EQ(solid->polyhedra_around_vertex(5), (PolyhedraAroundVertex{0, 1}));
        }

        // Facets listed on a solid whose links may help, against the same
        // solid built without links, and against brute force.
        void expect_same_facets(const SolidMesh3D& solid, const SolidMesh3D& unlinked)
        {
            // Both solids enable facets here, so callers need not have done so.
            solid.enable_facets();
            unlinked.enable_facets();
            const auto& facets = solid.facets();
            const auto& expected = unlinked.facets();
            const auto reference = reference_facets(solid);
            ASSERT_EQ(facets.nb_facets(), expected.nb_facets());
            ASSERT_EQ(facets.nb_facets(), reference.size());
            for (index_t f = 0; f < facets.nb_facets(); f++)
            {
                SCOPED_TRACE(f);
                auto vertices = facets.facet_vertices(f);
                // The linked listing must give exactly the same order and stored vertex order as
                // the unlinked one, not just the same set.
                EXPECT_EQ(vertices, expected.facet_vertices(f));
                EXPECT_EQ(sorted(vertices), reference[f]);
                std::reverse(vertices.begin(), vertices.end());
                // Reversed order must still find the facet.
                EXPECT_EQ(facets.facet_from_vertices(vertices), f);
            }
            // Queries that may miss: the first 3 or 4 corners of a polyhedron
            // (of a hexahedron, they bound no facet).
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                const auto corners = solid.polyhedron_vertices(p);
                for (const index_t nb : {3, 4})
                {
                    // Span over the first nb corners. The two listings must agree whether the
                    // query hits or misses.
                    const absl::Span<const index_t> query{corners.data(), nb};
                    EXPECT_EQ(facets.facet_from_vertices(query),
                              expected.facet_from_vertices(query));
                }
            }
        }

        using SolidFactory = std::function<std::unique_ptr<SolidMesh3D>(bool linked)>;

        /// The tetrahedra of 2^3 cubes, then what a case adds: edits(solid,
        /// builder, linked).
        SolidFactory box_and(
            std::function<void(const SolidMesh3D&, SolidMeshBuilder3D&, bool)> edits)
        {
            // Each call builds a fresh 2^3 box and applies the case's edits, so the linked and
            // unlinked builds never share state.
            return [edits](bool linked)
            {
                std::unique_ptr<SolidMesh3D> solid = test::structured_tetrahedral_solid(2);
                auto builder = SolidMeshBuilder3D::create(*solid);
                edits(*solid, *builder, linked);
                return solid;
            };
        }

        // Links are computed only in the linked build.
        void link(SolidMeshBuilder3D& builder, bool linked)
        {
            if (linked)
            {
                builder.compute_polyhedron_adjacencies();
            }
        }

        /// Links facets on the same vertices two by two, in polyhedron
        /// order, leaving a third on the border: links that a solid which is
        /// not a volume (refused by compute_polyhedron_adjacencies) may still
        /// be given by hand.
        void link_in_pairs(const SolidMesh3D& solid, SolidMeshBuilder3D& builder)
        {
            // Facets waiting for a partner, keyed by sorted vertices. A pair is erased once
            // linked, so a third facet on the same triangle waits alone and stays on the border.
            std::map<std::array<index_t, 3>, PolyhedronFacet> waiting;
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                for (local_index_t f = 0; f < 4; f++)
                {
                    const auto vertices = solid.polyhedron_facet_vertices({p, f});
                    std::array<index_t, 3> key{vertices[0], vertices[1], vertices[2]};
                    std::sort(key.begin(), key.end());
                    const auto found = waiting.find(key);
                    if (found == waiting.end())
                    {
                        waiting.emplace(key, PolyhedronFacet{p, f});
                        continue;
                    }
                    // set_polyhedron_adjacent sets one direction only, so both ends are set. It
                    // runs over every tetrahedron, so the box's own shared facets are paired here
                    // too.
                    builder.set_polyhedron_adjacent({p, f}, found->second.polyhedron_id);
                    builder.set_polyhedron_adjacent(found->second, p);
                    waiting.erase(found);
                }
            }
        }

        /// Tetrahedra on one new triangle, each with its own new apex.
        void fan(SolidMeshBuilder3D& builder, index_t nb_tetrahedra)
        {
            // All 3 + nb_tetrahedra points are created as one block starting at first. The first
            // three form the shared triangle.
            const auto first = builder.create_vertices(3 + nb_tetrahedra);
            for (index_t k = 0; k < 3 + nb_tetrahedra; k++)
            {
                builder.set_point(first + k, Point3D{{double(k), double(k * k), -1.}});
            }
            for (index_t k = 0; k < nb_tetrahedra; k++)
            {
                builder.create_tetrahedron({first, first + 1, first + 2, first + 3 + k});
            }
        }

        // Copies the first four vertices into the array form create_tetrahedron takes.
        std::array<index_t, 4> corners_of(const SolidMesh3D& solid, index_t polyhedron)
        {
            const auto corners = solid.polyhedron_vertices(polyhedron);
            return {corners[0], corners[1], corners[2], corners[3]};
        }

        struct FacetCase
        {
            std::string name;
            SolidFactory build;
        };

        // Printing a case shows its name, so gtest output names the case instead of dumping bytes.
        std::ostream& operator<<(std::ostream& out, const FacetCase& facet_case)
        {
            return out << facet_case.name;
        }

        class FacetListing : public ::testing::TestWithParam<FacetCase>
        {
        };

        TEST_P(FacetListing, MatchesTheListingWithoutLinksThroughAnEdit)
        {
            // Built twice from the same factory: linked, and without any links as the reference.
            const auto solid = GetParam().build(true);
            const auto unlinked = GetParam().build(false);
            const Recorded recorded{*solid};
            expect_same_facets(*solid, *unlinked);
            // Deleting the first cube (all but the last polyhedron of a small
            // solid) renumbers the rest, links included, then the vertices.
            std::vector<bool> first(solid->nb_polyhedra(), false);
            // Deletes the first cube's six tetrahedra. For the three-polyhedron hybrid solid the
            // cap nb - 1 keeps only the last polyhedron.
            std::fill_n(first.begin(), std::min<index_t>(6, solid->nb_polyhedra() - 1), true);
            // The same deletions are applied to both solids so their listings stay comparable.
            for (auto* edited : {solid.get(), unlinked.get()})
            {
                auto builder = SolidMeshBuilder3D::create(*edited);
                builder->delete_polyhedra(first);
                builder->delete_isolated_vertices();
            }
            // Only the linked solid carries Recorded attributes.
            recorded.expect_in_step(*solid);
            expect_same_facets(*solid, *unlinked);
        }

        INSTANTIATE_TEST_SUITE_P(
            Solids, FacetListing,
            ::testing::Values(
                FacetCase{"Box", box_and([](const SolidMesh3D&, SolidMeshBuilder3D& builder,
                                            bool linked) { link(builder, linked); })},
                FacetCase{"NoLinks", box_and([](const SolidMesh3D&, SolidMeshBuilder3D&,
                                                bool) {})},
                // Unlinked tetrahedra on a facet of tetrahedron 0 and on the
                // vertices of tetrahedron 5.
                FacetCase{"AddedAfterLinking",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder,
                                 bool linked)
                              {
                                  // Links are computed before the two extra tetrahedra are added,
                                  // so those two stay unlinked.
                                  link(builder, linked);
                                  const auto apex =
                                      builder.create_point(Point3D{{-1., -1., -1.}});
                                  const auto facet = solid.polyhedron_facet_vertices({0, 3});
                                  // Facet vertices 0, 2, 1 reverse the facet's order, so the new
                                  // tetrahedron sits on the other side of it.
                                  builder.create_tetrahedron(
                                      {facet[0], facet[2], facet[1], apex});
                                  // Copies the vertices of tetrahedron 5 as a new, unlinked
                                  // tetrahedron.
                                  builder.create_tetrahedron(corners_of(solid, 5));
                              })},
                // The last tetrahedron forgets its links, its neighbours don't.
                FacetCase{"OneWayLinks",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder,
                                 bool linked)
                              {
                                  link(builder, linked);
                                  const auto last = solid.nb_polyhedra() - 1;
                                  // The linked test in the loop guard skips the loop in the
                                  // unlinked build.
                                  for (local_index_t f = 0; linked && f < 4; f++)
                                  {
                                      builder.unset_polyhedron_adjacent({last, f});
                                  }
                              })},
                // Border facets of the first and the last tetrahedra link to
                // each other, though their vertices differ.
                FacetCase{"MismatchedLinks",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder,
                                 bool linked)
                              {
                                  link(builder, linked);
                                  const auto border = [&solid](index_t polyhedron)
                                  {
                                      // Scans for the first border facet. Polyhedra 0 and the last
                                      // lie at box corners, so one is found.
                                      local_index_t f{0};
                                      while (!solid.is_polyhedron_facet_on_border(
                                          {polyhedron, f}))
                                      {
                                          f++;
                                      }
                                      return PolyhedronFacet{polyhedron, f};
                                  };
                                  const auto last = solid.nb_polyhedra() - 1;
                                  if (linked)
                                  {
                                      // Each link is set one way only, between facets with
                                      // different vertex sets.
                                      builder.set_polyhedron_adjacent(border(last), 0);
                                      builder.set_polyhedron_adjacent(border(0), last);
                                  }
                              })},
                // The first two are linked, the third is left on the border.
                FacetCase{"ThreeOnATriangle",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder, bool linked)
                              {
                                  // Three tetrahedra on one triangle: the first two pair up and
                                  // the third stays on the border.
                                  fan(builder, 3);
                                  if (linked)
                                  {
                                      link_in_pairs(solid, builder);
                                  }
                              })},
                // Two linked pairs: no facet on the triangle is unlinked.
                FacetCase{"FourOnATriangle",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder, bool linked)
                              {
                                  fan(builder, 4);
                                  if (linked)
                                  {
                                      link_in_pairs(solid, builder);
                                  }
                              })},
                FacetCase{"DuplicatedTetrahedron",
                          box_and(
                              [](const SolidMesh3D& solid, SolidMeshBuilder3D& builder,
                                 bool linked)
                              {
                                  // A second copy of tetrahedron 7. link_in_pairs then pairs its
                                  // facets with whichever facet on the same vertices is still
                                  // waiting.
                                  builder.create_tetrahedron(corners_of(solid, 7));
                                  if (linked)
                                  {
                                      link_in_pairs(solid, builder);
                                  }
                              })},
                // Two of its facets have the same vertices and link to each
                // other.
                FacetCase{"RepeatedVertex",
                          box_and(
                              [](const SolidMesh3D&, SolidMeshBuilder3D& builder,
                                 bool linked)
                              {
                                  // With vertex 0 twice, the facets opposite local vertices 0 and
                                  // 1 both have vertices 0, 1 and 2.
                                  builder.create_tetrahedron({0, 0, 1, 2});
                                  link(builder, linked);
                              })},
                FacetCase{"Hybrid", [](bool linked)
                          {
                              // Converts the hybrid solid to the base pointer type the factory
                              // returns.
                              std::unique_ptr<SolidMesh3D> solid =
                                  two_hexahedra_and_a_tetrahedron(linked);
                              return solid;
                          }}),
            [](const ::testing::TestParamInfo<FacetCase>& info) { return info.param.name; });

        TEST(SolidFacets, ConcurrentFirstLookupsAgree)
        {
            const auto solid = test::structured_tetrahedral_solid(3);
            // Facets are enabled but never looked up before the threads start, so the threads make
            // the first lookups concurrently.
            TetrahedralSolidBuilder3D::create(*solid)->compute_polyhedron_adjacencies();
            solid->enable_facets();
            // Counts, across all threads, every reversed lookup that does not return the facet's
            // own index.
            std::atomic<index_t> wrong{0};
            std::vector<std::thread> threads;
            for (index_t t = 0; t < 8; t++)
            {
                threads.emplace_back(
                    [&solid, &wrong]
                    {
                        const auto& facets = solid->facets();
                        for (index_t f = 0; f < facets.nb_facets(); f++)
                        {
                            auto vertices = facets.facet_vertices(f);
                            std::reverse(vertices.begin(), vertices.end());
                            if (facets.facet_from_vertices(vertices) != f)
                            {
                                wrong++;
                            }
                        }
                    });
            }
            for (auto& thread : threads)
            {
                // Every thread is joined before the count is read.
                thread.join();
            }
            EXPECT_EQ(wrong.load(), 0u);
        }
    }  // namespace
}  // namespace orvel
