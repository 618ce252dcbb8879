/*
 * Checks a keyed factory template. register_creator<T>(key) records how to build a T, and
 * has_creator and list_creators report the registered keys. create(key, args...) builds the object
 * through that key's creator and returns it for use through the Animal interface. The registry is
 * static for each template instantiation, so registrations made by one test remain for the tests
 * after it. Registering a key again only warns, which is why several tests can register Kind::dog.
 * Dog and Cat differ only in sound(), so a created object's sound shows which creator ran.
 */
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/basic/factory.h"

#include "tests/basic/log_capture.h"

namespace orvel
{
    namespace
    {
        class Animal
        {
        public:
            virtual ~Animal() = default;
            virtual std::string sound() const = 0;
            virtual int legs() const = 0;
        };

        class Dog : public Animal
        {
        public:
            explicit Dog(int legs) : legs_{legs} {}
            std::string sound() const override
            {
                return "woof";
            }
            int legs() const override
            {
                return legs_;
            }

        private:
            int legs_;
        };

        // Cat reuses Dog's constructor and legs() and changes only sound(), so "meow" versus
        // "woof" reveals which creator built an object.
        class Cat : public Dog
        {
        public:
            using Dog::Dog;
            std::string sound() const override
            {
                return "meow";
            }
        };

        enum struct Kind
        {
            dog,
            cat,
            bird
        };
        using AnimalFactory = Factory<Kind, Animal, int>;
    } // namespace

    TEST(Factory, CreatesThroughTheRegisteredCreatorWithArguments)
    {
        AnimalFactory::register_creator<Dog>(Kind::dog);
        ASSERT_TRUE(AnimalFactory::has_creator(Kind::dog));
        // The trailing 3 is the factory's int argument; it reaches the Dog constructor and is read
        // back through legs().
        const auto dog = AnimalFactory::create(Kind::dog, 3);
        EXPECT_EQ(dog->sound(), "woof");
        EXPECT_EQ(dog->legs(), 3);
    }

    TEST(Factory, SecondRegistrationOfAKeyWarnsAndKeepsTheFirstCreator)
    {
        AnimalFactory::register_creator<Dog>(Kind::cat);
        test::LogCapture capture;
        // Kind::cat already maps to Dog, so this registration is refused with exactly one warning,
        // and create still yields "woof".
        AnimalFactory::register_creator<Cat>(Kind::cat);
        const auto messages = capture.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, Logger::Level::warn);
        EXPECT_EQ(messages[0].second, "Factory: Trying to register twice the same key");
        EXPECT_EQ(AnimalFactory::create(Kind::cat, 4)->sound(), "woof");
        const auto keys = AnimalFactory::list_creators();
        // The key is listed only once, even after two registrations.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), Kind::cat), 1);
    }

    TEST(Factory, UnknownKeyThrows)
    {
        EXPECT_FALSE(AnimalFactory::has_creator(Kind::bird));
        try
        {
            // An unknown key throws rather than returning an empty result, so reaching the next
            // line means no exception was raised.
            AnimalFactory::create(Kind::bird, 2);
            FAIL() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(
                error.what(), "[Factory::create] Factory does not contain the requested key");
        }
    }

    TEST(Factory, EachInstantiationIsItsOwnRegistry)
    {
        using Other = Factory<Kind, Animal, int, int>;
        AnimalFactory::register_creator<Dog>(Kind::dog);
        // Adding one more argument type gives a separate instantiation with its own registry, so
        // the Kind::dog entry made above is not visible there.
        EXPECT_FALSE(Other::has_creator(Kind::dog));
        using Named = Factory<std::string, Animal, int>;
        // A string key works the same way as the enum key.
        Named::register_creator<Cat>("cat");
        EXPECT_EQ(Named::create("cat", 4)->sound(), "meow");
    }
} // namespace orvel
