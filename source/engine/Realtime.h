#pragma once

// Marks a function that runs on the audio thread. Under clang 20 or newer it is [[clang::nonblocking]]:
// with -fsanitize=realtime every call made inside it that may block (allocation, locks, system calls)
// is reported. Other compilers see nothing.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define OSTRIA_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef OSTRIA_NONBLOCKING
#define OSTRIA_NONBLOCKING
#endif
