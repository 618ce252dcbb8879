#pragma once

#include <absl/strings/string_view.h>

#include <vector>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// Throws QuenmarException "<operation> ..." unless the mask has one
        /// flag per element.
        void check_mask_size(const std::vector<bool>& mask, index_t nb_elements,
                             absl::string_view operation);

        /// Throws QuenmarException "<operation> ..." for a vertex index at or
        /// above nb_vertices.
        void check_vertex(index_t vertex, index_t nb_vertices,
                          absl::string_view operation);

        /// For each element, its index once the flagged ones are removed, or
        /// NO_ID for a flagged one.
        std::vector<index_t> mapping_from_mask(const std::vector<bool>& mask);

        /// Brings every attribute of the manager from the old numbering to a
        /// new one of nb_new elements: new element old2new[i] takes the value
        /// of old element i, elements that no old one maps to take default
        /// values, and old elements mapped to NO_ID are dropped. The mapping
        /// must be injective apart from NO_ID. Equals, for each attribute:
        ///   new_values = defaults(nb_new);
        ///   for i: if old2new[i] != NO_ID: new_values[old2new[i]] = values[i]
        void remap_attributes(AttributeManager& attributes,
                              const std::vector<index_t>& old2new, index_t nb_new);
    }  // namespace detail
}  // namespace orvel
