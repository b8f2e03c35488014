/*
 * Checks that HandleRegistry gives an added object a nonzero handle that another registry refuses,
 * lets holders keep the object after Remove, and does not return a removed handle from a later
 * Add.
 */
#include "base/handle_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace qinglan {
namespace {

TEST(HandleRegistry, HandlesAreCheckedAndNeverReused) {
    HandleRegistry<std::string> texts;
    HandleRegistry<int> numbers;
    const HandleValue first = texts.Add(std::make_shared<std::string>("one"));
    const HandleValue number = numbers.Add(std::make_shared<int>(7));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, number);
    ASSERT_TRUE(texts.Find(first));
    EXPECT_EQ(*texts.Find(first), "one");
    EXPECT_FALSE(texts.Find(number));  // a handle of another registry is refused
    EXPECT_FALSE(texts.Find(0));

    // Taken before Remove, so this shared pointer outlives the registry's entry; removing the same
    // handle a second time fails.
    const std::shared_ptr<std::string> held = texts.Find(first);
    EXPECT_TRUE(texts.Remove(first));
    EXPECT_EQ(*held, "one");  // a holder keeps the object after the close
    EXPECT_FALSE(texts.Find(first));
    EXPECT_FALSE(texts.Remove(first));

    const HandleValue second = texts.Add(std::make_shared<std::string>("two"));
    EXPECT_NE(second, first);
    EXPECT_FALSE(texts.Find(first));
}

}  // namespace
}  // namespace qinglan
