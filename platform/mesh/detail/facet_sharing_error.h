#pragma once

#include <absl/strings/str_cat.h>
#include <absl/strings/string_view.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        /// Thrown by compute_polyhedron_adjacencies for polyhedra that cannot
        /// be neighbours: a QuenmarException that also keeps their indices, so
        /// that a reader can name them as its file does.
        class FacetSharingError : public QuenmarException
        {
        public:
            enum class Kind
            {
                /// Two polyhedra on the same vertices, in any order.
                same_vertices,
                /// Three polyhedra on one facet, which bounds two at most.
                shared_facet
            };

            FacetSharingError(absl::string_view operation, Kind kind,
                              std::vector<index_t> polyhedra, absl::string_view names)
                : QuenmarException{"[", operation, "] ", describe(kind, names, polyhedra)},
                  kind_{kind},
                  polyhedra_{std::move(polyhedra)}
            {
            }

            Kind kind() const { return kind_; }
            /// Two polyhedra (same_vertices) or three (shared_facet), by
            /// increasing index.
            const std::vector<index_t>& polyhedra() const { return polyhedra_; }

            /// "names a and b have the same vertices", "names a, b and c share
            /// one facet, which bounds two at most".
            template <typename Id>
            static std::string describe(Kind kind, absl::string_view names,
                                        const std::vector<Id>& ids)
            {
                std::string text{names};
                for (std::size_t i = 0; i < ids.size(); i++)
                {
                    absl::StrAppend(&text,
                                    i == 0                ? " "
                                    : i + 1 == ids.size() ? " and "
                                                          : ", ",
                                    ids[i]);
                }
                return absl::StrCat(text, kind == Kind::same_vertices
                                              ? " have the same vertices"
                                              : " share one facet, which bounds two at most");
            }

        private:
            Kind kind_;
            std::vector<index_t> polyhedra_;
        };
    }  // namespace detail
}  // namespace orvel
