#pragma once

#include "platform/basic/library.h"
#include "platform/mesh/quenmar_mesh_export.h"

namespace orvel
{
    /// Library class of quenmar_mesh: its initialisation registers the
    /// point-set readers and writers ("vtp", "csv") for dimensions 2 and 3.
    class QUENMAR_MESH_API QuenmarMesh : public Library
    {
    public:
        QuenmarMesh();
        ~QuenmarMesh() override;

        /// Finds or creates the process-wide QuenmarMesh and initialises it
        /// once; later calls do nothing.
        static void initialize();

    private:
        void do_initialize() override;
    };
} // namespace orvel
