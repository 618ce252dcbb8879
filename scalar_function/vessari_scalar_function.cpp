/*
 * Initialises the scalar-function library. initialize finds or creates the process-wide library
 * object and runs its initialisation through call_initialize. That initialisation first brings up
 * the mesh library, then registers each of the six finite-difference computers in both the 2D and
 * the 3D registry, keyed by its own type.
 */
#include "scalar_function/vessari_scalar_function.h"

#include "platform/mesh/quenmar_mesh_library.h"
#include "scalar_function/regular_grid_fdm_minimization.h"
#include "scalar_function/scalar_function_computer_factory.h"

namespace orvel
{
    namespace
    {
        template <template <index_t> class Computer>
        void register_computer()
        {
            // The key comes from the computer's compile-time type, so a registry key and the
            // energy it creates cannot disagree.
            RegularGridScalarFunctionComputerFactory<2>::register_creator<Computer<2>>(
                Computer<2>::impl_type_static());
            RegularGridScalarFunctionComputerFactory<3>::register_creator<Computer<3>>(
                Computer<3>::impl_type_static());
        }
    }  // namespace

    VessariScalarFunction::VessariScalarFunction() = default;
    VessariScalarFunction::~VessariScalarFunction() = default;

    void VessariScalarFunction::initialize()
    {
        // dynamic_cast yields null when no object is set for this type or when the object set is
        // not a VessariScalarFunction; in either case a new one is created and set.
        auto* library = dynamic_cast<VessariScalarFunction*>(
            Singleton::instance(typeid(VessariScalarFunction)));
        if (library == nullptr)
        {
            library = new VessariScalarFunction;
            Singleton::set_instance(typeid(VessariScalarFunction), library);
        }
        library->call_initialize("VessariScalarFunction");
    }

    void VessariScalarFunction::do_initialize()
    {
        // The mesh library is initialised before any computer is registered, so it is ready by the
        // time a computer can be created.
        QuenmarMesh::initialize();
        register_computer<RegularGridFDMLaplacianMinimization>();
        register_computer<RegularGridFDMCurvatureMinimization>();
        register_computer<RegularGridFDMHessianMinimization>();
        register_computer<RegularGridFDMBoundaryFreeLaplacianMinimization>();
        register_computer<RegularGridFDMBoundaryFreeCurvatureMinimization>();
        register_computer<RegularGridFDMBoundaryFreeHessianMinimization>();
    }
}  // namespace orvel
