/*
 * Helpers for removing or renumbering mesh elements. Two argument checks throw QuenmarException
 * prefixed with the operation name. mapping_from_mask turns a removal mask into the old-to-new
 * index vector, and remap_attributes moves every attribute to such a numbering.
 */
#include "platform/mesh/detail/mesh_edits.h"

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        void check_mask_size(const std::vector<bool>& mask, index_t nb_elements,
                             absl::string_view operation)
        {
            // Only the flag count is compared, not the flags; 3 flags for 4 elements throws.
            if (mask.size() != nb_elements)
            {
                throw QuenmarException{operation,     " The mask has ", mask.size(),
                                       " flags for ", nb_elements,      " elements"};
            }
        }

        void check_vertex(index_t vertex, index_t nb_vertices,
                          absl::string_view operation)
        {
            if (vertex >= nb_vertices)
            {
                throw QuenmarException{operation,   " Vertex ",
                                       vertex,      " is out of range (",
                                       nb_vertices, " vertices)"};
            }
        }

        std::vector<index_t> mapping_from_mask(const std::vector<bool>& mask)
        {
            // Flagged elements stay NO_ID and the rest are numbered in order: mask {false, true,
            // false} gives {0, NO_ID, 1}.
            std::vector<index_t> old2new(mask.size(), NO_ID);
            index_t next{0};
            for (index_t i = 0; i < mask.size(); i++)
            {
                if (!mask[i])
                {
                    old2new[i] = next++;
                }
            }
            return old2new;
        }

        void remap_attributes(AttributeManager& attributes,
                              const std::vector<index_t>& old2new, index_t nb_new)
        {
            // 1. Drop the unmapped elements: survivors keep their relative order.
            std::vector<bool> dropped(old2new.size());
            for (index_t i = 0; i < old2new.size(); i++)
            {
                dropped[i] = old2new[i] == NO_ID;
            }
            attributes.delete_elements(dropped);
            // 2. Append default values for the elements no old one maps to.
            attributes.resize(nb_new);
            // 3. Move each survivor from its compacted place to its new index,
            //    and the appended defaults into the remaining places in order.
            std::vector<index_t> permutation(nb_new, NO_ID);
            index_t compacted{0};
            bool identity{true};
            // permutation[t] becomes the position, after deletion, of the value for new element t.
            // Each target must be below nb_new.
            for (const auto target : old2new)
            {
                if (target != NO_ID)
                {
                    permutation[target] = compacted;
                    identity = identity && target == compacted;
                    compacted++;
                }
            }
            // The remaining places take the appended defaults in order. For old2new {2, NO_ID, 0}
            // and nb_new 3, the survivors sit at 0 and 1 and the default at 2, giving {1, 2, 0}.
            index_t appended{compacted};
            for (auto& source : permutation)
            {
                if (source == NO_ID)
                {
                    source = appended++;
                }
            }
            // If every survivor keeps its compacted index, the defaults also fall in order and the
            // permutation is the identity, so this pass is skipped.
            if (!identity)
            {
                attributes.permute_elements(permutation);
            }
        }
    }  // namespace detail
}  // namespace orvel
