/*
 * Checks NNSearch, built from a vector of points, against brute force. closest_neighbor is
 * compared with std::min_element, and k_closest_neighbors and radius_neighbors with a full sort by
 * distance. Further cases pin the order of results, ties at the radius, the empty search, NaN
 * queries and a moved search. Clouds and queries come from fixed seeds, so every run draws the
 * same data.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "platform/geometry/distance.h"
#include "platform/geometry/nn_search.h"

#include "tests/geometry/random_geometry.h"

namespace orvel
{
    namespace
    {
        /// Brute-force reference: every index sorted by distance to the query.
        template <index_t dimension>
        std::vector<index_t> sorted_by_distance(
            const std::vector<Point<dimension>>& points, const Point<dimension>& query)
        {
            // The indices 0..n-1 are sorted by increasing distance to query. The k-closest and
            // radius results are compared with this order element by element, so they must come
            // nearest first.
            std::vector<index_t> order(points.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](index_t a, index_t b) {
                return point_point_distance(points[a], query)
                       < point_point_distance(points[b], query);
            });
            return order;
        }

        template <index_t dimension>
        std::vector<Point<dimension>> random_cloud(unsigned seed, index_t count)
        {
            test::RandomPoints random{seed};
            std::vector<Point<dimension>> points;
            for (index_t i = 0; i < count; i++)
            {
                points.push_back(random.template point<dimension>());
            }
            return points;
        }
    } // namespace

    TEST(NNSearch, ClosestNeighborMatchesBruteForce)
    {
        const auto points = random_cloud<3>(31, 3000);
        const NNSearch<3> search{points};
        ASSERT_EQ(search.nb_points(), 3000u);
        // Queries range a little beyond the cloud's [-1, 1] cube, so some fall outside it.
        test::RandomPoints queries{37, -1.2, 1.2};
        for (int trial = 0; trial < 300; trial++)
        {
            const auto query = queries.point<3>();
            const auto nearest = std::min_element(points.begin(), points.end(),
                [&](const Point<3>& a, const Point<3>& b) {
                    return point_point_distance(a, query) < point_point_distance(b, query);
                });
            // The position in points is the expected answer, so NNSearch must report indices in
            // input order.
            EXPECT_EQ(search.closest_neighbor(query),
                static_cast<index_t>(std::distance(points.begin(), nearest)));
        }
        // A stored point is its own nearest neighbour.
        for (const index_t i : {0u, 1234u, 2999u})
        {
            EXPECT_EQ(search.closest_neighbor(points[i]), i);
            EXPECT_EQ(search.point(i), points[i]);
        }
    }

    TEST(NNSearch, KClosestAndRadiusNeighborsMatchBruteForce)
    {
        const auto points = random_cloud<3>(41, 1000);
        const NNSearch<3> search{points};
        test::RandomPoints queries{43};
        for (int trial = 0; trial < 50; trial++)
        {
            const auto query = queries.point<3>();
            const auto reference = sorted_by_distance(points, query);
            // The seven nearest indices, nearest first.
            const auto nearest = search.k_closest_neighbors(query, 7);
            EXPECT_EQ(nearest, std::vector<index_t>(reference.begin(), reference.begin() + 7));

            const double radius = 0.3;
            std::vector<index_t> within;
            // Filtering the sorted reference keeps the radius results in increasing distance; the
            // test distance <= radius includes points exactly on the sphere.
            for (const auto index : reference)
            {
                if (point_point_distance(points[index], query) <= radius)
                {
                    within.push_back(index);
                }
            }
            EXPECT_EQ(search.radius_neighbors(query, radius), within);
        }
        // Asking for more neighbours than there are points returns all 1000, and k = 0 returns
        // none.
        EXPECT_EQ(search.k_closest_neighbors(Point<3>{}, 5000).size(), 1000u);
        EXPECT_TRUE(search.k_closest_neighbors(Point<3>{}, 0).empty());
    }

    // The grid index is 3x + y, so (1,1) is index 4 and its axis neighbours are 1, 3, 5 and 7; the
    // diagonal points at sqrt(2) fall outside the radius.
    TEST(NNSearch, RadiusCountsPointsAtExactlyTheRadius)
    {
        // Integer grid: the four axis neighbours of (1, 1) are at distance 1 exactly.
        std::vector<Point<2>> grid;
        for (int x = 0; x < 3; x++)
        {
            for (int y = 0; y < 3; y++)
            {
                grid.push_back(Point<2>{{double(x), double(y)}});
            }
        }
        const NNSearch<2> search{grid};
        auto found = search.radius_neighbors(Point<2>{{1., 1.}}, 1.);
        ASSERT_EQ(found.size(), 5u);
        // The query point itself, at distance zero, comes first; the four ties at distance 1 may
        // come in any order, hence the sort before comparing.
        EXPECT_EQ(found.front(), 4u);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<index_t>{1, 3, 4, 5, 7}));
        EXPECT_TRUE(search.radius_neighbors(Point<2>{{10., 10.}}, 1.).empty());
    }

    TEST(NNSearch, EmptySearchAndQueriesThatAreNotNumbers)
    {
        const NNSearch<3> empty{{}};
        EXPECT_EQ(empty.nb_points(), 0u);
        try
        {
            // closest_neighbor on an empty search must throw with this message, while the list
            // queries below return empty.
            empty.closest_neighbor(Point<3>{});
            FAIL() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(), "[NNSearch::closest_neighbor] The search holds no point");
        }
        EXPECT_TRUE(empty.k_closest_neighbors(Point<3>{}, 3).empty());
        EXPECT_TRUE(empty.radius_neighbors(Point<3>{}, 3.).empty());

        const NNSearch<3> search{random_cloud<3>(47, 100)};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Every comparison with NaN is false; the expected result for such a query is index 0.
        EXPECT_EQ(search.closest_neighbor(Point<3>{{nan, nan, nan}}), 0u);
    }

    TEST(NNSearch, MovedSearchKeepsItsPoints)
    {
        const auto points = random_cloud<3>(53, 50);
        // After a move, the new NNSearch must still answer queries with the same points and
        // indices.
        NNSearch<3> original{points};
        const NNSearch<3> moved{std::move(original)};
        EXPECT_EQ(moved.closest_neighbor(points[17]), 17u);
    }
} // namespace orvel
