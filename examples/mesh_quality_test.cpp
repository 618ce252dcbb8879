#include "examples/mesh_quality.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mesh/hybrid_solid_builder.h"

namespace
{
    using namespace orvel;

    /// One solid per case: a hexahedron on the unit cube's corners (VTK order)
    /// mapped by the case's function, or a tetrahedron on its first four.
    struct Case
    {
        std::string name;
        Point3D (*map)(const Point3D&);
        double volume;
        double scaled_jacobian;
    };

    constexpr std::array<std::array<double, 3>, 8> unit_cube{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
        {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

    std::unique_ptr<HybridSolid<3>> hexahedron(Point3D (*map)(const Point3D&))
    {
        auto solid = HybridSolid<3>::create();
        auto builder = HybridSolidBuilder<3>::create(*solid);
        for (const auto& corner : unit_cube)
        {
            builder->create_point(map(Point3D{corner}));
        }
        builder->create_hexahedron({0, 1, 2, 3, 4, 5, 6, 7});
        return solid;
    }

    TEST(MeshQuality, HexahedraAgainstClosedForms)
    {
        const std::vector<Case> cases{
            {"unit cube", [](const Point3D& p) { return p; }, 1., 1.},
            // Scaling the axes keeps every corner's directions orthogonal.
            {"box", [](const Point3D& p) {
                 return Point3D{{2 * p.value(0), p.value(1), 0.5 * p.value(2)}};
             },
                1., 1.},
            // x += z: every corner sees (1,0,0), (0,1,0), (1,0,1) / sqrt(2).
            {"sheared", [](const Point3D& p) {
                 return Point3D{{p.value(0) + p.value(2), p.value(1), p.value(2)}};
             },
                1., 1. / std::sqrt(2.)},
            // z *= 1 + x y: top face bilinear, det J = 1 + u v integrates to
            // 5/4; the corner (1,1,1) moves to (1,1,2) and sees the unit
            // directions (0,0,-1), (-1,0,-1)/sqrt(2) and (0,-1,-1)/sqrt(2).
            {"raised corner", [](const Point3D& p) {
                 return Point3D{{p.value(0), p.value(1), p.value(2) * (1 + p.value(0) * p.value(1))}};
             },
                1.25, 0.5},
            // Top and bottom swapped: every corner turns left-handed.
            {"mirrored", [](const Point3D& p) {
                 return Point3D{{p.value(0), p.value(1), 1 - p.value(2)}};
             },
                -1., -1.},
        };
        for (const auto& test : cases)
        {
            SCOPED_TRACE(test.name);
            const auto solid = hexahedron(test.map);
            EXPECT_NEAR(polyhedron_signed_volume(*solid, 0), test.volume, 1e-12);
            EXPECT_NEAR(hexahedron_scaled_jacobian(*solid, 0), test.scaled_jacobian, 1e-12);
            const auto quality = solid_quality(*solid);
            EXPECT_EQ(quality.nb_hexahedra, 1u);
            EXPECT_EQ(quality.nb_inverted, test.scaled_jacobian > 0 ? 0u : 1u);
        }
    }

    TEST(MeshQuality, TetrahedraCountInTheVolumeOnly)
    {
        auto solid = HybridSolid<3>::create();
        auto builder = HybridSolidBuilder<3>::create(*solid);
        for (const auto& corner : unit_cube)
        {
            builder->create_point(Point3D{corner});
        }
        builder->create_tetrahedron({0, 1, 3, 4});
        builder->create_hexahedron({0, 1, 2, 3, 4, 5, 6, 7});
        const auto quality = solid_quality(*solid);
        EXPECT_NEAR(polyhedron_signed_volume(*solid, 0), 1. / 6., 1e-15);
        EXPECT_NEAR(quality.volume, 7. / 6., 1e-12);
        EXPECT_EQ(quality.nb_hexahedra, 1u);
        EXPECT_EQ(quality.worst_scaled_jacobian, 1.);
    }

    TEST(MeshQuality, CollapsedEdgeIsDegenerate)
    {
        const auto solid = hexahedron([](const Point3D& p) {
            // Corners 1 and 2 (x = 1, z = 0) meet at (1, 0, 0).
            return p.value(0) == 1 && p.value(2) == 0 ? Point3D{{1., 0., 0.}} : p;
        });
        EXPECT_EQ(hexahedron_scaled_jacobian(*solid, 0), 0.);
        EXPECT_EQ(solid_quality(*solid).nb_inverted, 1u);
    }
} // namespace
