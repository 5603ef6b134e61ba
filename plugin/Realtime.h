#pragma once

/** Marks a function that runs on the audio thread. Under clang it is the
    nonblocking function effect, so a RealtimeSanitizer build aborts when such a
    function allocates, frees, locks or makes a blocking system call; other
    compilers ignore it.
*/
#if defined(__has_cpp_attribute)
    #if __has_cpp_attribute(clang::nonblocking)
        #define PLINKET_NONBLOCKING [[clang::nonblocking]]
    #endif
#endif

#ifndef PLINKET_NONBLOCKING
    #define PLINKET_NONBLOCKING
#endif
