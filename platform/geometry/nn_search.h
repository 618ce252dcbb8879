#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/point.h"
#include "platform/geometry/quenmar_geometry_export.h"

namespace orvel
{
    /// Nearest-neighbour search over a fixed set of points (a k-d tree built
    /// once in the constructor). Queries do not change the search, so several
    /// threads may query one search at once. Indices are positions in the
    /// vector given to the constructor. Ties between equally near points are
    /// broken arbitrarily.
    template <index_t dimension>
    class QUENMAR_GEOMETRY_API NNSearch
    {
    public:
        explicit NNSearch(std::vector<Point<dimension>> points);
        ~NNSearch();
        NNSearch(NNSearch&&) noexcept;
        NNSearch& operator=(NNSearch&&) noexcept;

        index_t nb_points() const;
        const Point<dimension>& point(index_t index) const;

        /// Index of the stored point nearest to the point; allocates nothing.
        /// A query with a coordinate that is not a number gives 0. Throws
        /// QuenmarException when the search holds no point.
        index_t closest_neighbor(const Point<dimension>& point) const;

        /// Indices of the min(k, nb_points()) nearest points, nearest first.
        std::vector<index_t> k_closest_neighbors(
            const Point<dimension>& point, index_t k) const;

        /// Indices of the points at distance at most radius, nearest first.
        std::vector<index_t> radius_neighbors(
            const Point<dimension>& point, double radius) const;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using NNSearch2D = NNSearch<2>;
    using NNSearch3D = NNSearch<3>;
} // namespace orvel
