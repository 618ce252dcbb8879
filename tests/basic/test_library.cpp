/*
 * Checks Library's initialization guard: call_initialize runs the subclass's do_initialize once,
 * and runs it again on a later call if it threw. SampleLibrary reaches its single object through
 * the Singleton registry keyed by typeid, creating and registering it on first use. FailingLibrary
 * is a plain local object whose first attempt throws.
 */
#include <gtest/gtest.h>

#include "platform/basic/library.h"
#include "platform/basic/quenmar_exception.h"

#include "tests/basic/log_capture.h"

namespace orvel
{
    namespace
    {
        class SampleLibrary : public Library
        {
        public:
            static void initialize()
            {
                // The cast yields null both when nothing is registered yet and when the registered
                // object is not a SampleLibrary.
                auto* library = dynamic_cast<SampleLibrary*>(instance(typeid(SampleLibrary)));
                if (library == nullptr)
                {
                    library = new SampleLibrary;
                    set_instance(typeid(SampleLibrary), library);
                }
                // After the first successful call, do_initialize is skipped, so runs stays at 1
                // over the two calls.
                library->call_initialize("SampleLibrary");
            }
            int runs{0};

        private:
            void do_initialize() override
            {
                runs++;
            }
        };

        class FailingLibrary : public Library
        {
        public:
            void initialize()
            {
                call_initialize("FailingLibrary");
            }
            int attempts{0};

        private:
            void do_initialize() override
            {
                // attempts is compared before it is incremented, so only the first call throws.
                if (attempts++ == 0)
                {
                    throw QuenmarException{"[FailingLibrary] first attempt fails"};
                }
            }
        };
    } // namespace

    TEST(Library, CallInitializeRunsDoInitializeOnce)
    {
        SampleLibrary::initialize();
        SampleLibrary::initialize();
        const auto* library =
            dynamic_cast<SampleLibrary*>(Singleton::instance(typeid(SampleLibrary)));
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->runs, 1);
    }

    TEST(Library, FailedInitializationIsRetried)
    {
        FailingLibrary library;
        EXPECT_THROW(library.initialize(), QuenmarException);
        library.initialize();
        library.initialize();
        // Three calls give two attempts: one that threw and one success, after which the third
        // call is skipped.
        EXPECT_EQ(library.attempts, 2);
    }
} // namespace orvel
