/*
 * Tests erase_masked_values and reorder_values on vectors: fixed cases for the edges (nothing,
 * everything, first, last, empty mask) and 200 random trials each checked against a plain loop
 * that builds the expected result.
 */
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute/value_sequence.h"

namespace orvel
{
    TEST(EraseMaskedValues, RemovesFlaggedValuesKeepingOrder)
    {
        struct Case
        {
            const char* name;
            std::vector<bool> mask;
            std::vector<std::string> expected;
        };
        const std::vector<std::string> values{"a", "b", "c", "d"};
        for (const auto& c : {Case{"alternate", {false, true, false, true}, {"a", "c"}},
                 Case{"all clear", {false, false, false, false}, values},
                 Case{"all set", {true, true, true, true}, {}},
                 Case{"first", {true, false, false, false}, {"b", "c", "d"}},
                 Case{"last", {false, false, false, true}, {"a", "b", "c"}},
                 Case{"empty mask", {}, values}})
        {
            SCOPED_TRACE(c.name);
            auto copy = values;
            // The return value is the number of values removed; an empty mask removes nothing from
            // four values.
            const auto removed = erase_masked_values(c.mask, copy);
            EXPECT_EQ(copy, c.expected);
            EXPECT_EQ(removed, values.size() - c.expected.size());
        }
    }

    TEST(EraseMaskedValues, AgreesWithAPlainFilterOnRandomMasks)
    {
        std::mt19937 engine{5};
        for (int trial = 0; trial < 200; trial++)
        {
            // Sizes 0 to 49, so empty vectors are tried too.
            const index_t size = engine() % 50;
            std::vector<int> values(size);
            std::iota(values.begin(), values.end(), 0);
            std::vector<bool> mask(size);
            std::vector<int> expected;
            for (index_t i = 0; i < size; i++)
            {
                // Roughly one value in three is masked; the expected vector keeps the unmasked
                // ones in order.
                mask[i] = engine() % 3 == 0;
                if (!mask[i])
                {
                    expected.push_back(values[i]);
                }
            }
            const auto removed = erase_masked_values(mask, values);
            EXPECT_EQ(values, expected);
            EXPECT_EQ(removed, size - expected.size());
        }
    }

    TEST(ReorderValues, ValueKBecomesOldValueAtPermutationK)
    {
        std::vector<std::string> values{"a", "b", "c"};
        // {2, 0, 1} puts old value 2 first: new[k] = old[permutation[k]], giving c, a, b.
        reorder_values(values, {2, 0, 1});
        EXPECT_EQ(values, (std::vector<std::string>{"c", "a", "b"}));
        // The identity permutation changes nothing.
        reorder_values(values, {0, 1, 2});
        EXPECT_EQ(values, (std::vector<std::string>{"c", "a", "b"}));
        // Values at or beyond the permutation's length are untouched.
        std::vector<std::string> longer{"a", "b", "c", "d"};
        reorder_values(longer, {1, 0});
        EXPECT_EQ(longer, (std::vector<std::string>{"b", "a", "c", "d"}));
    }

    TEST(ReorderValues, AgreesWithACopyOnRandomPermutations)
    {
        std::mt19937 engine{7};
        for (int trial = 0; trial < 200; trial++)
        {
            const index_t size = engine() % 60;
            std::vector<index_t> permutation(size);
            std::iota(permutation.begin(), permutation.end(), 0);
            // Shuffling with the seeded engine gives a reproducible permutation of 0 to size - 1.
            std::shuffle(permutation.begin(), permutation.end(), engine);
            std::vector<std::string> values;
            for (index_t i = 0; i < size; i++)
            {
                // Distinct strings (multiples of 7), so any misplaced value shows.
                values.push_back(std::to_string(i * 7));
            }
            std::vector<std::string> expected(size);
            for (index_t k = 0; k < size; k++)
            {
                // The reference builds new[k] = old[permutation[k]] in a separate vector.
                expected[k] = values[permutation[k]];
            }
            reorder_values(values, permutation);
            EXPECT_EQ(values, expected);
        }
    }
} // namespace orvel
