// Uses both libraries through their installed headers only: a frame field on
// a cube of six tetrahedra, and a scalar function fitted on a small grid.
#include <cmath>
#include <cstdio>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/model/brep_from_solid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"

namespace
{
    // The unit cube cut into six tetrahedra around its diagonal 0-7.
    std::unique_ptr<orvel::TetrahedralSolid<3>> cube()
    {
        // Point v sits at the corner whose x, y and z are bits 0, 1 and 2 of v, so point 6 is at
        // (0, 1, 1).
        auto solid = orvel::TetrahedralSolid<3>::create();
        auto builder = orvel::TetrahedralSolidBuilder<3>::create(*solid);
        for (int v = 0; v < 8; ++v)
        {
            builder->create_point(orvel::Point3D{{double(v & 1), double(v >> 1 & 1), double(v >> 2)}});
        }
        // All six tetrahedra share the edge from point 0 to point 7. Each one walks 0 → an axis
        // neighbour → a face diagonal → 7.
        for (const auto& tetrahedron : {std::array<orvel::index_t, 4>{0, 1, 3, 7},
                 {0, 1, 7, 5}, {0, 5, 7, 4}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}})
        {
            builder->create_tetrahedron(tetrahedron);
        }
        // Runs after every tetrahedron exists, so that neighbours between tetrahedra can be found.
        builder->compute_polyhedron_adjacencies();
        return solid;
    }
}  // namespace

int main()
{
    orvel::VessariFrameField::initialize();
    orvel::VessariScalarFunction::initialize();

    auto solid = cube();
    orvel::BRep brep = orvel::create_brep_from_tetrahedral_solid(*solid);
    orvel::FrameField field{brep};
    orvel::FrameFieldSmoother{field}.initialize_frame_field();
    // A cube's frames line up with its faces.
    const auto& x = field.frame(0).direction(0);
    // The largest absolute component reaches 1 only when the first frame direction lies along a
    // coordinate axis.
    const double largest = std::max({std::abs(x.value(0)), std::abs(x.value(1)), std::abs(x.value(2))});

    orvel::DataConstraintManager2D constraints;
    for (int i = 0; i < 9; ++i)
    {
        // Nine points from (0.1, 0.9) to (0.9, 0.1), all on the line x + y = 1. Each one
        // constrains the value to x + y, which is 1, with weight 1.
        const orvel::Point2D point{{0.1 + 0.1 * i, 0.9 - 0.1 * i}};
        constraints.add_value_constraint(point, point.value(0) + point.value(1), 1.);
    }
    // The grid starts at the origin with 8 steps of 1/8 per axis, so it spans the unit square that
    // holds the constraints.
    orvel::RegularGrid2D grid{orvel::Point2D{{0., 0.}}, {8, 8}, {1. / 8, 1. / 8}};
    auto computer = orvel::create_scalar_function_computer<2>(
        orvel::RegularGridScalarFunctionComputerType::FDM_laplacian_minimization, grid,
        constraints);
    auto function = computer->compute_scalar_function("height");
    // (0.5, 0.5) lies on the constrained line, so the fitted value there should be about 1.
    const double value = function.value(orvel::Point2D{{0.5, 0.5}});

    std::printf("%u Surfaces, frame axis %.3f along a cube axis, f(0.5, 0.5) = %.3f\n",
        brep.nb_surfaces(), largest, value);
    // The exit code is 0 only when the B-rep has six surfaces, the frame is aligned with an axis
    // to within 0.001, and the fitted value is within 0.001 of 1.
    return brep.nb_surfaces() == 6 && largest > 0.999 && std::abs(value - 1.) < 1e-3 ? 0 : 1;
}
