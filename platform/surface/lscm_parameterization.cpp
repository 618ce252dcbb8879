#include "platform/surface/lscm_parameterization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/surface/detail/disk_topology.h"

namespace orvel
{
    namespace
    {
        constexpr const char* operation = "compute_LSCM_parameterization";

        // Below this ratio of twice the area to the squared longest edge, a
        // triangle's vertices are collinear up to rounding: its conformal
        // weights 1 / sqrt(2 area) would be meaningless.
        constexpr double degenerate_ratio = 1e-12;

        using Complex = std::complex<double>;

        struct Pins
        {
            index_t first;
            index_t second;
            double distance;
        };

        // The boundary vertex farthest from `from`, with its distance.
        std::pair<index_t, double> farthest(
            const TriangulatedSurface<3>& surface, const std::vector<index_t>& loop, index_t from)
        {
            std::pair<index_t, double> best{from, 0.};
            for (const auto v : loop)
            {
                const double distance = Vector<3>{surface.point(from), surface.point(v)}.length();
                if (distance > best.second)
                {
                    best = {v, distance};
                }
            }
            return best;
        }

        // Two boundary vertices far apart: two farthest-point sweeps (linear
        // time; exact for many shapes, and within a factor of 2 of the
        // boundary's diameter in any case). Pins far apart keep the map from
        // being dominated by the pins' neighbourhoods.
        Pins choose_pins(const TriangulatedSurface<3>& surface, const std::vector<index_t>& loop)
        {
            const auto first = farthest(surface, loop, loop.front()).first;
            const auto second = farthest(surface, loop, first);
            if (!(second.second > 0.))
            {
                throw QuenmarException{"[", operation,
                    "] The boundary vertices all lie at one point: "
                    "the surface is degenerate"};
            }
            return {first, second.first, second.second};
        }

        // Coordinates of the triangle's vertices in an orthonormal frame of
        // its own plane that keeps its orientation: z0 = 0, z1 on the
        // positive real axis, z2 in the upper half-plane.
        std::array<Complex, 3> local_coordinates(
            const TriangulatedSurface<3>& surface, index_t triangle)
        {
            const auto vertices = surface.polygon_vertices(triangle);
            const auto& p0 = surface.point(vertices[0]);
            const Vector<3> e1{p0, surface.point(vertices[1])};
            const Vector<3> e2{p0, surface.point(vertices[2])};
            const double length1 = e1.length();
            const double double_area = e1.cross(e2).length();
            const double longest2 = std::max({e1.length2(), e2.length2(), (e2 - e1).length2()});
            if (!(double_area > degenerate_ratio * longest2))
            {
                throw QuenmarException{"[", operation, "] Triangle ", triangle,
                    " is degenerate: its vertices are collinear"};
            }
            return {Complex{0., 0.}, Complex{length1, 0.},
                Complex{e1.dot(e2) / length1, double_area / length1}};
        }

        void check_attribute_type(const TriangulatedSurface<3>& surface, absl::string_view name)
        {
            const auto existing = surface.vertex_attribute_manager().find_attribute_base(name);
            if (existing && !std::dynamic_pointer_cast<VariableAttribute<Point<2>>>(existing))
            {
                throw QuenmarException{"[", operation, "] The vertex attribute \"", name,
                    "\" exists with another value type than Point<2>"};
            }
        }

        /// The LSCM energy as a complex linear least-squares problem
        /// || M U - b ||^2, U = u + i v the map at the free vertices. A
        /// triangle with local coordinates z0, z1, z2 contributes the row
        ///     r = sum_j W_j U_j,  W_j = (z_{j+2} - z_{j+1}) / sqrt(2 area),
        /// which is, up to a constant factor, the square root of the area
        /// times the Cauchy-Riemann defect dU / d conj(z) of the linear
        /// interpolation: it vanishes exactly for similarities (sum W_j = 0
        /// and sum W_j z_j = 0), and |r|^2 sums to the conformal energy. The
        /// pinned vertices' terms move to b. The problem is complex-linear, so
        /// its real form (two real unknowns per vertex) has the same solution
        /// as the N x N complex one, whose factorization costs about half.
        class LscmSystem
        {
        public:
            LscmSystem(const TriangulatedSurface<3>& surface, const Pins& pins)
                : surface_(surface), columns_(surface.nb_vertices(), NO_ID)
            {
                pinned_[0] = {pins.first, Complex{0., 0.}};
                pinned_[1] = {pins.second, Complex{pins.distance, 0.}};
                for (index_t v = 0; v < surface.nb_vertices(); v++)
                {
                    if (v != pins.first && v != pins.second)
                    {
                        columns_[v] = nb_columns_++;
                    }
                }
            }

            /// The map of every vertex.
            std::vector<Point<2>> solve() const
            {
                ComplexMatrix matrix;
                Eigen::VectorXcd rhs;
                assemble(matrix, rhs);
                // The normal matrix M^H M is the Hessian of the LSCM energy:
                // Hermitian positive definite once two vertices are pinned on
                // a disk, and sparse like a Laplacian. A direct LDL^H with
                // Eigen's fill-reducing AMD ordering solves it to rounding;
                // iterative solvers converge slowly here, as two pins leave
                // the map's low-frequency modes barely constrained.
                const ComplexMatrix normal = matrix.adjoint() * matrix;
                Eigen::SimplicialLDLT<ComplexMatrix> solver(normal);
                if (solver.info() != Eigen::Success)
                {
                    throw QuenmarException{"[", operation, "] Factorization failed"};
                }
                const Eigen::VectorXcd solution = solver.solve(matrix.adjoint() * rhs);
                if (solver.info() != Eigen::Success || !solution.allFinite())
                {
                    throw QuenmarException{"[", operation, "] Solving failed"};
                }
                return map_values(solution);
            }

        private:
            using ComplexMatrix = Eigen::SparseMatrix<Complex>;

            void assemble(ComplexMatrix& matrix, Eigen::VectorXcd& rhs) const
            {
                const auto nb_rows = surface_.nb_polygons();
                std::vector<Eigen::Triplet<Complex>> triplets;
                triplets.reserve(static_cast<std::size_t>(nb_rows) * 3);
                rhs = Eigen::VectorXcd::Zero(nb_rows);
                for (index_t t = 0; t < nb_rows; t++)
                {
                    const auto z = local_coordinates(surface_, t);
                    // Base z1 times height Im z2: twice the area.
                    const double scale = 1. / std::sqrt(std::real(z[1]) * std::imag(z[2]));
                    const auto vertices = surface_.polygon_vertices(t);
                    for (local_index_t j = 0; j < 3; j++)
                    {
                        const Complex w = (z[(j + 2) % 3] - z[(j + 1) % 3]) * scale;
                        const auto column = columns_[vertices[j]];
                        if (column != NO_ID)
                        {
                            triplets.emplace_back(t, column, w);
                        }
                        else
                        {
                            rhs[t] -= w * pinned_value(vertices[j]);
                        }
                    }
                }
                matrix.resize(nb_rows, nb_columns_);
                matrix.setFromTriplets(triplets.begin(), triplets.end());
            }

            Complex pinned_value(index_t vertex) const
            {
                return pinned_[0].first == vertex ? pinned_[0].second : pinned_[1].second;
            }

            std::vector<Point<2>> map_values(const Eigen::VectorXcd& solution) const
            {
                std::vector<Point<2>> values(surface_.nb_vertices());
                for (index_t v = 0; v < surface_.nb_vertices(); v++)
                {
                    const auto column = columns_[v];
                    const Complex value = column == NO_ID ? pinned_value(v) : solution[column];
                    values[v] = Point<2>{{value.real(), value.imag()}};
                }
                return values;
            }

            const TriangulatedSurface<3>& surface_;
            std::vector<index_t> columns_;
            index_t nb_columns_{0};
            std::array<std::pair<index_t, Complex>, 2> pinned_;
        };

        // Scales the map about the origin so that its area equals the
        // surface's: the pins fix the scale only through the straight
        // distance between them, shorter than any path on a curved surface.
        // A developable surface is then mapped isometrically.
        void match_surface_area(
            const TriangulatedSurface<3>& surface, std::vector<Point<2>>& values)
        {
            double surface_area{0};
            double map_area{0};
            for (index_t t = 0; t < surface.nb_polygons(); t++)
            {
                surface_area += surface.triangle(t).area();
                const auto vertices = surface.polygon_vertices(t);
                const Vector<2> e1{values[vertices[0]], values[vertices[1]]};
                const Vector<2> e2{values[vertices[0]], values[vertices[2]]};
                map_area += (e1.value(0) * e2.value(1) - e1.value(1) * e2.value(0)) / 2;
            }
            if (!(map_area > 0))
            {
                throw QuenmarException{"[", operation, "] Solving failed: the map has no area"};
            }
            const double scale = std::sqrt(surface_area / map_area);
            for (auto& value : values)
            {
                value *= scale;
            }
        }
    } // namespace

    void compute_LSCM_parameterization(
        const TriangulatedSurface<3>& surface, absl::string_view name)
    {
        // Every check and the solve come before the attribute is touched.
        const auto loop = detail::disk_boundary_loop(surface, operation);
        check_attribute_type(surface, name);
        auto values = LscmSystem{surface, choose_pins(surface, loop)}.solve();
        match_surface_area(surface, values);

        auto attribute =
            surface.vertex_attribute_manager().find_or_create_attribute<VariableAttribute>(
                name, Point<2>{}, AttributeProperties{true, false});
        for (index_t v = 0; v < surface.nb_vertices(); v++)
        {
            attribute->set_value(v, values[v]);
        }
    }
} // namespace orvel
