/*
 * Tests convert_surface3d_into_2d, which builds a 2D triangulated surface from a 3D one by taking
 * each vertex position from a named Point<2> vertex attribute. The shared checker expect_converted
 * compares vertex and triangle counts, per-vertex positions, triangle vertices and edge
 * adjacencies against the source. It also requires the result's only vertex attribute to be
 * "points". The cases are a hand-written map on a tetrahedron, an LSCM map on a lifted grid, an
 * empty surface, and the exact error text for missing or wrongly typed attributes.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/surface/lscm_parameterization.h"
#include "platform/surface/surface_conversion.h"
#include "tests/surface/surface_fixtures.h"

namespace orvel
{
    namespace
    {
        // A closed surface (no disk needed to convert) carrying a 2D vertex
        // attribute written by hand.
        std::unique_ptr<TriangulatedSurface<3>> tetrahedron_with_map(absl::string_view name)
        {
            // Each of the six edges is shared by exactly two of the four triangles, so every
            // adjacency of this surface is set.
            auto surface = test::surface_of({Point<3>{{0, 0, 0}}, Point<3>{{1, 0, 0}},
                                                Point<3>{{0, 1, 0}}, Point<3>{{0, 0, 1}}},
                {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
            auto map = surface->vertex_attribute_manager()
                           .find_or_create_attribute<VariableAttribute, Point<2>>(
                               name, Point<2>{}, AttributeProperties{true, false});
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                // Values are distinct per vertex, e.g. vertex 2 gets (1, -4) and vertex 3 gets
                // (1.5, -9), so any vertex renumbering in the conversion would show up as a
                // mismatch.
                map->set_value(v, Point<2>{{0.5 * v, -1. * v * v}});
            }
            return surface;
        }

        void expect_converted(const TriangulatedSurface<3>& surface, absl::string_view name,
            const TriangulatedSurface<2>& converted)
        {
            // The cast yields null when the attribute is absent or stores another value type, and
            // the ASSERT then ends the helper before any value is read.
            const auto map = std::dynamic_pointer_cast<VariableAttribute<Point<2>>>(
                surface.vertex_attribute_manager().find_attribute_base(name));
            ASSERT_TRUE(map);
            ASSERT_EQ(converted.nb_vertices(), surface.nb_vertices());
            ASSERT_EQ(converted.nb_polygons(), surface.nb_polygons());
            for (index_t v = 0; v < surface.nb_vertices(); v++)
            {
                EXPECT_EQ(converted.point(v), map->value(v)) << "vertex " << v;
            }
            for (index_t t = 0; t < surface.nb_polygons(); t++)
            {
                EXPECT_EQ(converted.polygon_vertices(t), surface.polygon_vertices(t))
                    << "triangle " << t;
                // Comparing all three edge neighbours checks that the topology is copied as well
                // as the vertex indices.
                for (local_index_t e = 0; e < 3; e++)
                {
                    EXPECT_EQ(converted.polygon_adjacent({t, e}), surface.polygon_adjacent({t, e}))
                        << "triangle " << t << " edge " << int(e);
                }
            }
            // The source attribute is not carried over under its own name; the 2D positions live
            // only in "points".
            EXPECT_EQ(converted.vertex_attribute_manager().attribute_names(),
                std::vector<std::string>{"points"});
        }

        TEST(SurfaceConversion, CopiesTrianglesWithTheAttributeAsPoints)
        {
            const auto surface = tetrahedron_with_map("hand map");
            const auto converted = convert_surface3d_into_2d(*surface, "hand map");
            expect_converted(*surface, "hand map", *converted);
            EXPECT_EQ(converted->type_name(), "TriangulatedSurface2D");
            // The input is untouched and independent of the result.
            EXPECT_EQ(surface->point(3), (Point<3>{{0, 0, 1}}));
            // The two attributes are the source's own "points" and "hand map", so the conversion
            // added nothing to the input.
            EXPECT_EQ(surface->vertex_attribute_manager().attribute_names().size(), 2u);
        }

        TEST(SurfaceConversion, ConvertsTheLscmMap)
        {
            // Lifting the grid onto z = x * y gives a non-planar open surface, so the LSCM map
            // differs from the original grid coordinates.
            const auto surface = test::lift(test::grid(5, 3), [](const Point<2>& p) {
                return Point<3>{{p.value(0), p.value(1), p.value(0) * p.value(1)}};
            });
            compute_LSCM_parameterization(*surface, "lscm");
            expect_converted(*surface, "lscm", *convert_surface3d_into_2d(*surface, "lscm"));
        }

        TEST(SurfaceConversion, EmptySurfaceWithTheAttributeGivesEmptySurface)
        {
            const auto surface = test::surface_of({}, {});
            // The attribute is created even though there are no vertices, so the name lookup
            // succeeds and only the empty case is exercised.
            surface->vertex_attribute_manager().find_or_create_attribute<VariableAttribute>(
                "uv", Point<2>{}, AttributeProperties{true, false});
            const auto converted = convert_surface3d_into_2d(*surface, "uv");
            EXPECT_EQ(converted->nb_vertices(), 0u);
            EXPECT_EQ(converted->nb_polygons(), 0u);
        }

        TEST(SurfaceConversion, MissingOrMistypedAttributeIsRefused)
        {
            const auto surface = tetrahedron_with_map("uv");
            surface->vertex_attribute_manager().find_or_create_attribute<VariableAttribute>(
                "weight", 1., AttributeProperties{true, false});
            // "UV" shows the lookup is case-sensitive even though "uv" exists. "points" is present
            // but holds the surface's 3D positions, so it fails the type check rather than the
            // existence check.
            const std::vector<std::pair<std::string, std::string>> cases{
                {"UV", "The surface has no vertex attribute \"UV\""},
                {"", "The surface has no vertex attribute \"\""},
                {"weight", "The vertex attribute \"weight\" does not hold Point<2> values"},
                {"points", "The vertex attribute \"points\" does not hold Point<2> values"},
            };
            for (const auto& bad : cases)
            {
                // Labels any failure inside this iteration with the attribute name being tried.
                SCOPED_TRACE(bad.first);
                try
                {
                    convert_surface3d_into_2d(*surface, bad.first);
                    // Reached only if no exception was thrown. The expected message is the
                    // function name in brackets followed by the case text.
                    ADD_FAILURE() << "accepted";
                }
                catch (const QuenmarException& exception)
                {
                    EXPECT_EQ(
                        std::string{exception.what()}, "[convert_surface3d_into_2d] " + bad.second);
                }
            }
        }
    } // namespace
} // namespace orvel
