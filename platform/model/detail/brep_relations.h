#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/model/brep.h"

namespace orvel
{
    namespace detail
    {
        /// Directed relations from components (by uuid) to components of
        /// another kind, each list in insertion order. A component may have
        /// as many relations as the solid has tetrahedra (the edge of a fan
        /// bounds one Surface per tetrahedron): a list longer than
        /// scan_limit gets a set of its components, so that every lookup
        /// stays constant time. Short lists, nearly all of them, are
        /// scanned: a set of every (from, to) pair cost 25 to 50 bytes per
        /// relation and a hash insertion each (a 100k-tetrahedron fan, 1.8
        /// million relations: 8% less peak memory and 4% fewer instructions
        /// without it).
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
                const auto& list = found->second.list;
                return {list.data(), list.data() + list.size()};
            }
            /// Adds the relation unless it exists; returns whether it was
            /// added. On failure the relations are unchanged.
            bool add(const uuid& from, const To& to)
            {
                auto& relations = relations_[from];
                if (relations.lookup ? relations.lookup->contains(&to)
                                     : std::find(relations.list.begin(), relations.list.end(),
                                           &to) != relations.list.end())
                {
                    return false;
                }
                relations.list.push_back(&to);
                try
                {
                    if (relations.lookup)
                    {
                        relations.lookup->insert(&to);
                    }
                    else if (relations.list.size() > scan_limit)
                    {
                        relations.lookup = std::make_unique<absl::flat_hash_set<const To*>>(
                            relations.list.begin(), relations.list.end());
                    }
                }
                catch (...)
                {
                    relations.list.pop_back();
                    throw;
                }
                return true;
            }

        private:
            static constexpr std::size_t scan_limit = 16;

            struct Relations
            {
                std::vector<const To*> list;
                /// The components of `list`, once it is longer than scan_limit.
                std::unique_ptr<absl::flat_hash_set<const To*>> lookup;
            };

            absl::flat_hash_map<uuid, Relations> relations_;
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
