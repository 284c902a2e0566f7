// REFSHIFT_SANITIZED is defined in a build under a sanitizer, whose shadow
// memory makes a limit on the address space meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REFSHIFT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define REFSHIFT_SANITIZED 1
#endif
#endif
