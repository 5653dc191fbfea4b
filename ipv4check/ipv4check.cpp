#include "ipv4check.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/system/error_code.hpp>

std::string checkAddress(const char *text)
{
    boost::system::error_code ec;
    boost::asio::ip::make_address_v4(text, ec);
    return ec ? ec.message() : std::string("Success");
}
