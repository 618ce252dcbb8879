#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <utility>
#include <vector>

#include "platform/model/brep.h"

namespace orvel
{
    namespace detail
    {
        /// Directed relations from components (by uuid) to components of
        /// another kind, each list in insertion order. A component may have
        /// as many relations as the solid has tetrahedra (the edge of a fan
        /// bounds one Surface per tetrahedron), so lookups go through a set
        /// of the pairs rather than along the lists.
        template <typename To>
        class RelationTable
        {
        public:
            ComponentRange<To> range(const uuid& from) const
            {
                const auto found = relations_.find(from);
                if (found == relations_.end())
                {
                    return {nullptr, nullptr};
                }
                const auto& list = found->second;
                return {list.data(), list.data() + list.size()};
            }
            /// Adds the relation unless it exists; returns whether it was
            /// added. One lookup of the pair serves both the check and the
            /// insertion; on failure the table is unchanged.
            bool add(const uuid& from, const To& to)
            {
                if (!pairs_.emplace(from, &to).second)
                {
                    return false;
                }
                try
                {
                    relations_[from].push_back(&to);
                }
                catch (...)
                {
                    pairs_.erase(std::make_pair(from, &to));
                    throw;
                }
                return true;
            }

        private:
            absl::flat_hash_map<uuid, std::vector<const To*>> relations_;
            absl::flat_hash_set<std::pair<uuid, const To*>> pairs_;
        };
    } // namespace detail

    class BRep::Impl
    {
    public:
        detail::RelationTable<Block3D> surface_incidences;
        detail::RelationTable<Surface3D> line_incidences;
        detail::RelationTable<Line3D> corner_incidences;
        detail::RelationTable<Block3D> surface_embeddings;
        detail::RelationTable<Surface3D> line_embeddings;
    };
} // namespace orvel
