/*
 * Typed tests of VariableAttribute<T>, which holds one value per element plus a default, over
 * point arrays of three dimensions, bool, unsigned int and double, and of its registration in
 * AttributeManager. Traits give each type distinct samples, a default unlike T{}, a second type
 * for mismatch tests and expected float conversions; the fixture fills unregistered attributes and
 * compares them with expected vectors. Cases cover lookup by name, resize and reserve capacities,
 * extract, copy_from, erasing and reordering, interpolation, cloning, the float view, references
 * into storage, concurrent writes and attributes outliving their name.
 */
#include <array>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "platform/geometry/point.h"

namespace orvel
{
    namespace
    {
        // Every attribute built with these properties is expected to report properties().word() ==
        // 0x0001.
        const AttributeProperties PROPERTIES{true, false};
        // Exact texts expected from the refused lookup and from the out-of-range extract.
        constexpr char FIND_OR_CREATE_MESSAGE[] =
            "[AttributeManager::find_or_create_attribute] Do not instantiate an attribute if an "
            "instantiated attribute of the same name with different storage already exists.";
        constexpr char EXTRACT_MESSAGE[] =
            "[VariableAttribute::extract] The given mapping contains values that go beyond the "
            "given number of elements.";

        /// Per value type: distinct sample values, a default that differs from
        /// the value-initialised T, another value type for refusal tests, and
        /// the expected float conversions.
        template <typename T>
        struct Traits;

        template <>
        struct Traits<bool>
        {
            using Other = double;
            static bool make(int k)
            {
                // Odd k gives true and even k false, so samples alternate.
                return k % 2 == 1;
            }
            static bool special_default()
            {
                return true;
            }
            static std::vector<std::pair<bool, float>> float_cases()
            {
                return {{true, 1.f}, {false, 0.f}};
            }
            static constexpr bool has_float = true;
        };

        template <>
        struct Traits<unsigned int>
        {
            using Other = double;
            static unsigned int make(int k)
            {
                return 100u + static_cast<unsigned int>(k);
            }
            static unsigned int special_default()
            {
                // NO_ID as default, distinct from the value-initialised 0, which the extract test
                // relies on.
                return NO_ID;
            }
            static std::vector<std::pair<unsigned int, float>> float_cases()
            {
                // Rounded to the nearest float.
                return {{0xFFFFFFFFu, 4294967296.f}, {7u, 7.f}, {16777217u, 16777216.f},
                    {16777219u, 16777220.f}};
            }
            static constexpr bool has_float = true;
        };

        template <>
        struct Traits<double>
        {
            using Other = unsigned int;
            static double make(int k)
            {
                // 0.5k + 1 keeps samples distinct and exact: 1, 1.5, 2, ...
                return 0.5 * k + 1.;
            }
            static double special_default()
            {
                return -7.25;
            }
            static std::vector<std::pair<double, float>> float_cases()
            {
                return {{0.1, 0.1f}, {-2.5, -2.5f}, {1. / 3., 1.f / 3.f}};
            }
            static constexpr bool has_float = true;
        };

        template <index_t dimension, std::size_t count>
        struct Traits<std::array<Point<dimension>, count>>
        {
            using T = std::array<Point<dimension>, count>;
            using Other = double;
            static T make(int k)
            {
                T result;
                for (std::size_t j = 0; j < count; j++)
                {
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        // Coordinate j, axis a of sample k is 10k + j + 0.01a, e.g. k = 1, j = 2,
                        // a = 1 gives 12.01, so coordinates differ across points and samples.
                        result[j].set_value(axis, 10. * k + j + 0.01 * axis);
                    }
                }
                return result;
            }
            static T special_default()
            {
                T result;
                for (auto& point : result)
                {
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        point.set_value(axis, 3.);
                    }
                }
                return result;
            }
            static std::vector<std::pair<T, float>> float_cases()
            {
                // Point arrays have no float view: every float query is expected to read 0.
                return {{make(1), 0.f}, {special_default(), 0.f}};
            }
            static constexpr bool has_float = false;
        };

        template <typename T>
        class VariableAttributeTest : public testing::Test
        {
        protected:
            using Tr = Traits<T>;

            /// An unregistered attribute with the special default and the
            /// sample values 0 to count - 1.
            static std::shared_ptr<VariableAttribute<T>> filled(index_t count)
            {
                // The default passes through the constructor, so resize first fills elements with
                // it before the samples overwrite them.
                auto attribute =
                    std::make_shared<VariableAttribute<T>>(Tr::special_default(), PROPERTIES);
                attribute->resize(count);
                for (index_t i = 0; i < count; i++)
                {
                    attribute->set_value(i, Tr::make(static_cast<int>(i)));
                }
                return attribute;
            }

            static void expect_values(
                const AttributeBase& attribute, const std::vector<T>& expected)
            {
                // dynamic_cast to a reference throws std::bad_cast if the attribute holds another
                // type, failing the test.
                const auto& typed = dynamic_cast<const VariableAttribute<T>&>(attribute);
                ASSERT_EQ(typed.nb_values(), expected.size());
                for (index_t i = 0; i < expected.size(); i++)
                {
                    // Values are compared with == inside EXPECT_TRUE and reported by element
                    // index.
                    EXPECT_TRUE(typed.value(i) == expected[i]) << "element " << i;
                }
            }

            static T v(int k)
            {
                return Tr::make(k);
            }
            static T d()
            {
                return Tr::special_default();
            }
        };

        using ValueTypes = testing::Types<std::array<Point<3>, 4>, std::array<Point<2>, 3>,
            std::array<Point<1>, 2>, bool, unsigned int, double>;
        TYPED_TEST_SUITE(VariableAttributeTest, ValueTypes);
    } // namespace

    TYPED_TEST(VariableAttributeTest, NewAttributeHoldsTheDefaultForEveryExistingElement)
    {
        AttributeManager manager;
        manager.resize(5);
        // The manager already has 5 elements, so the new attribute starts with 5 defaults.
        const auto attribute = manager.find_or_create_attribute<VariableAttribute, TypeParam>(
            "values", this->d(), PROPERTIES);
        this->expect_values(*attribute, std::vector<TypeParam>(5, this->d()));
        EXPECT_EQ(manager.find_attribute_base("values"), attribute);
        EXPECT_EQ(attribute->properties().word(), 0x0001);
        EXPECT_TRUE(attribute->default_value() == this->d());
    }

    TYPED_TEST(VariableAttributeTest, SameNameAndTypeGiveTheSameAttribute)
    {
        AttributeManager manager;
        manager.resize(2);
        const auto first = manager.find_or_create_attribute<VariableAttribute, TypeParam>(
            "values", this->d(), PROPERTIES);
        first->set_value(1, this->v(1));
        // This lookup passes another default and other properties; it must return the existing
        // attribute with its own default, properties and values.
        const auto second = manager.find_or_create_attribute<VariableAttribute, TypeParam>(
            "values", this->v(7), AttributeProperties{false, true});
        EXPECT_EQ(first, second);
        EXPECT_TRUE(second->default_value() == this->d());
        EXPECT_EQ(second->properties().word(), 0x0001);
        EXPECT_TRUE(second->value(1) == this->v(1));
    }

    TYPED_TEST(VariableAttributeTest, AnotherStorageUnderTheNameIsRefusedAndLeftInPlace)
    {
        using Other = typename Traits<TypeParam>::Other;
        AttributeManager manager;
        manager.resize(3);
        const auto existing = manager.find_or_create_attribute<VariableAttribute, TypeParam>(
            "frame field", this->d(), PROPERTIES);
        existing->set_value(2, this->v(2));
        try
        {
            // Same name, other value type: refused with FIND_OR_CREATE_MESSAGE, while the existing
            // attribute stays registered with its values.
            manager.find_or_create_attribute<VariableAttribute, Other>(
                "frame field", Other{}, PROPERTIES);
            FAIL() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(), FIND_OR_CREATE_MESSAGE);
        }
        EXPECT_EQ(manager.find_attribute_base("frame field"), existing);
        this->expect_values(*existing, {this->d(), this->d(), this->v(2)});
    }

    TYPED_TEST(VariableAttributeTest, ResizeKeepsValuesAppendsDefaultsAndGrowsGeometrically)
    {
        const auto attribute = this->filled(0);
        // An empty attribute already has capacity 10.
        EXPECT_EQ(attribute->capacity(), 10u);
        attribute->resize(3);
        for (int i = 0; i < 3; i++)
        {
            attribute->set_value(i, this->v(i));
        }
        attribute->resize(5);
        this->expect_values(*attribute, {this->v(0), this->v(1), this->v(2), this->d(), this->d()});
        attribute->resize(2);
        this->expect_values(*attribute, {this->v(0), this->v(1)});
        // Capacities match growth to the larger of twice the old capacity and the new size: 12
        // gives 2 × 10 = 20, 45 exceeds 2 × 20 so stays 45, 46 gives 2 × 45 = 90.
        attribute->resize(12);
        EXPECT_EQ(attribute->capacity(), 20u);
        attribute->resize(45);
        EXPECT_EQ(attribute->capacity(), 45u);
        attribute->resize(46);
        EXPECT_EQ(attribute->capacity(), 90u);
        // The element added by that last growth holds the default.
        EXPECT_TRUE(attribute->value(45) == this->d());
    }

    TYPED_TEST(VariableAttributeTest, ReserveGrowsExactlyAndNeverShrinks)
    {
        const auto attribute = this->filled(3);
        attribute->reserve(33);
        // reserve sets exactly the requested capacity when growing and ignores a smaller request;
        // values stay.
        EXPECT_EQ(attribute->capacity(), 33u);
        attribute->reserve(4);
        EXPECT_EQ(attribute->capacity(), 33u);
        this->expect_values(*attribute, {this->v(0), this->v(1), this->v(2)});
    }

    TYPED_TEST(VariableAttributeTest, ExtractMapsValuesAndValueInitialisesTheRest)
    {
        const auto source = this->filled(3);
        // The mapping is indexed by old element: old 0 goes to new 2, old 1 is dropped, old 2 goes
        // to new 0; new 1 gets no value and holds TypeParam{}, not the default.
        const auto extracted = source->extract({2, NO_ID, 0}, 3);
        this->expect_values(*extracted, {this->v(2), TypeParam{}, this->v(0)});
        EXPECT_EQ(extracted->properties().word(), 0x0001);
        EXPECT_TRUE(
            dynamic_cast<const VariableAttribute<TypeParam>&>(*extracted).default_value()
            == this->d());
        // The last old element naming a new index wins.
        this->expect_values(*source->extract({0, 0}, 1), {this->v(1)});
        // Dropping every old element into zero new ones gives an empty attribute.
        this->expect_values(*source->extract({NO_ID, NO_ID, NO_ID}, 0), {});
        try
        {
            // Index 3 is beyond the 3 new elements, so the call throws EXTRACT_MESSAGE and the
            // source keeps its values.
            source->extract({0, 3, 1}, 3);
            FAIL() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(), EXTRACT_MESSAGE);
        }
        this->expect_values(*source, {this->v(0), this->v(1), this->v(2)});
    }

    TYPED_TEST(VariableAttributeTest, CopyFromTakesTheDefaultAndTheFirstValues)
    {
        auto other = std::make_shared<VariableAttribute<TypeParam>>(this->v(9), PROPERTIES);
        other->resize(5);
        for (int i = 0; i < 5; i++)
        {
            other->set_value(i, this->v(10 + i));
        }
        const auto attribute = this->filled(5);
        // A count of 0 copies only the default: the five values stay, while the default becomes
        // other's v(9).
        attribute->copy_from(*other, 0);
        EXPECT_TRUE(attribute->default_value() == this->v(9));
        this->expect_values(
            *attribute, {this->v(0), this->v(1), this->v(2), this->v(3), this->v(4)});
        // A count of 2 leaves exactly other's first two values, shrinking the attribute from five
        // elements to two.
        attribute->copy_from(*other, 2);
        this->expect_values(*attribute, {this->v(10), this->v(11)});

        using Other = typename Traits<TypeParam>::Other;
        const VariableAttribute<Other> wrong{Other{}, PROPERTIES};
        // copy_from with another value type throws std::bad_cast and changes neither values nor
        // default.
        EXPECT_THROW(attribute->copy_from(wrong, 1), std::bad_cast);
        this->expect_values(*attribute, {this->v(10), this->v(11)});
        EXPECT_TRUE(attribute->default_value() == this->v(9));
    }

    TYPED_TEST(VariableAttributeTest, EraseAndReorderElements)
    {
        const auto attribute = this->filled(4);
        // Masked elements 1 and 3 go; an all-false mask then changes nothing.
        attribute->erase_elements({false, true, false, true});
        this->expect_values(*attribute, {this->v(0), this->v(2)});
        attribute->erase_elements({false, false});
        this->expect_values(*attribute, {this->v(0), this->v(2)});

        const auto reordered = this->filled(3);
        // Same rule as reorder_values: new element k takes old element permutation[k].
        reordered->reorder_elements({2, 0, 1});
        this->expect_values(*reordered, {this->v(2), this->v(0), this->v(1)});
        reordered->reorder_elements({0, 1, 2});
        this->expect_values(*reordered, {this->v(2), this->v(0), this->v(1)});
    }

    TYPED_TEST(VariableAttributeTest, CopyValueAndInterpolation)
    {
        const auto attribute = this->filled(3);
        // copy_value(2, 0) writes element 2's value into element 0; copying an element onto itself
        // changes nothing.
        attribute->copy_value(2, 0);
        attribute->copy_value(1, 1);
        this->expect_values(*attribute, {this->v(2), this->v(1), this->v(2)});
        // For every type but double, interpolation writes the default: element 1 becomes d().
        if constexpr (!std::is_same_v<TypeParam, double>)
        {
            // The record is not even read: its index is far out of range.
            AttributeLinearInterpolation interpolation;
            interpolation.indices = {1000000};
            interpolation.lambdas = {1.};
            attribute->interpolate_value(interpolation, 1);
            this->expect_values(*attribute, {this->v(2), this->d(), this->v(2)});
        }
    }

    TEST(VariableAttributeDouble, InterpolationWritesTheWeightedSum)
    {
        VariableAttribute<double> attribute{-1., PROPERTIES};
        attribute.resize(3);
        attribute.set_value(0, 4.);
        attribute.set_value(1, 100.);
        attribute.set_value(2, 8.);
        AttributeLinearInterpolation interpolation;
        interpolation.indices = {0, 2};
        interpolation.lambdas = {0.25, 0.75};
        // 0.25 × 4 + 0.75 × 8 = 7; element 1's own value 100 is ignored.
        attribute.interpolate_value(interpolation, 1);
        EXPECT_EQ(attribute.value(1), 7.);
        // An empty record writes 0, not the default -1.
        attribute.interpolate_value(AttributeLinearInterpolation{}, 0);
        EXPECT_EQ(attribute.value(0), 0.);
    }

    TEST(VariableAttributeUnsigned, ExtractGivesZeroWhereResizeGivesTheDefault)
    {
        AttributeManager manager;
        manager.resize(2);
        const auto attribute = manager.find_or_create_attribute<VariableAttribute, unsigned int>(
            "mesh_element_attribute_name", NO_ID, PROPERTIES);
        attribute->set_value(0, 5u);
        const auto extracted = std::dynamic_pointer_cast<VariableAttribute<unsigned int>>(
            attribute->extract({NO_ID, 1}, 3));
        ASSERT_NE(extracted, nullptr);
        // New elements 0 and 2 receive no value and read 0u, while new 1 takes old element 1.
        EXPECT_EQ(extracted->value(0), 0u);
        EXPECT_EQ(extracted->value(1), NO_ID); // old element 1, still the default
        EXPECT_EQ(extracted->value(2), 0u);
        // Growing afterwards appends NO_ID: the extracted attribute kept the default.
        extracted->resize(4);
        EXPECT_EQ(extracted->value(3), NO_ID);
    }

    TYPED_TEST(VariableAttributeTest, CloneIsAnIndependentCopy)
    {
        const auto attribute = this->filled(3);
        const auto clone =
            std::dynamic_pointer_cast<VariableAttribute<TypeParam>>(attribute->clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, attribute);
        EXPECT_EQ(clone->properties().word(), 0x0001);
        EXPECT_TRUE(clone->default_value() == this->d());
        this->expect_values(*clone, {this->v(0), this->v(1), this->v(2)});
        // Writing and resizing the clone leaves the original's three values as they were.
        clone->set_value(0, this->v(5));
        clone->resize(4);
        this->expect_values(*attribute, {this->v(0), this->v(1), this->v(2)});
    }

    TYPED_TEST(VariableAttributeTest, FloatViewAndTypeName)
    {
        using Tr = Traits<TypeParam>;
        const auto attribute = this->filled(1);
        const AttributeBase& base = *attribute;
        EXPECT_EQ(base.has_float_value(), Tr::has_float);
        // One float item per element; item 0 and item 5 are both expected to read the element's
        // single converted value.
        EXPECT_EQ(base.float_item_count(), 1);
        for (const auto& [value, expected] : Tr::float_cases())
        {
            attribute->set_value(0, value);
            EXPECT_EQ(base.float_value(0), expected);
            EXPECT_EQ(base.float_item_value(0, 0), expected);
            EXPECT_EQ(base.float_item_value(0, 5), expected);
        }
        // type_name is expected to equal typeid(TypeParam).name().
        EXPECT_EQ(base.type_name(), typeid(TypeParam).name());
    }

    TYPED_TEST(VariableAttributeTest, ValueIsAReferenceIntoContiguousStorage)
    {
        const auto attribute = this->filled(3);
        const ReadOnlyAttribute<TypeParam>& read_only = *attribute;
        // A reference taken before set_value sees the new value, so set_value writes into the same
        // storage.
        const TypeParam& first = read_only.value(0);
        attribute->set_value(0, this->v(8));
        EXPECT_TRUE(first == this->v(8));
        // Element 1 sits right after element 0: storage is contiguous.
        EXPECT_EQ(&read_only.value(1), &first + 1);
        // The non-const value() returns a writable reference.
        attribute->value(2) = this->v(9);
        EXPECT_TRUE(read_only.value(2) == this->v(9));
        if constexpr (std::is_same_v<TypeParam, bool>)
        {
            // One byte per flag, no packed bits.
            EXPECT_EQ(reinterpret_cast<const char*>(&read_only.value(1))
                          - reinterpret_cast<const char*>(&first),
                1);
        }
    }

    TYPED_TEST(VariableAttributeTest, DistinctElementsCanBeWrittenFromSeveralThreads)
    {
        constexpr index_t nb_elements = 4096;
        constexpr index_t nb_threads = 8;
        const auto attribute = this->filled(nb_elements);
        std::vector<std::thread> threads;
        for (index_t t = 0; t < nb_threads; t++)
        {
            // Thread t writes indices t, t + 8, t + 16, ..., so no two threads share an element;
            // the joins below finish all writes before the check.
            threads.emplace_back([&attribute, t, this] {
                // Interleaved indices: neighbours in memory belong to different threads.
                for (index_t i = t; i < nb_elements; i += nb_threads)
                {
                    attribute->set_value(i, this->v(static_cast<int>(i % 5) + 1));
                }
            });
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        for (index_t i = 0; i < nb_elements; i++)
        {
            // Every element must hold v(i % 5 + 1), e.g. element 7 holds v(3).
            ASSERT_TRUE(attribute->value(i) == this->v(static_cast<int>(i % 5) + 1)) << i;
        }
    }

    TEST(VariableAttribute, DetachedAttributeStaysUsable)
    {
        AttributeManager manager;
        manager.resize(2);
        auto attribute =
            manager.find_or_create_attribute<VariableAttribute, bool>("flags", false, PROPERTIES);
        // After delete_attribute the shared pointer keeps the attribute alive and writable.
        manager.delete_attribute("flags");
        attribute->set_value(1, true);
        EXPECT_TRUE(attribute->value(1));
        // The freed name can take a double attribute; both it and the detached one report 2
        // values.
        const auto other =
            manager.find_or_create_attribute<VariableAttribute, double>("flags", 1., PROPERTIES);
        EXPECT_EQ(other->nb_values(), 2u);
        EXPECT_EQ(attribute->nb_values(), 2u);
    }
} // namespace orvel
