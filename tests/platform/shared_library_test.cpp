/*
 * Opens the C math library through SharedLibrary and checks the cycle of open, symbol lookup and
 * close, then a failed open and the recovery from it. Both tests need the loader to find
 * libm.so.6.
 */
#include "kvplatform/shared_library.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

TEST(SharedLibraryTest, LoadsByFileNameAndResolvesExports) {
    SharedLibrary library;
    ASSERT_TRUE(library.open("libm.so.6")) << library.error();
    EXPECT_TRUE(library.isOpen());
    auto cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("no_such_export_here"), nullptr);
    library.close();
    EXPECT_FALSE(library.isOpen());
    // The same name resolved before the close, so null here comes from the close and not from a
    // missing export.
    EXPECT_EQ(library.symbol("cos"), nullptr);
}

TEST(SharedLibraryTest, MissingLibraryFailsWithAReason) {
    SharedLibrary library;
    EXPECT_FALSE(library.open("libkv_surely_missing.so"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_NE(library.error().find("libkv_surely_missing.so"), std::string::npos);
    // A later success clears the reason.
    ASSERT_TRUE(library.open("libm.so.6"));
    EXPECT_TRUE(library.error().empty());
}

}  // namespace
}  // namespace kv::platform
