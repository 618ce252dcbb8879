#pragma once

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include <algorithm>

#include "platform/model/brep.h"

namespace orvel
{
    namespace detail
    {
        /// Unique vertices of some mesh vertices of one component; empty when
        /// one of them has none.
        inline absl::InlinedVector<index_t, 4> unique_vertices(
            const BRep& brep, const ComponentID& component, absl::Span<const index_t> mesh_vertices)
        {
            absl::InlinedVector<index_t, 4> result;
            for (const auto vertex : mesh_vertices)
            {
                const auto unique = brep.unique_vertex({component, vertex});
                if (unique == NO_ID)
                {
                    return {};
                }
                result.push_back(unique);
            }
            return result;
        }

        /// Lists the candidate's vertices in the order of the target unique
        /// vertices: matched[k] is the candidate vertex whose unique vertex is
        /// targets[k]. Returns false (matched then partly written) unless the two
        /// unique vertex sets are equal.
        template <typename Output>
        bool match_unique_vertices(const BRep& brep, const ComponentID& component,
            absl::Span<const index_t> candidate, absl::Span<const index_t> targets, Output& matched)
        {
            if (candidate.size() != targets.size())
            {
                return false;
            }
            const auto uniques = unique_vertices(brep, component, candidate);
            if (uniques.empty())
            {
                return false;
            }
            for (index_t k = 0; k < targets.size(); k++)
            {
                const auto found = std::find(uniques.begin(), uniques.end(), targets[k]);
                if (found == uniques.end())
                {
                    return false;
                }
                matched[k] = candidate[found - uniques.begin()];
            }
            return true;
        }
    } // namespace detail
} // namespace orvel
