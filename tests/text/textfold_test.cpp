// The fold table: the converter's dictionaries, read into each character's other forms.
#include "text/textfold.h"

#include <gtest/gtest.h>

namespace {

TEST(Fold, DictionariesAreRead) {
    ASSERT_TRUE(FoldAvailable()) << "the converter's character dictionaries are missing";
    EXPECT_EQ(FoldCounterparts(U'经'), U"經");
    EXPECT_EQ(FoldCounterparts(U'甲'), U"") << "a character written one way only";
}

} // namespace
