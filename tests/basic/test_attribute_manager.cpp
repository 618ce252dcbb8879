/*
 * Tests AttributeManager, which keeps an element count and named attributes sized to it. The
 * fixture's two attributes store values derived from each element's first index, 10 * i and i.
 * After a resize, deletion, permutation, copy or interpolation, expect_in_step can therefore tell
 * from the values alone which original element sits at each position. Other tests cover detaching
 * a held attribute, copying and clearing managers, and a manager with no attributes.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"

namespace orvel
{
    namespace
    {
        const AttributeProperties PROPERTIES{true, false};

        /// A manager of 5 elements with a double and an unsigned attribute
        /// holding 10 * i and i, so every operation can be followed in both.
        class AttributeManagerTest : public testing::Test
        {
        protected:
            void SetUp() override
            {
                // Resized first, so both attributes are created already holding 5 values.
                manager.resize(5);
                doubles = manager.find_or_create_attribute<VariableAttribute, double>(
                    "doubles", -1., PROPERTIES);
                indices = manager.find_or_create_attribute<VariableAttribute, unsigned int>(
                    "indices", NO_ID, PROPERTIES);
                for (index_t i = 0; i < 5; i++)
                {
                    doubles->set_value(i, 10. * i);
                    indices->set_value(i, i);
                }
            }

            // expected[i] names the original element that should now be at i, or NO_ID for an
            // added element that must hold the defaults -1 and NO_ID; sizes are asserted first so
            // the loop never reads past the end.
            void expect_in_step(const std::vector<unsigned int>& expected)
            {
                ASSERT_EQ(manager.nb_elements(), expected.size());
                ASSERT_EQ(doubles->nb_values(), expected.size());
                ASSERT_EQ(indices->nb_values(), expected.size());
                for (index_t i = 0; i < expected.size(); i++)
                {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(indices->value(i), expected[i]);
                    EXPECT_EQ(doubles->value(i),
                        expected[i] == NO_ID ? -1. : 10. * expected[i]);
                }
            }

            AttributeManager manager;
            std::shared_ptr<VariableAttribute<double>> doubles;
            std::shared_ptr<VariableAttribute<unsigned int>> indices;
        };
    } // namespace

    TEST_F(AttributeManagerTest, RegisteredAttributesAreSizedToTheElements)
    {
        expect_in_step({0, 1, 2, 3, 4});
        EXPECT_TRUE(manager.attribute_exists("doubles"));
        EXPECT_FALSE(manager.attribute_exists("other"));
        EXPECT_EQ(manager.find_attribute_base("other"), nullptr);
        auto names = manager.attribute_names();
        // Sorted so the check does not depend on the order in which the names come back.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"doubles", "indices"}));
    }

    TEST_F(AttributeManagerTest, ResizeKeepsEveryAttributeInStep)
    {
        // Growing to 7 appends two default elements; shrinking to 2 keeps the first two.
        manager.resize(7);
        expect_in_step({0, 1, 2, 3, 4, NO_ID, NO_ID});
        manager.resize(2);
        expect_in_step({0, 1});
    }

    TEST_F(AttributeManagerTest, DeleteElementsKeepsEveryAttributeInStep)
    {
        // true marks an element for deletion: removing 0 and 3 leaves 1, 2 and 4 in order, and an
        // all-false mask removes nothing.
        manager.delete_elements({true, false, false, true, false});
        expect_in_step({1, 2, 4});
        manager.delete_elements({false, false, false});
        expect_in_step({1, 2, 4});
    }

    TEST_F(AttributeManagerTest, PermuteElementsKeepsEveryAttributeInStep)
    {
        // Position i receives old element permutation[i], so element 4 moves to the front and
        // element 0 to position 2.
        manager.permute_elements({4, 2, 0, 1, 3});
        expect_in_step({4, 2, 0, 1, 3});
    }

    TEST_F(AttributeManagerTest, CopyAndInterpolateValuesActOnEveryAttribute)
    {
        // Element 0 takes element 4's values in both attributes.
        manager.copy_attribute_value(4, 0);
        expect_in_step({4, 1, 2, 3, 4});
        AttributeLinearInterpolation interpolation;
        interpolation.indices = {1, 2};
        interpolation.lambdas = {0.5, 0.5};
        // The doubles get 0.5 * 10 + 0.5 * 20 = 15 at element 3.
        manager.interpolate_attribute_value(interpolation, 3);
        EXPECT_DOUBLE_EQ(doubles->value(3), 15.);
        EXPECT_EQ(indices->value(3), NO_ID); // not interpolable: the default
    }

    TEST_F(AttributeManagerTest, DeleteAttributeKeepsOtherHoldersAlive)
    {
        // The weak pointer shows when the attribute object is destroyed; deleting a name the
        // manager lacks is accepted.
        std::weak_ptr<VariableAttribute<double>> watcher = doubles;
        manager.delete_attribute("doubles");
        manager.delete_attribute("never registered");
        EXPECT_FALSE(manager.attribute_exists("doubles"));
        ASSERT_FALSE(watcher.expired());
        doubles->set_value(1, 99.);
        EXPECT_EQ(doubles->value(1), 99.);
        // The detached attribute no longer follows the elements.
        manager.resize(8);
        EXPECT_EQ(doubles->nb_values(), 5u);
        EXPECT_EQ(indices->nb_values(), 8u);
        doubles.reset();
        EXPECT_TRUE(watcher.expired());
        // A new attribute of the name starts afresh.
        const auto renewed = manager.find_or_create_attribute<VariableAttribute, double>(
            "doubles", 3., PROPERTIES);
        // The new attribute is sized to the 8 current elements and filled with its default 3.
        EXPECT_EQ(renewed->nb_values(), 8u);
        EXPECT_EQ(renewed->value(7), 3.);
    }

    TEST_F(AttributeManagerTest, CopyClonesAndClearEmpties)
    {
        AttributeManager other;
        // find_or_create on the copy returns the cloned "doubles": its default 0 is not applied
        // and the value 40 is kept. It is a separate object, so writes to it do not reach the
        // source.
        other.copy(manager);
        EXPECT_EQ(other.nb_elements(), 5u);
        const auto copied = other.find_or_create_attribute<VariableAttribute, double>(
            "doubles", 0., PROPERTIES);
        EXPECT_NE(copied.get(), doubles.get());
        EXPECT_EQ(copied->value(4), 40.);
        copied->set_value(4, 0.);
        EXPECT_EQ(doubles->value(4), 40.);

        // Clearing drops the manager's elements and attributes but leaves held attributes at their
        // old size.
        manager.clear();
        EXPECT_EQ(manager.nb_elements(), 0u);
        EXPECT_TRUE(manager.attribute_names().empty());
        EXPECT_EQ(doubles->nb_values(), 5u);
    }

    // A manager counts its elements before it holds any attribute, and
    // every operation works on it.
    TEST(AttributeManager, CountsElementsWithoutAttributes)
    {
        AttributeManager manager;
        // Each operation changes only the element count here: 4 elements, then deleting two leaves
        // 2.
        manager.resize(4);
        manager.reserve(8);
        manager.permute_elements({3, 2, 1, 0});
        manager.copy_attribute_value(0, 1);
        manager.delete_elements({true, false, true, false});
        EXPECT_EQ(manager.nb_elements(), 2u);
        EXPECT_FALSE(manager.attribute_exists("points"));
        EXPECT_EQ(manager.find_attribute_base("points"), nullptr);
        EXPECT_TRUE(manager.attribute_names().empty());
        manager.delete_attribute("points");

        AttributeManager copy;
        copy.resize(7);
        // Copying replaces the target's 7 elements with the source's 2.
        copy.copy(manager);
        EXPECT_EQ(copy.nb_elements(), 2u);
        EXPECT_TRUE(copy.attribute_names().empty());

        // An attribute created late is sized to the 2 existing elements.
        const auto late = manager.find_or_create_attribute<VariableAttribute, double>(
            "late", 1., PROPERTIES);
        EXPECT_EQ(late->nb_values(), 2u);
        manager.clear();
        EXPECT_EQ(manager.nb_elements(), 0u);
        EXPECT_FALSE(manager.attribute_exists("late"));
    }
} // namespace orvel
