#pragma once

#include <memory>
#include <utility>

#include "platform/basic/identifier.h"
#include "platform/model/component_type.h"

namespace orvel
{
    class BRepBuilder;

    namespace detail
    {
        /// A model component: an identity and the mesh it owns. Derived gives
        /// the type through a static component_type_static().
        template <typename Derived, typename Mesh>
        class MeshComponent : public Identifier
        {
            friend class orvel::BRepBuilder;

        public:
            using MeshType = Mesh;

            explicit MeshComponent(std::unique_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {}

            const Mesh& mesh() const
            {
                return *mesh_;
            }
            /// Same as mesh().
            const Mesh& get_mesh() const
            {
                return *mesh_;
            }

            ComponentID component_id() const
            {
                return {Derived::component_type_static(), this->id()};
            }

        private:
            Mesh& modifiable_mesh()
            {
                return *mesh_;
            }
            void set_mesh(std::unique_ptr<Mesh> mesh)
            {
                mesh_ = std::move(mesh);
            }

            std::unique_ptr<Mesh> mesh_;
        };
    } // namespace detail
} // namespace orvel
