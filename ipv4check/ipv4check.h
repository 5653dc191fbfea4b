#ifndef IPV4CHECK_H
#define IPV4CHECK_H

#include <string>

// Parses text as an IPv4 address and returns what the user is shown, in UTF-8:
// "Success", or the message of the error that the parse reported.
std::string checkAddress(const char *text);

#endif // IPV4CHECK_H
