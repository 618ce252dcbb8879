#pragma once

#include <random>
#include <vector>

#include <Eigen/SparseCore>

namespace orvel
{
    namespace test
    {
        // Second differences along a chain of 70000 unknowns below constraint
        // rows that tie its two ends, with a distinct weight each: rows that
        // span the whole system above a band.
        inline Eigen::SparseMatrix<double, Eigen::ColMajor, int> chain_with_constraints()
        {
            const int nb_cols = 70000;
            const int nb_constraints = 300;
            std::mt19937 random{5};
            std::uniform_int_distribution<int> near_start{0, 999};
            std::uniform_int_distribution<int> near_end{nb_cols - 1000, nb_cols - 1};
            std::vector<Eigen::Triplet<double, int>> triplets;
            for (int row = 0; row < nb_constraints; ++row)
            {
                const double weight = 1. + row / 7.;
                triplets.emplace_back(row, near_start(random), 0.25 * weight);
                triplets.emplace_back(row, near_end(random), 0.75 * weight);
            }
            for (int point = 1; point + 1 < nb_cols; ++point)
            {
                const int row = nb_constraints + point - 1;
                triplets.emplace_back(row, point - 1, 1.);
                triplets.emplace_back(row, point, -2.);
                triplets.emplace_back(row, point + 1, 1.);
            }
            Eigen::SparseMatrix<double, Eigen::ColMajor, int> matrix(nb_constraints + nb_cols - 2,
                                                                     nb_cols);
            matrix.setFromTriplets(triplets.begin(), triplets.end());
            return matrix;
        }
    }  // namespace test
}  // namespace orvel
