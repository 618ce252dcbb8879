#include "platform/surface/lscm_parameterization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

#include <Eigen/SparseCore>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/surface/detail/complex_least_squares.h"
#include "platform/surface/detail/disk_topology.h"

namespace orvel
{
    namespace
    {
        constexpr const char* operation = "compute_LSCM_parameterization";

        // A triangle whose height over its longest edge is below this
        // fraction of the size of the surface (or of the map) has collinear
        // vertices up to rounding: its conformal weights 1 / sqrt(2 area)
        // would be meaningless.
        constexpr double flat_ratio = 1e-12;

        bool is_flat(double double_area, double longest_edge, double size)
        {
            return !(double_area > flat_ratio * longest_edge * size);
        }

        // The longest side of the bounding box of `count` points.
        template <index_t dimension, typename PointAt>
        double extent(index_t count, const PointAt& point_at)
        {
            std::array<double, dimension> low;
            std::array<double, dimension> high;
            low.fill(std::numeric_limits<double>::infinity());
            high.fill(-std::numeric_limits<double>::infinity());
            for (index_t v = 0; v < count; v++)
            {
                const auto& point = point_at(v);
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    low[axis] = std::min(low[axis], point.value(axis));
                    high[axis] = std::max(high[axis], point.value(axis));
                }
            }
            double longest{0};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                longest = std::max(longest, high[axis] - low[axis]);
            }
            return longest;
        }

        /// The surface's geometry scaled by 2^-exponent, exactly, so that its
        /// extent lies in [1/2, 1): areas, squared lengths and square roots
        /// then stay far from overflow and underflow whatever the surface's
        /// size, and a surface scaled by a power of two has the same map to
        /// the bit, scaled. Only differences of points are used, so the
        /// surface's position costs no range either.
        class ScaledGeometry
        {
        public:
            explicit ScaledGeometry(const TriangulatedSurface<3>& surface) : surface_(surface)
            {
                for (index_t v = 0; v < surface.nb_vertices(); v++)
                {
                    const auto& point = surface.point(v);
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        if (!std::isfinite(point.value(axis)))
                        {
                            throw QuenmarException{"[", operation, "] Vertex ", v,
                                " has a non-finite coordinate"};
                        }
                    }
                }
                const double size = extent<3>(
                    surface.nb_vertices(), [&](index_t v) { return surface.point(v); });
                if (!std::isfinite(size))
                {
                    throw QuenmarException{"[", operation,
                        "] The surface's extent is beyond the largest double"};
                }
                // A surface at one point keeps exponent 0 and is refused
                // below as degenerate.
                if (size > 0)
                {
                    std::frexp(size, &exponent_);
                }
                size_ = std::ldexp(size, -exponent_);
            }

            /// The scaled vector from `from` to `to`.
            Vector<3> edge(index_t from, index_t to) const
            {
                const Vector<3> difference{surface_.point(from), surface_.point(to)};
                return Vector<3>{{std::ldexp(difference.value(0), -exponent_),
                    std::ldexp(difference.value(1), -exponent_),
                    std::ldexp(difference.value(2), -exponent_)}};
            }

            /// The scaled extent, in [1/2, 1) unless 0.
            double size() const
            {
                return size_;
            }

            /// A scaled length or map coordinate back at the surface's size.
            double unscale(double value) const
            {
                return std::ldexp(value, exponent_);
            }

        private:
            const TriangulatedSurface<3>& surface_;
            int exponent_{0};
            double size_{0};
        };

        using Complex = std::complex<double>;

        struct Pins
        {
            index_t first;
            index_t second;
            double distance;
        };

        // The boundary vertex farthest from `from`, with its distance.
        std::pair<index_t, double> farthest(
            const ScaledGeometry& geometry, const std::vector<index_t>& loop, index_t from)
        {
            std::pair<index_t, double> best{from, 0.};
            for (const auto v : loop)
            {
                const double distance = geometry.edge(from, v).length();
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
        Pins choose_pins(const ScaledGeometry& geometry, const std::vector<index_t>& loop)
        {
            const auto first = farthest(geometry, loop, loop.front()).first;
            const auto second = farthest(geometry, loop, first);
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
            const TriangulatedSurface<3>& surface, const ScaledGeometry& geometry, index_t triangle)
        {
            const auto vertices = surface.polygon_vertices(triangle);
            const auto e1 = geometry.edge(vertices[0], vertices[1]);
            const auto e2 = geometry.edge(vertices[0], vertices[2]);
            const double length1 = e1.length();
            const double double_area = e1.cross(e2).length();
            const double longest = std::sqrt(
                std::max({e1.length2(), e2.length2(), (e2 - e1).length2()}));
            if (is_flat(double_area, longest, geometry.size()))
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
            LscmSystem(
                const TriangulatedSurface<3>& surface, const ScaledGeometry& geometry, const Pins& pins)
                : surface_(surface), geometry_(geometry), columns_(surface.nb_vertices(), NO_ID)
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

            /// The map of every vertex, at the scaled geometry's size. The
            /// normal matrix M^H M is the Hessian of the LSCM energy:
            /// Hermitian positive definite once two vertices are pinned on a
            /// disk, and sparse like a Laplacian. Iterative solvers converge
            /// slowly here, as two pins leave the map's low-frequency modes
            /// barely constrained; a direct solve reaches rounding.
            std::vector<Point<2>> solve() const
            {
                detail::ComplexMatrix matrix;
                Eigen::VectorXcd rhs;
                assemble(matrix, rhs);
                return map_values(detail::solve_complex_least_squares(matrix, rhs, operation));
            }

        private:
            void assemble(detail::ComplexMatrix& matrix, Eigen::VectorXcd& rhs) const
            {
                const auto nb_rows = surface_.nb_polygons();
                std::vector<Eigen::Triplet<Complex>> triplets;
                triplets.reserve(static_cast<std::size_t>(nb_rows) * 3);
                rhs = Eigen::VectorXcd::Zero(nb_rows);
                for (index_t t = 0; t < nb_rows; t++)
                {
                    const auto z = local_coordinates(surface_, geometry_, t);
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
            const ScaledGeometry& geometry_;
            std::vector<index_t> columns_;
            index_t nb_columns_{0};
            std::array<std::pair<index_t, Complex>, 2> pinned_;
        };

        // Twice the signed area of a triangle in the map and its longest edge.
        std::pair<double, double> map_triangle(const TriangulatedSurface<3>& surface,
            const std::vector<Point<2>>& values, index_t triangle)
        {
            const auto vertices = surface.polygon_vertices(triangle);
            const Vector<2> e1{values[vertices[0]], values[vertices[1]]};
            const Vector<2> e2{values[vertices[0]], values[vertices[2]]};
            const double longest =
                std::sqrt(std::max({e1.length2(), e2.length2(), (e2 - e1).length2()}));
            return {e1.value(0) * e2.value(1) - e1.value(1) * e2.value(0), longest};
        }

        // Every triangle keeps its orientation with an area above rounding:
        // the least-squares map may fold where the surface is far from
        // developable, and rounding may turn over triangles that the
        // conformal map shrinks to nothing.
        void check_unfolded(
            const TriangulatedSurface<3>& surface, const std::vector<Point<2>>& values)
        {
            const double size = extent<2>(surface.nb_vertices(),
                [&](index_t v) -> const Point<2>& { return values[v]; });
            for (index_t t = 0; t < surface.nb_polygons(); t++)
            {
                // Within rounding of zero, the sign of an area means nothing.
                const auto triangle = map_triangle(surface, values, t);
                if (is_flat(std::fabs(triangle.first), triangle.second, size))
                {
                    throw QuenmarException{"[", operation, "] The map folds: triangle ", t,
                        " has no area within rounding"};
                }
                if (triangle.first < 0)
                {
                    throw QuenmarException{"[", operation, "] The map folds: triangle ", t,
                        " is turned over"};
                }
            }
        }

        // Scales the map about the origin so that its area equals the
        // surface's: the pins fix the scale only through the straight
        // distance between them, shorter than any path on a curved surface.
        // A developable surface is then mapped isometrically.
        void match_surface_area(const TriangulatedSurface<3>& surface,
            const ScaledGeometry& geometry, std::vector<Point<2>>& values)
        {
            double surface_area{0};
            double map_area{0};
            for (index_t t = 0; t < surface.nb_polygons(); t++)
            {
                const auto vertices = surface.polygon_vertices(t);
                surface_area += geometry.edge(vertices[0], vertices[1])
                                    .cross(geometry.edge(vertices[0], vertices[2]))
                                    .length();
                map_area += map_triangle(surface, values, t).first;
            }
            const double scale = std::sqrt(surface_area / map_area);
            for (auto& value : values)
            {
                value = Point<2>{{geometry.unscale(value.value(0) * scale),
                    geometry.unscale(value.value(1) * scale)}};
            }
        }
    } // namespace

    void compute_LSCM_parameterization(
        const TriangulatedSurface<3>& surface, absl::string_view name)
    {
        // Every check and the solve come before the attribute is touched.
        const auto loop = detail::disk_boundary_loop(surface, operation);
        check_attribute_type(surface, name);
        const ScaledGeometry geometry{surface};
        auto values = LscmSystem{surface, geometry, choose_pins(geometry, loop)}.solve();
        check_unfolded(surface, values);
        match_surface_area(surface, geometry, values);

        auto attribute =
            surface.vertex_attribute_manager().find_or_create_attribute<VariableAttribute>(
                name, Point<2>{}, AttributeProperties{true, false});
        for (index_t v = 0; v < surface.nb_vertices(); v++)
        {
            attribute->set_value(v, values[v]);
        }
    }
} // namespace orvel
