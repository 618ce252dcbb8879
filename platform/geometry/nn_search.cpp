/*
 * Puts a nanoflann k-d tree behind NNSearch through a pimpl Impl. Impl owns a PointCloud, which
 * holds the moved-in points and serves them to the tree through the kdtree_get_* methods, and a
 * tree that reads that cloud by reference. Each public query forwards to Impl: closest_neighbor
 * fills a one-slot KNN result set, k_closest_neighbors calls knnSearch, and radius_neighbors
 * gathers a closed ball with ClosedRadiusSet and then sorts it by distance. cloud_ is declared
 * before tree_, so it is built first and outlives the tree that refers to it.
 */
#include "platform/geometry/nn_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nanoflann.hpp>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        /// The point cloud as the k-d tree reads it.
        template <index_t dimension>
        class PointCloud
        {
        public:
            explicit PointCloud(std::vector<Point<dimension>> points)
                : points_(std::move(points))
            {
            }
            const std::vector<Point<dimension>>& points() const
            {
                return points_;
            }
            std::size_t kdtree_get_point_count() const
            {
                return points_.size();
            }
            // The tree asks for one coordinate of one point; axis is always below dimension, so
            // the narrowing cast keeps its value.
            double kdtree_get_pt(index_t index, std::size_t axis) const
            {
                return points_[index].value(static_cast<local_index_t>(axis));
            }
            template <typename Box>
            bool kdtree_get_bbox(Box& /*box*/) const
            {
                // Returning false makes nanoflann compute the bounding box itself from the points.
                return false;
            }

        private:
            std::vector<Point<dimension>> points_;
        };

        /// Collects the points whose squared distance is at most the squared
        /// radius. The tree offers a point only when it is strictly nearer than
        /// worstDist(), so that bound is the next double above the radius.
        class ClosedRadiusSet
        {
        public:
            // bound_ is the next double above radius2, so a point at exactly radius2 still passes
            // the tree's strict test; for radius 1, radius2 is 1 and bound_ is just above 1.
            ClosedRadiusSet(double radius2, std::vector<std::pair<index_t, double>>& found)
                : radius2_{radius2},
                  bound_{std::nextafter(radius2, std::numeric_limits<double>::infinity())},
                  found_(found)
            {
            }
            std::size_t size() const
            {
                return found_.size();
            }
            bool full() const
            {
                // Never full, so the tree prunes with worstDist() from the start instead of
                // filling a count first.
                return true;
            }
            bool addPoint(double distance2, index_t index)
            {
                // The bound lets in distances slightly above radius2_, so the closed test is
                // repeated here; hits are stored in visit order, unsorted.
                if (distance2 <= radius2_)
                {
                    found_.emplace_back(index, distance2);
                }
                // Returning true tells the tree to keep searching.
                return true;
            }
            double worstDist() const
            {
                return bound_;
            }

        private:
            double radius2_;
            double bound_;
            // Refers to the caller's vector, which must live as long as this set.
            std::vector<std::pair<index_t, double>>& found_;
        };
    } // namespace

    template <index_t dimension>
    class NNSearch<dimension>::Impl
    {
        using Tree = nanoflann::KDTreeSingleIndexAdaptor<
            nanoflann::L2_Simple_Adaptor<double, PointCloud<dimension>, double, index_t>,
            PointCloud<dimension>, static_cast<int32_t>(dimension), index_t>;

    public:
        // The last argument is the maximum leaf size of the tree.
        explicit Impl(std::vector<Point<dimension>> points)
            : cloud_{std::move(points)},
              tree_{dimension, cloud_, nanoflann::KDTreeSingleIndexAdaptorParams{10}}
        {
        }

        const std::vector<Point<dimension>>& points() const
        {
            return cloud_.points();
        }

        index_t closest_neighbor(const Point<dimension>& point) const
        {
            if (points().empty())
            {
                throw QuenmarException{"[NNSearch::closest_neighbor] The search holds no point"};
            }
            // A query that is not a number is never accepted by the result
            // set, so the initial 0 is what it gets.
            index_t index{0};
            // The squared distance is written by the search but not returned.
            double distance2{0};
            nanoflann::KNNResultSet<double, index_t> result{1};
            result.init(&index, &distance2);
            tree_.findNeighbors(result, point.values().data(), nanoflann::SearchParams{});
            return index;
        }

        std::vector<index_t> k_closest_neighbors(const Point<dimension>& point, index_t k) const
        {
            // Clamps k to the point count; k = 0 or an empty search gives an empty vector without
            // querying the tree.
            const auto count = std::min<std::size_t>(k, points().size());
            std::vector<index_t> indices(count);
            std::vector<double> distances2(count);
            if (count == 0)
            {
                return indices;
            }
            const auto found =
                tree_.knnSearch(point.values().data(), count, indices.data(), distances2.data());
            // Trims the vector if the tree reports fewer hits than asked.
            indices.resize(found);
            return indices;
        }

        std::vector<index_t> radius_neighbors(const Point<dimension>& point, double radius) const
        {
            std::vector<std::pair<index_t, double>> found;
            // The negated test rejects a negative radius and a NaN radius alike.
            if (points().empty() || !(radius >= 0.))
            {
                return {};
            }
            ClosedRadiusSet result{radius * radius, found};
            tree_.findNeighbors(result, point.values().data(), nanoflann::SearchParams{});
            // Sorting by squared distance gives nearest first; std::sort is not stable, so equal
            // distances come out in any order.
            std::sort(found.begin(), found.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
            std::vector<index_t> indices;
            indices.reserve(found.size());
            for (const auto& entry : found)
            {
                indices.push_back(entry.first);
            }
            return indices;
        }

    private:
        PointCloud<dimension> cloud_;
        Tree tree_;
    };

    // The vector is taken by value and moved through to the cloud.
    template <index_t dimension>
    NNSearch<dimension>::NNSearch(std::vector<Point<dimension>> points)
        : impl_{std::make_unique<Impl>(std::move(points))}
    {
    }

    // Defaulted here, where Impl is complete, as std::unique_ptr<Impl> needs for destruction and
    // move assignment.
    template <index_t dimension>
    NNSearch<dimension>::~NNSearch() = default;
    template <index_t dimension>
    NNSearch<dimension>::NNSearch(NNSearch&&) noexcept = default;
    template <index_t dimension>
    NNSearch<dimension>& NNSearch<dimension>::operator=(NNSearch&&) noexcept = default;

    template <index_t dimension>
    index_t NNSearch<dimension>::nb_points() const
    {
        return static_cast<index_t>(impl_->points().size());
    }

    template <index_t dimension>
    const Point<dimension>& NNSearch<dimension>::point(index_t index) const
    {
        // No bounds check: index must be below nb_points().
        return impl_->points()[index];
    }

    template <index_t dimension>
    index_t NNSearch<dimension>::closest_neighbor(const Point<dimension>& point) const
    {
        return impl_->closest_neighbor(point);
    }

    template <index_t dimension>
    std::vector<index_t> NNSearch<dimension>::k_closest_neighbors(
        const Point<dimension>& point, index_t k) const
    {
        return impl_->k_closest_neighbors(point, k);
    }

    template <index_t dimension>
    std::vector<index_t> NNSearch<dimension>::radius_neighbors(
        const Point<dimension>& point, double radius) const
    {
        return impl_->radius_neighbors(point, radius);
    }

    // Only dimensions 2 and 3 are instantiated, so NNSearch<1> has no definitions to link against.
    template class QUENMAR_GEOMETRY_API NNSearch<2>;
    template class QUENMAR_GEOMETRY_API NNSearch<3>;
} // namespace orvel
