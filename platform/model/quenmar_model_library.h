#pragma once

#include "platform/basic/library.h"
#include "platform/model/quenmar_model_export.h"

namespace orvel
{
    /// Library class of quenmar_model: its initialisation initialises the
    /// mesh library it builds on.
    class QUENMAR_MODEL_API QuenmarModel : public Library
    {
    public:
        QuenmarModel();
        ~QuenmarModel() override;

        /// Finds or creates the process-wide QuenmarModel and initialises it
        /// once; later calls do nothing.
        static void initialize();

    private:
        void do_initialize() override;
    };
} // namespace orvel
