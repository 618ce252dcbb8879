/*
 * Checks the process-wide registry behind Singleton, which holds at most one object per type key.
 * get_or_create builds the object on first use and returns that same object afterwards.
 * instance(typeid) returns the stored pointer, or nullptr for a type that never registered.
 * set_instance stores an object the caller created.
 */
#include <gtest/gtest.h>

#include "platform/basic/singleton.h"

namespace orvel
{
    namespace
    {
        class Counter : public Singleton
        {
        public:
            static Counter& instance()
            {
                // Both calls to instance() go through this line, so they must return the same
                // object.
                return get_or_create<Counter>();
            }
            int count{0};
        };

        class Other : public Singleton
        {
        };
    } // namespace

    TEST(Singleton, GetOrCreateReturnsOneObjectPerType)
    {
        auto& first = Counter::instance();
        first.count++;
        auto& second = Counter::instance();
        EXPECT_EQ(&first, &second);
        EXPECT_EQ(Singleton::instance(typeid(Counter)), &first);
        // Other is never created anywhere, so its lookup gives nullptr instead of building one.
        EXPECT_EQ(Singleton::instance(typeid(Other)), nullptr);
    }

    TEST(Singleton, SetInstanceRegistersTheGivenObject)
    {
        struct Registered : Singleton
        {
        };
        auto* object = new Registered; // kept by the registry for the process
        Singleton::set_instance(typeid(Registered), object);
        EXPECT_EQ(Singleton::instance(typeid(Registered)), object);
        // The registry hands back a Singleton pointer, and the cast shows it still refers to the
        // full Registered object.
        EXPECT_EQ(dynamic_cast<Registered*>(Singleton::instance(typeid(Registered))), object);
    }
} // namespace orvel
