/*
 * Checks that PackedSparseMatrix::pack accepts or refuses four matrices as expected. For each
 * matrix it accepts, both the column and the row vectors must give, for every vector and from
 * several reader starting points, exactly the dot product of a plain loop. Part boundaries must
 * split the entries by count. The cases cover a small set of values, constraint rows that reach
 * far, too many distinct values, and very tall columns.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/algebra/packed_sparse_matrix.h"
#include "tests/algebra/system_fixtures.h"

namespace
{
    using orvel::detail::PackedSparseMatrix;
    using Matrix = PackedSparseMatrix::Matrix;
    using Triplets = std::vector<Eigen::Triplet<double, int>>;

    // Each row holds `per_row` entries at random columns, their values drawn
    // from `nb_values` distinct ones (all distinct when 0).
    Matrix random_matrix(int nb_rows, int nb_cols, int per_row, int nb_values)
    {
        // A fixed seed makes each case the same matrix on every run, so the expected flags in
        // cases() hold.
        std::mt19937 random{3};
        std::uniform_int_distribution<int> column{0, nb_cols - 1};
        std::uniform_real_distribution<double> real{-1., 1.};
        // Values are k / 8 with k from 1 to nb_values, all exact doubles; with 20 values they run
        // from 0.125 to 2.5.
        std::uniform_int_distribution<int> pick{1, std::max(nb_values, 1)};
        Triplets triplets;
        for (int row = 0; row < nb_rows; ++row)
        {
            for (int k = 0; k < per_row; ++k)
            {
                triplets.emplace_back(row, column(random),
                                      nb_values == 0 ? real(random) : pick(random) / 8.);
            }
        }
        Matrix matrix(nb_rows, nb_cols);
        // setFromTriplets sums duplicate (row, column) pairs, so a row can end up with fewer than
        // per_row entries and with a summed value.
        matrix.setFromTriplets(triplets.begin(), triplets.end());
        return matrix;
    }

    // A named matrix, whether pack should accept it, and whether its column and row vectors should
    // have far entries.
    struct Case
    {
        std::string name;
        Matrix matrix;
        bool packs;
        bool far_columns;
        bool far_rows;
    };

    std::vector<Case> cases()
    {
        std::vector<Case> cases;
        cases.push_back(
            {"small_with_few_values", random_matrix(300, 80, 4, 20), true, false, false});
        cases.push_back({"chain_with_far_constraints", orvel::test::chain_with_constraints(), true,
                         true, true});
        // 80000 distinct values cannot have 16-bit ids.
        cases.push_back({"too_many_values", random_matrix(20000, 100, 4, 0), false, false, false});
        // Columns that span 100000 rows leave most of their entries far.
        cases.push_back(
            {"columns_beyond_16_bits", random_matrix(100000, 50, 2, 5), false, false, false});
        return cases;
    }

    Eigen::VectorXd random_vector(Eigen::Index size)
    {
        std::mt19937 random{9};
        std::uniform_real_distribution<double> value{-1., 1.};
        Eigen::VectorXd vector(size);
        for (auto& entry : vector)
        {
            entry = value(random);
        }
        return vector;
    }

    // Every dot product of the packed vectors, read from a few first vectors
    // on, has the bits of the plain loop over the same entries in order.
    template <typename Sparse>
    void expect_plain_dots(const PackedSparseMatrix::Vectors& packed, const Sparse& plain)
    {
        ASSERT_EQ(packed.size(), plain.outerSize());
        ASSERT_EQ(packed.nb_entries(), plain.nonZeros());
        const auto x = random_vector(plain.innerSize());
        // Starting at 0, a third of the way in and at the last vector checks that a reader started
        // mid-way reads the same entries as one started at 0.
        for (const auto first : {Eigen::Index{0}, plain.outerSize() / 3, plain.outerSize() - 1})
        {
            auto reader = packed.reader(first);
            for (auto v = first; v < plain.outerSize(); ++v)
            {
                double expected = 0.;
                for (typename Sparse::InnerIterator entry(plain, v); entry; ++entry)
                {
                    expected += entry.value() * x[entry.index()];
                }
                // An exact comparison, so the packed reader must add the same products in the same
                // order as the plain loop.
                ASSERT_EQ(reader.dot(v, x.data()), expected) << "vector " << v;
            }
        }
        for (const int nb_parts : {1, 3, 8})
        {
            for (int part = 0; part < nb_parts; ++part)
            {
                // Example: 1200 entries in 3 parts give targets 0, 400 and 800. part_begin must
                // return the first vector whose entries start at or after each target, which
                // lower_bound finds on the outer index array.
                const auto target = plain.nonZeros() * part / nb_parts;
                const auto* outer = plain.outerIndexPtr();
                EXPECT_EQ(packed.part_begin(part, nb_parts),
                          std::lower_bound(outer, outer + plain.outerSize(), target) - outer);
            }
        }
    }

    TEST(PackedSparseMatrix, packs_when_values_and_offsets_fit_with_the_plain_products)
    {
        for (const auto& test : cases())
        {
            SCOPED_TRACE(test.name);
            const auto packed = PackedSparseMatrix::pack(test.matrix);
            // A null result means pack refused the matrix.
            ASSERT_EQ(packed != nullptr, test.packs);
            if (!packed)
            {
                continue;
            }
            EXPECT_EQ(packed->columns().nb_far_entries() > 0, test.far_columns);
            EXPECT_EQ(packed->rows().nb_far_entries() > 0, test.far_rows);
            expect_plain_dots(packed->columns(), test.matrix);
            // Conversion to row-major gives the per-row entry order that the packed rows must
            // reproduce.
            const Eigen::SparseMatrix<double, Eigen::RowMajor, int> by_rows = test.matrix;
            expect_plain_dots(packed->rows(), by_rows);
        }
    }
}  // namespace
