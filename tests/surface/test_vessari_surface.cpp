/*
 * Checks that VessariSurface::initialize registers singletons for itself and for QuenmarMesh,
 * logging one trace message per library in that order. It also checks that a second call changes
 * neither the registered instance nor the log.
 */
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/singleton.h"
#include "platform/mesh/quenmar_mesh_library.h"
#include "platform/surface/vessari_surface.h"
#include "tests/basic/log_capture.h"

namespace orvel
{
    namespace
    {
        // CTest runs each test in its own process, where nothing is
        // initialised yet; skipped when the binary runs all tests at once.
        TEST(VessariSurface, InitializeRunsOnceAndInitialisesTheMeshLibrary)
        {
            if (Singleton::instance(typeid(VessariSurface)) != nullptr
                || Singleton::instance(typeid(QuenmarMesh)) != nullptr)
            {
                GTEST_SKIP() << "libraries already initialised in this process";
            }
            test::LogCapture log;
            VessariSurface::initialize();
            EXPECT_NE(dynamic_cast<VessariSurface*>(Singleton::instance(typeid(VessariSurface))),
                nullptr);
            EXPECT_NE(Singleton::instance(typeid(QuenmarMesh)), nullptr);
            using Message = std::pair<Logger::Level, std::string>;
            // Snapshot after the first call, used below to prove the second call logs nothing new.
            const auto first = log.messages();
            EXPECT_EQ(first,
                (std::vector<Message>{{Logger::Level::trace, "Initializing library VessariSurface"},
                    {Logger::Level::trace, "Initializing library QuenmarMesh"}}));
            const auto* library = Singleton::instance(typeid(VessariSurface));
            // Must be a no-op: the same instance pointer stays registered and no second
            // initialisation message appears.
            VessariSurface::initialize();
            EXPECT_EQ(Singleton::instance(typeid(VessariSurface)), library);
            EXPECT_EQ(log.messages(), first);
        }
    } // namespace
} // namespace orvel
