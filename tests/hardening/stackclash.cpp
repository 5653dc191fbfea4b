#include <cstdlib>

// Built with the program's hardening, to show whether -fstack-clash-protection
// took effect: a frame of 64 KiB, sixteen pages, which the protected code
// extends one page at a time, touching each. The program has no frame larger
// than a page, so its own code shows no such probes whether or not the flag
// is there.
extern "C" __attribute__((noinline)) int large_frame(int seed)
{
    volatile unsigned char pages[64 * 1024];
    pages[0] = static_cast<unsigned char>(seed);
    pages[sizeof pages - 1] = static_cast<unsigned char>(seed);
    return pages[0] + pages[sizeof pages - 1];
}

int main(int argc, char *[])
{
    return large_frame(argc) == 2 * argc ? EXIT_SUCCESS : EXIT_FAILURE;
}
