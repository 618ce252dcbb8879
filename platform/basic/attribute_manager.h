#pragma once

#include <memory>
#include <string>
#include <vector>

#include <absl/strings/string_view.h>

#include "platform/basic/attribute_base.h"

namespace orvel
{
    /// The named attributes of one kind of mesh element (vertices, polyhedra,
    /// facets...). Every registered attribute is kept sized to nb_elements():
    /// the mesh calls resize, delete_elements and permute_elements when its
    /// elements change. Attributes are shared: deleting one only drops the
    /// manager's reference.
    class QUENMAR_BASIC_API AttributeManager
    {
    public:
        AttributeManager();
        ~AttributeManager();
        AttributeManager(AttributeManager&&) noexcept;
        AttributeManager& operator=(AttributeManager&&) noexcept;

        /// The attribute of that name, or an empty pointer.
        std::shared_ptr<AttributeBase> find_attribute_base(absl::string_view name) const;
        /// Registers (or replaces) the attribute under name and sizes it to
        /// nb_elements().
        void register_attribute(std::shared_ptr<AttributeBase> attribute,
            absl::string_view name);
        bool attribute_exists(absl::string_view name) const;
        /// Drops the manager's reference; other holders keep the attribute.
        /// A name that is not registered is ignored.
        void delete_attribute(absl::string_view name);
        std::vector<std::string> attribute_names() const;

        /// Typed find-or-create; defined in attribute/variable_attribute.h.
        template <template <typename> class Attribute, typename T>
        std::shared_ptr<Attribute<T>> find_or_create_attribute(absl::string_view name,
            T default_value, AttributeProperties properties);

        index_t nb_elements() const;
        /// Sets the element count of every attribute.
        void resize(index_t nb_elements);
        void reserve(index_t capacity);
        /// Erases the flagged elements of every attribute.
        void delete_elements(const std::vector<bool>& to_delete);
        /// Value k of every attribute becomes its old value permutation[k].
        void permute_elements(const std::vector<index_t>& permutation);
        void copy_attribute_value(index_t from_element, index_t to_element);
        void interpolate_attribute_value(
            const AttributeLinearInterpolation& interpolation, index_t to_element);
        /// Replaces this manager's attributes by clones of the other's.
        void copy(const AttributeManager& other);
        void clear();

    private:
        class Impl;
        /// Created with the first attribute: most managers of the small meshes
        /// of a model's components never hold one.
        std::unique_ptr<Impl> impl_;
        index_t nb_elements_{0};
    };
} // namespace orvel
