#include <cstdio>
#include <cstdlib>

// Built with the program's hardening, to show whether _FORTIFY_SOURCE took
// effect: a copy whose length is known only at run time, which the fortified
// snprintf checks against the buffer's size. The program has no such call.
int main(int argc, char *argv[])
{
    char name[16];
    const std::size_t length = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : sizeof name;
    std::snprintf(name, length, "%s", argv[0]);
    return std::puts(name) < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
