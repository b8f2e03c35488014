// What the fuzz targets share: a check that stops the run with a message
// when a property of a result does not hold (libFuzzer then keeps the input).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// A check that gives an empty text when it holds, else what failed.
#define FUZZ_CHECK_TEXT(check)                                                         \
    do {                                                                               \
        const std::string failure_ = (check);                                          \
        if (!failure_.empty()) {                                                       \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, failure_.c_str()); \
            std::abort();                                                              \
        }                                                                              \
    } while (false)
