/*
 * Supplies shared pieces for scalar-function tests: LogCapture sends every Logger message into its
 * own list for as long as it lives, and EnergyCase, EnergyCaseName and AllEnergyCases drive typed
 * tests over each of six energy types in dimensions 2 and 3. A typed test reads Case::dimension
 * and Case::type from its type parameter, and gtest calls EnergyCaseName::GetName to label each
 * instance.
 */
#pragma once

#include <absl/strings/string_view.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/basic/logger.h"
#include "scalar_function/regular_grid_scalar_function_computer_type.h"

namespace orvel
{
    namespace test
    {
        /// Collects every message logged while it lives, at any level.
        class LogCapture
        {
        public:
            // Saves the current level and sink before replacing them, so the destructor can put
            // both back. The level is set to info so that info messages reach the new sink.
            LogCapture()
            {
                previous_level_ = Logger::level();
                Logger::set_level(Logger::Level::info);
                // The sink captures this, which is why copying is deleted: a copy would leave the
                // installed sink writing into the original object's list.
                previous_sink_ = Logger::set_sink(
                    [this](Logger::Level level, absl::string_view message)
                    { messages_.emplace_back(level, std::string{message}); });
            }
            // Restores the sink first, so no message reaches this object once its members start
            // being destroyed.
            ~LogCapture()
            {
                Logger::set_sink(previous_sink_);
                Logger::set_level(previous_level_);
            }
            LogCapture(const LogCapture&) = delete;
            LogCapture& operator=(const LogCapture&) = delete;

            /// Messages of that level, in order.
            std::vector<std::string> messages(Logger::Level level) const
            {
                std::vector<std::string> result;
                for (const auto& message : messages_)
                {
                    // Matches the level exactly and skips every other level. For example, one info
                    // and one error message give a one-element result for each of the two levels.
                    if (message.first == level)
                    {
                        result.push_back(message.second);
                    }
                }
                return result;
            }

        private:
            Logger::Sink previous_sink_;
            Logger::Level previous_level_;
            // Every captured message with its level, in arrival order.
            std::vector<std::pair<Logger::Level, std::string>> messages_;
        };

        /// One energy in one dimension, for typed tests.
        template <index_t d, RegularGridScalarFunctionComputerType t>
        struct EnergyCase
        {
            static constexpr index_t dimension = d;
            static constexpr RegularGridScalarFunctionComputerType type = t;
        };

        inline bool is_boundary_free(RegularGridScalarFunctionComputerType type)
        {
            // Compares the enumerator's underlying integer, so it holds only while the
            // boundary-free types are the ones numbered 3 and above. Renumbering the enum changes
            // the answer.
            return static_cast<int>(type) >= 3;
        }

        inline std::string energy_name(RegularGridScalarFunctionComputerType type)
        {
            using Type = RegularGridScalarFunctionComputerType;
            switch (type)
            {
                case Type::FDM_laplacian_minimization:
                    return "Laplacian";
                case Type::FDM_hessian_minimization:
                    return "Hessian";
                case Type::FDM_curvature_minimization:
                    return "Curvature";
                case Type::FDM_boundaryfree_laplacian_minimization:
                    return "BoundaryFreeLaplacian";
                case Type::FDM_boundaryfree_hessian_minimization:
                    return "BoundaryFreeHessian";
                case Type::FDM_boundaryfree_curvature_minimization:
                    return "BoundaryFreeCurvature";
            }
            // Reached only for a value outside the six listed enumerators, since every case
            // returns.
            return "Unknown";
        }

        /// Names typed-test instances "Laplacian2D" and so on.
        struct EnergyCaseName
        {
            template <typename Case>
            static std::string GetName(int /*index*/)
            {
                // The index gtest passes is unused. EnergyCase<3, FDM_hessian_minimization> gives
                // "Hessian" + "3" + "D", that is "Hessian3D".
                return energy_name(Case::type) + std::to_string(Case::dimension) + "D";
            }
        };

        using Type = RegularGridScalarFunctionComputerType;
        using AllEnergyCases = ::testing::Types<
            EnergyCase<2, Type::FDM_laplacian_minimization>,
            EnergyCase<3, Type::FDM_laplacian_minimization>,
            EnergyCase<2, Type::FDM_hessian_minimization>,
            EnergyCase<3, Type::FDM_hessian_minimization>,
            EnergyCase<2, Type::FDM_curvature_minimization>,
            EnergyCase<3, Type::FDM_curvature_minimization>,
            EnergyCase<2, Type::FDM_boundaryfree_laplacian_minimization>,
            EnergyCase<3, Type::FDM_boundaryfree_laplacian_minimization>,
            EnergyCase<2, Type::FDM_boundaryfree_hessian_minimization>,
            EnergyCase<3, Type::FDM_boundaryfree_hessian_minimization>,
            EnergyCase<2, Type::FDM_boundaryfree_curvature_minimization>,
            EnergyCase<3, Type::FDM_boundaryfree_curvature_minimization>>;
    }  // namespace test
}  // namespace orvel
