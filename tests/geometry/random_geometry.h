/*
 * Wraps one Mersenne Twister engine and one uniform real distribution so tests draw reproducible
 * points and scalars from a fixed seed. point and number advance the same engine, so the values a
 * test sees depend on the order and count of its draws.
 */
#pragma once

#include <random>

#include "platform/geometry/point.h"

namespace orvel
{
    namespace test
    {
        /// Seeded generator of points with coordinates uniform in [low, high].
        class RandomPoints
        {
        public:
            explicit RandomPoints(unsigned seed, double low = -1., double high = 1.)
                : engine_{seed}, coordinate_{low, high}
            {
            }

            template <index_t dimension>
            Point<dimension> point()
            {
                Point<dimension> result;
                for (index_t i = 0; i < dimension; i++)
                {
                    // Coordinates are drawn in index order, so a point<2> takes two draws from the
                    // shared engine and a point<3> takes three.
                    result.set_value(i, coordinate_(engine_));
                }
                return result;
            }

            double number()
            {
                return coordinate_(engine_);
            }

        private:
            std::mt19937 engine_;
            std::uniform_real_distribution<double> coordinate_;
        };
    } // namespace test
} // namespace orvel
