#include <vector>

#include <gtest/gtest.h>
#include <omp.h>
#include <tbb/global_control.h>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"

namespace orvel
{
    namespace
    {
        // The nine coordinates of every frame, after smoothing on that many
        // threads, the caller limiting both its OpenMP threads and the task
        // pool, as an application may.
        std::vector<double> smoothed_frames(FrameField& field, int nb_threads)
        {
            const int previous = omp_get_max_threads();
            const int dynamic = omp_get_dynamic();
            omp_set_num_threads(nb_threads);
            {
                const tbb::global_control limit{tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(nb_threads)};
                FrameFieldSmoother smoother{field};
                smoother.initialize_frame_field();
            }
            // The caller's OpenMP settings are as it left them.
            EXPECT_EQ(omp_get_max_threads(), nb_threads);
            EXPECT_EQ(omp_get_dynamic(), dynamic);
            omp_set_num_threads(previous);
            std::vector<double> coordinates;
            for (index_t v = 0; v < field.solid().nb_vertices(); v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    for (local_index_t i = 0; i < 3; i++)
                    {
                        coordinates.push_back(field.frame(v).direction(axis).value(i));
                    }
                }
            }
            return coordinates;
        }

        // The solve adds its sums in fixed blocks, in a fixed order, and each
        // projection reads only the solution: frames have the same bits on
        // any number of threads. The cylinder has enough vertices (9
        // unknowns each) for every pass of the solve to be shared.
        TEST(FrameFieldSmootherThreads, frames_have_the_same_bits_on_any_thread_count)
        {
            VessariFrameField::initialize();
            auto brep = fixtures::create_cylinder({15});
            FrameField field{brep};
            ASSERT_GT(9 * field.solid().nb_vertices(), 1u << 15);
            const auto expected = smoothed_frames(field, 1);
            for (const int nb_threads : {2, 3, 5, 8})
            {
                SCOPED_TRACE(nb_threads);
                EXPECT_TRUE(smoothed_frames(field, nb_threads) == expected);
            }
        }
    }  // namespace
}  // namespace orvel
