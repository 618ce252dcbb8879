#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/basic/common.h"

namespace orvel
{
    /// Removes the values whose mask bit is set, keeping the order of the
    /// others, in one pass from the first set bit. Returns the number removed.
    /// Equals: copy the values with a clear bit, in order, over the old ones.
    /// Values past the end of the mask count as kept; bits past the end of
    /// the values are ignored.
    template <typename Values>
    index_t erase_masked_values(const std::vector<bool>& mask, Values& values)
    {
        const index_t size = static_cast<index_t>(values.size());
        const index_t mask_size = static_cast<index_t>(std::min<std::size_t>(mask.size(), size));
        index_t first{0};
        while (first < mask_size && !mask[first])
        {
            first++;
        }
        if (first == mask_size)
        {
            return 0;
        }
        index_t removed{0};
        for (index_t j = first; j < size; j++)
        {
            if (j < mask_size && mask[j])
            {
                removed++;
            }
            else
            {
                values[j - removed] = std::move(values[j]);
            }
        }
        values.resize(values.size() - removed);
        return removed;
    }

    /// In place: afterwards value k holds the old value permutation[k], as
    /// `copy = values; for k: values[k] = copy[permutation[k]]` would. Follows
    /// each cycle once with one kept value, so every value moves once; values
    /// at or beyond the permutation's length are untouched.
    template <typename Values>
    void reorder_values(Values& values, const std::vector<index_t>& permutation)
    {
        const auto size = static_cast<index_t>(permutation.size());
        std::vector<bool> visited(size, false);
        for (index_t i = 0; i < size; i++)
        {
            if (visited[i])
            {
                continue;
            }
            visited[i] = true;
            auto kept = std::move(values[i]);
            index_t position = i;
            index_t current = permutation[i];
            while (current != i)
            {
                values[position] = std::move(values[current]);
                visited[current] = true;
                position = current;
                current = permutation[current];
            }
            values[position] = std::move(kept);
        }
    }
} // namespace orvel
