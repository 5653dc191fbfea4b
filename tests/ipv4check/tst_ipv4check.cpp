// The check's table of texts and answers (Boost.Test), with each platform's
// own answers where Linux's and Windows' parsers differ; every message is
// UTF-8. The check needs no Qt, so its tests need none either: the same
// table runs on every target, Windows without a Qt included. ctest runs it
// under Wine in German too (tst_ipv4check_german), where a message in the
// ANSI code page instead of UTF-8 would show.
//
// Usage: build/qt6/tests/ipv4check/tst_ipv4check [Boost.Test options]
// Under Wine: LC_ALL=de_DE.UTF-8 wine build/windows/tests/ipv4check/tst_ipv4check.exe --run_test=*
#define BOOST_TEST_MODULE ipv4check
#include <boost/test/included/unit_test.hpp>
#include <boost/test/data/test_case.hpp>

#include "ipv4check.h"

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

enum class Outcome { Accepted, Rejected };

struct Row
{
    const char *tag;
    std::string text;
    Outcome posix;   // inet_pton
    Outcome windows; // Windows Sockets, which also takes the classic shorthand forms

    Outcome expected() const
    {
#ifdef _WIN32
        return windows;
#else
        return posix;
#endif
    }
};

std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << row.tag;
}

constexpr Outcome Accepted = Outcome::Accepted;
constexpr Outcome Rejected = Outcome::Rejected;

const Row rows[] = {
    {"limited broadcast", "255.255.255.255", Accepted, Accepted},
    {"any", "0.0.0.0", Accepted, Accepted},
    {"loopback", "127.0.0.1", Accepted, Accepted},
    {"documentation range", "192.0.2.33", Accepted, Accepted},
    {"empty", "", Rejected, Rejected},
    {"octet over 255", "256.0.0.1", Rejected, Rejected},
    {"too many octets", "1.2.3.4.5", Rejected, Rejected},
    {"letters", "a.b.c.d", Rejected, Rejected},
    {"trailing junk", "1.2.3.4x", Rejected, Rejected},
    {"leading space", " 1.2.3.4", Rejected, Rejected},
    {"trailing space", "1.2.3.4 ", Rejected, Rejected},
    {"IPv6 text", "::1", Rejected, Rejected},
    {"very long", std::string(100000, '1'), Rejected, Rejected},
    {"one part", "1", Rejected, Accepted},
    {"two parts", "1.2", Rejected, Accepted},
    {"three parts", "1.2.3", Rejected, Accepted},
    {"three parts, last one 16 bits", "10.0.10", Rejected, Accepted},
    {"hexadecimal part", "0x7f.1", Rejected, Accepted},
    {"octal part", "017.0.0.1", Rejected, Accepted},
    {"one 32-bit number", "4294967295", Rejected, Accepted},
};

bool isUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3
                : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

bool isAscii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

BOOST_DATA_TEST_CASE(outcome, boost::unit_test::data::make(rows), row)
{
    const std::string outcome = checkAddress(row.text.c_str());
    if (row.expected() == Accepted) {
        BOOST_TEST(outcome == "Success");
        return;
    }
    // Every malformed text is reported as an invalid argument, with the
    // platform's own message for it.
    const boost::system::error_code invalid = boost::asio::error::invalid_argument;
    BOOST_TEST(outcome == invalid.message());
    BOOST_TEST(!outcome.empty());
    BOOST_TEST(outcome != "Success");
    BOOST_TEST(isUtf8(outcome));
}

BOOST_AUTO_TEST_CASE(utf8_validator_rejects_ansi_text)
{
    // "Ungültiges Argument" in Windows-1252, as an ANSI message would come.
    BOOST_TEST(!isUtf8("Ung\xfcltiges Argument"));
    BOOST_TEST(isUtf8("Ung\xc3\xbcltiges Argument"));
}

// Run only where the system's messages are in a language written beyond ASCII
// (see tests/ipv4check/CMakeLists.txt). There an ANSI message fails the UTF-8
// check of the table above; this case makes sure that the language took.
BOOST_AUTO_TEST_CASE(messages_beyond_ascii, *boost::unit_test::disabled())
{
    for (const Row &row : rows) {
        if (row.expected() == Accepted)
            continue;
        BOOST_TEST_CONTEXT(row.tag)
        {
            const std::string outcome = checkAddress(row.text.c_str());
            BOOST_TEST(isUtf8(outcome));
            BOOST_TEST(!isAscii(outcome));
        }
    }
}
