/*
 * Model library setup: initialize() runs the process-wide instance's initialisation under the name
 * "QuenmarModel", and its do_initialize override initialises the mesh library.
 */
#include "platform/model/quenmar_model_library.h"

#include "platform/mesh/quenmar_mesh_library.h"

namespace orvel
{
    QuenmarModel::QuenmarModel() = default;
    QuenmarModel::~QuenmarModel() = default;

    void QuenmarModel::initialize()
    {
        get_or_create<QuenmarModel>().call_initialize("QuenmarModel");
    }

    void QuenmarModel::do_initialize()
    {
        QuenmarMesh::initialize();
    }
} // namespace orvel
