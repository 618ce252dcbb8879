/*
 * Tests compute_LSCM_parameterization, which writes a Point<2> vertex attribute named uv on a
 * triangulated surface in 3D. Surfaces come from the shared fixtures: ring disks and grids lifted
 * by a placing function, or explicit points and triangles. Each test reads the map back through
 * map_of and judges it with the helpers in lscm_checks.h: angle error, flips and edge scale
 * against the surface, misfit to a similarity, and a local conformal energy. Accepted surfaces
 * must get a similarity when flattenable, bounded and shrinking distortion otherwise, scale-true
 * results and untouched geometry; refused ones must throw a prefixed message and leave no uv
 * attribute.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/surface/lscm_parameterization.h"
#include "platform/surface/vessari_surface.h"
#include "tests/surface/lscm_checks.h"
#include "tests/surface/surface_fixtures.h"

namespace orvel
{
    namespace
    {
        using test::pi;

        // Name of the map attribute used by every test; a second call with it reuses the attribute
        // already there.
        constexpr char uv[] = "uv";

        // The cast yields null when no attribute has that name or its value type is not Point<2>;
        // EXPECT_TRUE then records a failure without stopping the test.
        std::shared_ptr<VariableAttribute<Point<2>>> map_of(const TriangulatedSurface<3>& surface)
        {
            auto attribute = std::dynamic_pointer_cast<VariableAttribute<Point<2>>>(
                surface.vertex_attribute_manager().find_attribute_base(uv));
            EXPECT_TRUE(attribute);
            return attribute;
        }

        // The disk of the given ring count placed in the plane through
        // `origin` spanned by the orthonormal `x`, `y`, scaled by `size`.
        std::unique_ptr<TriangulatedSurface<3>> planar_disk(index_t nb_rings,
            const Point<3>& origin, const Vector<3>& x, const Vector<3>& y, double size)
        {
            // Ring spacing is 1 / nb_rings, so the offset is at most 15% of it per axis; the fixed
            // seed makes every run build the same mesh.
            auto mesh = test::ring_disk(nb_rings);
            test::jitter_interior(mesh, 0.15 / nb_rings, 7);
            return test::lift(mesh, [&](const Point<2>& p) {
                // With x and y orthonormal the lift is a similarity of ratio size, so the disk's
                // angles survive in 3D.
                return origin + x * (size * p.value(0)) + y * (size * p.value(1));
            });
        }

        // The point of the unit hemisphere (z >= 0) for a point of the unit
        // disk: ring r goes to polar angle r * pi / 2, keeping the ring
        // triangles' proportions.
        Point<3> hemisphere_point(const Point<2>& p)
        {
            // Worked example: a point at radius 0.5 gets polar angle pi / 4, so z = cos(pi / 4),
            // about 0.707; radius 1 lands on the equator z = 0 and the centre on the pole (0, 0,
            // 1).
            const double radius = Vector<2>{p}.length();
            const double polar = radius * pi / 2;
            const double azimuth = std::atan2(p.value(1), p.value(0));
            return Point<3>{{std::sin(polar) * std::cos(azimuth),
                std::sin(polar) * std::sin(azimuth), std::cos(polar)}};
        }

        std::unique_ptr<TriangulatedSurface<3>> hemisphere(index_t nb_rings)
        {
            return test::lift(test::ring_disk(nb_rings), hemisphere_point);
        }

        // Three quarters of a cylinder of radius 2 and height 3, as a grid:
        // a prism of flat quads, developable without distortion.
        std::unique_ptr<TriangulatedSurface<3>> cylinder_patch(index_t nu, index_t nv)
        {
            return test::lift(test::grid(nu, nv), [](const Point<2>& p) {
                // u from 0 to 1 sweeps 0 to 1.5 pi, three quarters of a turn, and v from 0 to 1
                // gives heights 0 to 3.
                const double angle = p.value(0) * 1.5 * pi;
                return Point<3>{{2 * std::cos(angle), 2 * std::sin(angle), 3 * p.value(1)}};
            });
        }

        // A named surface builder, so the loop can trace which case failed.
        struct SurfaceCase
        {
            std::string name;
            std::function<std::unique_ptr<TriangulatedSurface<3>>()> make;
        };

        Vector<3> unit(double x, double y, double z)
        {
            return Vector<3>{{x, y, z}}.normalize();
        }

        // Surfaces that a similarity maps onto the plane: planar ones and a
        // developable one.
        const std::vector<SurfaceCase>& flattenable_cases()
        {
            // x = (1, 2, 2) / 3 and y = (2, 1, -2) / 3 have dot product 2 + 2 - 4 = 0, so they
            // frame a tilted plane; being static, the lambdas below use them without capture.
            static const auto x = unit(1, 2, 2);
            static const auto y = unit(2, 1, -2);
            // The clockwise case uses x = (0, 1, 0) and y = (1, 0, 0), whose cross product is (0,
            // 0, -1), so the disk faces -z and its map must still have no flipped triangle.
            static const std::vector<SurfaceCase> cases{
                {"single triangle",
                    [] {
                        return test::surface_of(
                            {Point<3>{{1, 1, 1}}, Point<3>{{3, 1, 2}}, Point<3>{{1.5, 4, 0}}},
                            {{0, 1, 2}});
                    }},
                {"tilted jittered disk",
                    [] {
                        return planar_disk(8, Point<3>{{0.5, -1, 2}}, x, y, 1.);
                    }},
                {"clockwise disk seen from +z",
                    [] { return planar_disk(5, Point<3>{}, unit(0, 1, 0), unit(1, 0, 0), 1.); }},
                {"far and large disk",
                    [] {
                        // Coordinates near 1e4 with a size of 1e3 here and a size of 1e-4 below:
                        // the map must stay scale-true at both extremes.
                        return planar_disk(6, Point<3>{{1e4, -3e4, 2e4}}, x, y, 1e3);
                    }},
                {"small disk",
                    [] {
                        return planar_disk(6, Point<3>{{1, 1, 1}}, x, y, 1e-4);
                    }},
                {"cylinder patch", [] { return cylinder_patch(24, 6); }},
            };
            return cases;
        }

        TEST(LscmParameterization, FlattenableSurfacesAreMappedBySimilarity)
        {
            for (const auto& surface_case : flattenable_cases())
            {
                SCOPED_TRACE(surface_case.name);
                const auto surface = surface_case.make();
                compute_LSCM_parameterization(*surface, uv);
                const auto quality = test::map_quality(*surface, *map_of(*surface));
                std::printf("%s: max angle error %.2e rad, scale %.12f to %.12f\n",
                    surface_case.name.c_str(), quality.max_angle_error, quality.min_scale,
                    quality.max_scale);
                // 1e-8 rad leaves room only for rounding: a planar or developable surface has an
                // exactly conformal map.
                EXPECT_LT(quality.max_angle_error, 1e-8);
                EXPECT_EQ(quality.nb_flipped, 0u);
                // Scaled to the surface's area, the similarity is an
                // isometry.
                EXPECT_NEAR(quality.min_scale, 1., 1e-8);
                EXPECT_NEAR(quality.max_scale, 1., 1e-8);
            }
        }

        TEST(LscmParameterization, HemisphereHasLowAngleDistortion)
        {
            // Mean angle error bounds measured with a margin; the
            // discretisation error shrinks as the mesh refines.
            const std::vector<std::pair<index_t, double>> refinements{
                {6, 3.}, {12, 1.5}, {24, 0.75}};
            // Starts huge so the first refinement passes the decrease check; after it, each must
            // beat the one before.
            double previous{1e300};
            for (const auto& refinement : refinements)
            {
                SCOPED_TRACE(refinement.first);
                const auto surface = hemisphere(refinement.first);
                compute_LSCM_parameterization(*surface, uv);
                const auto quality = test::map_quality(*surface, *map_of(*surface));
                const double mean_degrees = quality.mean_angle_error * 180 / pi;
                std::printf(
                    "hemisphere, %u rings, %u triangles: mean angle distortion %.4f deg, "
                    "max %.4f deg, scale %.3f to %.3f, %u flipped\n",
                    refinement.first, surface->nb_polygons(), mean_degrees,
                    quality.max_angle_error * 180 / pi, quality.min_scale, quality.max_scale,
                    quality.nb_flipped);
                EXPECT_LT(mean_degrees, refinement.second);
                EXPECT_LT(mean_degrees, previous);
                EXPECT_EQ(quality.nb_flipped, 0u);
                previous = mean_degrees;
            }
        }

        // The largest difference between a map and another one scaled, over
        // the scale.
        double scaled_map_difference(const VariableAttribute<Point<2>>& map,
            const VariableAttribute<Point<2>>& reference, index_t nb_vertices, double scale)
        {
            // Divided by the scale so the bound is relative to the map's size; with tolerance 0
            // this asks for bitwise equality with the scaled reference.
            double difference{0};
            for (index_t v = 0; v < nb_vertices; v++)
            {
                for (local_index_t axis = 0; axis < 2; axis++)
                {
                    difference = std::max(difference,
                        std::fabs(map.value(v).value(axis) - reference.value(v).value(axis) * scale)
                            / scale);
                }
            }
            return difference;
        }

        TEST(LscmParameterization, ScaledSurfaceHasTheScaledMap)
        {
            // The hemisphere off the origin, then scaled. A power of two
            // scales every coordinate exactly, and so the map to the bit;
            // another scale rounds the coordinates, and the map within
            // rounding (its size is about 3).
            const auto place = [](double scale) {
                // Every surface shares the mesh and the offset (3, -2, 1), so only the scale
                // differs from the reference.
                return test::lift(test::ring_disk(6), [scale](const Point<2>& p) {
                    const auto q = hemisphere_point(p);
                    return Point<3>{{(q.value(0) + 3) * scale, (q.value(1) - 2) * scale,
                        (q.value(2) + 1) * scale}};
                });
            };
            // The reference map is computed once at scale 1, and every scaled surface is compared
            // with it.
            const auto reference = place(1.);
            compute_LSCM_parameterization(*reference, uv);
            // Scale 1 and the powers of two 2^-300 and 2^300 get tolerance 0; decimal scales get
            // 1e-12 relative to the map size.
            const std::vector<std::pair<double, double>> scales_and_tolerances{{1e-100, 1e-12},
                {1e-10, 1e-12}, {1., 0.}, {1e10, 1e-12}, {1e100, 1e-12},
                {std::ldexp(1., -300), 0.}, {std::ldexp(1., 300), 0.}};
            for (const auto& scale_and_tolerance : scales_and_tolerances)
            {
                const double scale = scale_and_tolerance.first;
                SCOPED_TRACE(scale);
                const auto surface = place(scale);
                compute_LSCM_parameterization(*surface, uv);
                EXPECT_LE(scaled_map_difference(*map_of(*surface), *map_of(*reference),
                              surface->nb_vertices(), scale),
                    scale_and_tolerance.second);
                EXPECT_EQ(test::map_quality(*surface, *map_of(*surface)).nb_flipped, 0u);
            }
        }

        TEST(LscmParameterization, ThinStripsAreMappedFaithfullyOrRefused)
        {
            // The strip [0, aspect] x [0, 1] as 20 x 20 cells in a tilted
            // plane. Its thin triangles condition the least-squares problem
            // like the inverse of the aspect; down to 1e-6 the map is
            // faithful, below it may be refused.
            const std::vector<std::pair<double, bool>> aspects_and_must_map{
                {1., true}, {1e-3, true}, {1e-6, true}, {1e-9, false}};
            const auto x = unit(1, 2, 2);
            const auto y = unit(2, 1, -2);
            for (const auto& aspect_and_must_map : aspects_and_must_map)
            {
                const double aspect = aspect_and_must_map.first;
                SCOPED_TRACE(aspect);
                auto mesh = test::grid(20, 20);
                for (auto& point : mesh.points)
                {
                    // Only u is squeezed, so the strip is aspect wide and 1 long, and its
                    // triangles thin out as the aspect shrinks.
                    point = Point<2>{{point.value(0) * aspect, point.value(1)}};
                }
                const auto surface = test::lift(mesh, [&](const Point<2>& p) {
                    // The same orthonormal x and y as the disks, so the lift is an isometry and
                    // mesh.points stay the surface's coordinates in its plane, as
                    // similarity_misfit needs.
                    return Point<3>{{0.5, -1, 2}} + x * p.value(0) + y * p.value(1);
                });
                try
                {
                    compute_LSCM_parameterization(*surface, uv);
                }
                catch (const QuenmarException& exception)
                {
                    std::printf("strip of aspect %.0e: refused: %s\n", aspect, exception.what());
                    EXPECT_FALSE(aspect_and_must_map.second) << exception.what();
                    // A refusal must leave the surface without the uv attribute; then the next
                    // aspect is tried.
                    EXPECT_FALSE(surface->vertex_attribute_manager().attribute_exists(uv));
                    continue;
                }
                const auto map = map_of(*surface);
                const auto quality = test::map_quality(*surface, *map);
                // The strip's length is 1.
                const double misfit = test::similarity_misfit(mesh.points, *map);
                std::printf("strip of aspect %.0e: misfit to a similarity %.2e, %u flipped\n",
                    aspect, misfit, quality.nb_flipped);
                EXPECT_EQ(quality.nb_flipped, 0u);
                // Since the strip is 1 long, this absolute bound is also relative to its size.
                EXPECT_LE(misfit, 1e-6);
            }
        }

        // The map is the least-squares solution: the conformal energy, in a
        // form independent of the assembled rows, is stationary at every
        // vertex but the two pinned ones, which keep (0, 0) and (d, 0).
        TEST(LscmParameterization, MapMinimisesConformalEnergy)
        {
            const auto surface = hemisphere(5);
            compute_LSCM_parameterization(*surface, uv);
            auto map = map_of(*surface);
            // Vertices whose energy gradient is not zero; the least-squares map must leave only
            // the two pinned ones there.
            std::vector<index_t> pinned;
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                double area{0};
                for (const auto& corner : surface->polygons_around_vertex(v))
                {
                    area += surface->triangle(corner.polygon_id).area();
                }
                // The local energy is quadratic in one vertex's map position, so this central
                // difference gives its gradient exactly up to rounding.
                const double step = 1e-4;
                std::array<double, 2> gradient{};
                const auto value = map->value(v);
                for (local_index_t axis = 0; axis < 2; axis++)
                {
                    auto moved = value;
                    moved.set_value(axis, value.value(axis) + step);
                    map->set_value(v, moved);
                    const double plus = test::local_conformal_energy(*surface, *map, v);
                    moved.set_value(axis, value.value(axis) - step);
                    map->set_value(v, moved);
                    const double minus = test::local_conformal_energy(*surface, *map, v);
                    // Restored before the next axis and vertex, so each gradient is taken at the
                    // computed map.
                    map->set_value(v, value);
                    gradient[axis] = (plus - minus) / (2 * step);
                }
                // Energy is an area, so its gradient scales like area / length;
                // map lengths are close to surface lengths here.
                const double tolerance = 1e-8 * area / std::sqrt(area);
                if (std::fabs(gradient[0]) > tolerance || std::fabs(gradient[1]) > tolerance)
                {
                    pinned.push_back(v);
                }
            }
            ASSERT_EQ(pinned.size(), 2u);
            const auto& first = map->value(pinned[0]);
            const auto& second = map->value(pinned[1]);
            // The pin at (0, 0) may come first or second in vertex order; both orders are
            // accepted.
            const auto& origin = first == Point<2>{} ? first : second;
            const auto& other = first == Point<2>{} ? second : first;
            EXPECT_EQ(origin, Point<2>{});
            EXPECT_EQ(other.value(1), 0.);
            EXPECT_GT(other.value(0), 0.);
            // Both pins are on the boundary circle, nearly opposite.
            const Vector<3> between{surface->point(pinned[0]), surface->point(pinned[1])};
            // The boundary is the unit circle, of diameter 2, so more than 1.95 means nearly
            // opposite.
            EXPECT_GT(between.length(), 1.95);
            for (const auto v : pinned)
            {
                // z = 0 is the hemisphere's rim, where its boundary vertices lie.
                EXPECT_NEAR(surface->point(v).value(2), 0., 1e-12);
            }
        }

        TEST(LscmParameterization, SecondCallOverwritesTheSameAttribute)
        {
            const auto surface = hemisphere(4);
            compute_LSCM_parameterization(*surface, uv);
            const auto first = map_of(*surface);
            std::vector<Point<2>> values;
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                values.push_back(first->value(v));
                // Overwritten so that the check below proves the second call writes every vertex.
                first->set_value(v, Point<2>{{-1, -1}});
            }
            compute_LSCM_parameterization(*surface, uv);
            // The same attribute object is reused rather than replaced by a new one.
            EXPECT_EQ(map_of(*surface), first);
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                EXPECT_EQ(first->value(v), values[v]) << "vertex " << v;
            }
        }

        TEST(LscmParameterization, SurfaceGeometryIsLeftAsItIs)
        {
            const auto surface = hemisphere(3);
            std::vector<Point<3>> points;
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                points.push_back(surface->point(v));
            }
            compute_LSCM_parameterization(*surface, uv);
            for (index_t v = 0; v < surface->nb_vertices(); v++)
            {
                EXPECT_EQ(surface->point(v), points[v]);
            }
            const auto names = surface->vertex_attribute_manager().attribute_names();
            // Exactly two vertex attributes, uv included, so the call leaves no other attribute
            // behind.
            EXPECT_EQ(names.size(), 2u);
        }

        struct BadSurface
        {
            std::string name;
            std::function<std::unique_ptr<TriangulatedSurface<3>>()> make;
            std::string message;
        };

        // z defaults to 0, so two arguments give a point in the plane z = 0.
        Point<3> p(double x, double y, double z = 0)
        {
            return Point<3>{{x, y, z}};
        }

        std::unique_ptr<TriangulatedSurface<3>> octahedron()
        {
            // Eight triangles close the surface, so it has no boundary at all.
            return test::surface_of(
                {p(1, 0, 0), p(-1, 0, 0), p(0, 1, 0), p(0, -1, 0), p(0, 0, 1), p(0, 0, -1)},
                {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5},
                    {0, 3, 5}});
        }

        // A torus grid (closed in both directions) without its first
        // triangle: one boundary loop, one component, but a handle.
        std::unique_ptr<TriangulatedSurface<3>> punctured_torus()
        {
            // 8 columns by 7 rows of points, 56 in all, already closed in u.
            auto mesh = test::grid(8, 6, true);
            // Close v too: the last row of points is the first one.
            const index_t columns = 8;
            // Keeping 48 points drops the last row; the modulo below sends its indices 48 to 55
            // back onto row 0.
            mesh.points.resize(columns * 6);
            for (auto& triangle : mesh.triangles)
            {
                for (auto& v : triangle)
                {
                    v %= columns * 6;
                }
            }
            // The closed torus has V - E + F = 48 - 144 + 96 = 0; removing one triangle opens one
            // loop and gives 48 - 144 + 95 = -1.
            mesh.triangles.erase(mesh.triangles.begin());
            return test::lift(mesh, [](const Point<2>& q) {
                const double a = 2 * pi * q.value(0);
                const double b = 2 * pi * q.value(1);
                // Tube radius 1 around a centre circle of radius 3, so the torus never meets
                // itself.
                const double r = 3 + std::cos(b);
                return Point<3>{{r * std::cos(a), r * std::sin(a), std::sin(b)}};
            });
        }

        // A fan of triangles around a saddle vertex, whose corners there,
        // each of `corner` radians, add up to far more than a turn: the
        // least-squares map turns some over.
        std::unique_ptr<TriangulatedSurface<3>> saddle_fan(index_t nb_spokes, double corner)
        {
            // Spokes at alternate heights +-h, at unit distance from the
            // centre: cos(corner) = r^2 cos(2 pi / n) - h^2, r^2 + h^2 = 1.
            const double r2 = (std::cos(corner) + 1) / (std::cos(2 * pi / nb_spokes) + 1);
            // Worked example for 6 spokes and 2.4 rad: cos 2.4 is about -0.737 and cos(pi / 3) =
            // 0.5, so r^2 is about 0.263 / 1.5 = 0.175, r about 0.42 and h about 0.91; the six
            // corners add to 14.4 rad against a turn of about 6.28.
            const double r = std::sqrt(r2);
            const double h = std::sqrt(1 - r2);
            std::vector<Point<3>> points{p(0, 0)};
            std::vector<std::array<index_t, 3>> triangles;
            for (index_t k = 0; k < nb_spokes; k++)
            {
                const double angle = 2 * pi * k / nb_spokes;
                points.push_back(p(r * std::cos(angle), r * std::sin(angle), k % 2 ? h : -h));
                // Each triangle joins the centre to two consecutive spokes, the last wrapping to
                // the first, so the fan has one boundary loop.
                triangles.push_back({0, 1 + k, 1 + (k + 1) % nb_spokes});
            }
            return test::surface_of(points, triangles);
        }

        // A cone of radius 0.02 and height 1 around a disk of 8 rings: the
        // conformal map shrinks the rings towards the tip faster than any
        // power, down to nothing.
        std::unique_ptr<TriangulatedSurface<3>> needle()
        {
            return test::lift(test::ring_disk(8), [](const Point<2>& q) {
                // The disk centre becomes the tip at height 1, and the rim a circle of radius 0.02
                // at height 0.
                return p(0.02 * q.value(0), 0.02 * q.value(1), 1 - Vector<2>{q}.length());
            });
        }

        const std::vector<BadSurface>& bad_surfaces()
        {
            // Each case gives the message expected after the function's prefix: empty surfaces
            // first, then topology and orientation, degenerate triangles, and folded maps last.
            static const std::vector<BadSurface> cases{
                {"no vertex", [] { return test::surface_of({}, {}); }, "The surface is empty"},
                {"points only",
                    [] {
                        // Three points but no triangle count as an empty surface.
                        return test::surface_of({p(0, 0), p(1, 0), p(0, 1)}, {});
                    },
                    "The surface is empty"},
                {"closed octahedron", octahedron, "The surface is not a disk: it has no boundary"},
                {"cylinder band",
                    [] {
                        return test::lift(test::grid(8, 2, true), [](const Point<2>& q) {
                            return p(std::cos(2 * pi * q.value(0)), std::sin(2 * pi * q.value(0)),
                                q.value(1));
                        });
                    },
                    "The surface is not a disk: it has 2 boundary loops"},
                {"two triangles apart",
                    [] {
                        return test::surface_of(
                            {p(0, 0), p(1, 0), p(0, 1), p(5, 0), p(6, 0), p(5, 1)},
                            {{0, 1, 2}, {3, 4, 5}});
                    },
                    "The surface is not a disk: it has 2 connected components"},
                {"punctured torus", punctured_torus,
                    "The surface is not a disk: its Euler characteristic is -1 (a disk has "
                    "1)"},
                {"edge on three triangles",
                    [] {
                        // Edge 0-1 is used by all three triangles, once as (0, 1) and twice as (1,
                        // 0).
                        return test::surface_of(
                            {p(0, 0), p(1, 0), p(0.5, 1), p(0.5, -1), p(0.5, 0, 1)},
                            {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
                    },
                    "The surface is not a disk: the edge between vertices 0 and 1 belongs "
                    "to 3 "
                    "triangles"},
                {"bow tie",
                    [] {
                        // The two triangles share only vertex 0, so the boundary passes through it
                        // twice.
                        return test::surface_of({p(0, 0), p(1, 0), p(1, 1), p(-1, 0), p(-1, -1)},
                            {{0, 1, 2}, {0, 3, 4}});
                    },
                    "The surface is not a disk: its boundary touches itself at vertex 0"},
                {"vertex on no triangle",
                    [] {
                        return test::surface_of({p(0, 0), p(1, 0), p(0, 1), p(2, 2)}, {{0, 1, 2}});
                    },
                    "The surface is not a disk: vertex 3 belongs to no triangle"},
                {"inconsistent orientation",
                    [] {
                        // Triangles (0, 1, 2) and (2, 0, 3) both run from 2 to 0 along their
                        // shared edge, so one faces the other way.
                        return test::surface_of(
                            {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, {{0, 1, 2}, {2, 0, 3}});
                    },
                    "The triangles on the edge between vertices 0 and 2 are not "
                    "consistently "
                    "oriented"},
                {"repeated vertex",
                    [] {
                        return test::surface_of({p(0, 0), p(1, 0)}, {{0, 1, 1}});
                    },
                    "Triangle 0 repeats vertex 1"},
                {"collinear triangle",
                    [] {
                        // Points (0, 0), (1, 1) and (2, 2) lie on one line, so triangle 1 has no
                        // area.
                        return test::surface_of(
                            {p(0, 0), p(1, 0), p(1, 1), p(2, 2)}, {{0, 1, 2}, {0, 2, 3}});
                    },
                    "Triangle 1 is degenerate: its vertices are collinear"},
                {"sliver thin against the surface",
                    [] {
                        // Triangle 2 is 1e-11 high for a longest edge of 1,
                        // on a surface 100 across.
                        return test::surface_of(
                            {p(0, 0), p(1, 0), p(0, 1), p(100, 100), p(0.5, -1e-11)},
                            {{0, 1, 2}, {1, 3, 2}, {0, 4, 1}});
                    },
                    "Triangle 2 is degenerate: its vertices are collinear"},
                {"saddle of 6 corners of 2.4 rad", [] { return saddle_fan(6, 2.4); },
                    "The map folds: triangle 1 is turned over"},
                {"needle", needle, "The map folds: triangle 0 has no area within rounding"},
            };
            return cases;
        }

        TEST(LscmParameterization, BadSurfacesAreRefusedWithoutChange)
        {
            for (const auto& bad : bad_surfaces())
            {
                SCOPED_TRACE(bad.name);
                const auto surface = bad.make();
                try
                {
                    compute_LSCM_parameterization(*surface, uv);
                    // Reached only when nothing was thrown.
                    ADD_FAILURE() << "accepted";
                }
                catch (const QuenmarException& exception)
                {
                    EXPECT_EQ(std::string{exception.what()},
                        "[compute_LSCM_parameterization] " + bad.message);
                }
                // Checked after either path: a refused surface must not keep a uv attribute, not
                // even a partly written one.
                EXPECT_FALSE(surface->vertex_attribute_manager().attribute_exists(uv));
            }
        }

        TEST(LscmParameterization, AttributeOfAnotherTypeIsKept)
        {
            const auto surface = hemisphere(2);
            // A double attribute takes the name uv before any call.
            auto other = surface->vertex_attribute_manager()
                             .find_or_create_attribute<VariableAttribute, double>(
                                 uv, 4., AttributeProperties{true, false});
            // Both names are expected to exist already with a value type other than Point<2>, so
            // each call must throw.
            for (const auto name : {"points", uv})
            {
                SCOPED_TRACE(name);
                try
                {
                    compute_LSCM_parameterization(*surface, name);
                    ADD_FAILURE() << "accepted";
                }
                catch (const QuenmarException& exception)
                {
                    EXPECT_EQ(std::string{exception.what()},
                        absl::StrCat("[compute_LSCM_parameterization] The vertex attribute \"",
                            name, "\" exists with another value type than Point<2>"));
                }
            }
            // The existing attribute is still the same object afterwards.
            EXPECT_EQ(surface->vertex_attribute_manager().find_attribute_base(uv), other);
            // Vertex 0, the centre of the ring disk, is still at the hemisphere's pole (0, 0, 1).
            EXPECT_EQ(surface->point(0), Point<3>({0, 0, 1}));
        }
    } // namespace
} // namespace orvel
