#pragma once

#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <vector>

#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// For each mesh vertex, the elements (polyhedra, polygons or edges)
        /// that use it, kept up to date by the modifier across its edits
        /// (the meshes' own indices are rebuilt after every edit).
        class VertexElements
        {
        public:
            using Elements = absl::InlinedVector<index_t, 8>;

            /// vertices_of(element) gives the element's vertices.
            template <typename VerticesOf>
            VertexElements(index_t nb_vertices, index_t nb_elements, VerticesOf vertices_of)
                : elements_(nb_vertices)
            {
                for (index_t element = 0; element < nb_elements; element++)
                {
                    for (const auto vertex : vertices_of(element))
                    {
                        add(vertex, element);
                    }
                }
            }

            const Elements& elements(index_t vertex) const
            {
                static const Elements none;
                return vertex < elements_.size() ? elements_[vertex] : none;
            }

            void add(index_t vertex, index_t element)
            {
                if (vertex >= elements_.size())
                {
                    elements_.resize(vertex + 1);
                }
                auto& list = elements_[vertex];
                if (std::find(list.begin(), list.end(), element) == list.end())
                {
                    list.push_back(element);
                }
            }

            void remove(index_t vertex, index_t element)
            {
                auto& list = elements_[vertex];
                list.erase(std::remove(list.begin(), list.end(), element), list.end());
            }

        private:
            std::vector<Elements> elements_;
        };
    } // namespace detail
} // namespace orvel
