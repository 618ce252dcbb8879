#pragma once

#include <absl/strings/string_view.h>

#include <string>
#include <utility>

#include "platform/basic/common.h"
#include "platform/basic/uuid.h"

namespace orvel
{
    /// The kind of a model component, by name: "Block", "Surface", "Line" or
    /// "Corner".
    class ComponentType
    {
    public:
        ComponentType(std::string name) : name_(std::move(name)) {}
        ComponentType(const char* name) : name_(name) {}

        absl::string_view get() const
        {
            return name_;
        }
        bool operator==(const ComponentType& other) const
        {
            return name_ == other.name_;
        }
        bool operator!=(const ComponentType& other) const
        {
            return !(*this == other);
        }

    private:
        std::string name_;
    };

    /// A component named by its type and its uuid.
    class ComponentID
    {
    public:
        /// The type name is moved in, the uuid copied.
        ComponentID(ComponentType type, const uuid& id) : type_(std::move(type)), id_(id) {}

        const ComponentType& type() const
        {
            return type_;
        }
        const uuid& id() const
        {
            return id_;
        }
        bool operator==(const ComponentID& other) const
        {
            return id_ == other.id_ && type_ == other.type_;
        }
        bool operator!=(const ComponentID& other) const
        {
            return !(*this == other);
        }

    private:
        ComponentType type_;
        uuid id_;
    };

    /// One vertex of one component mesh.
    struct ComponentMeshVertex
    {
        ComponentMeshVertex(ComponentID component, index_t mesh_vertex)
            : component_id(std::move(component)), vertex(mesh_vertex)
        {
        }
        bool operator==(const ComponentMeshVertex& other) const
        {
            return vertex == other.vertex && component_id == other.component_id;
        }

        ComponentID component_id;
        index_t vertex;
    };
} // namespace orvel
