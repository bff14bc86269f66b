// Rules that need no display, window or page: run first, on any machine.
#include "SiteOverride.h"
#include "bridge/Site.h"
#include "toolkit/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testing_support;

namespace {

// ---- the site's addresses ---------------------------------------------------------

TEST(SiteAddresses, MapPageLivesOnTheBareDomainOfTheWebHost)
{
    EXPECT_EQ(bridge::BareDomain("www.orvinta.example"), "orvinta.example");
    EXPECT_EQ(bridge::BareDomain("www.127.0.0.1:8080"), "127.0.0.1:8080");
    EXPECT_EQ(bridge::BareDomain("localhost:8080"), "localhost:8080");
    const SiteOverride site({"https", "www.orvinta.example"});
    EXPECT_EQ(bridge::MapPageAddress(), "https://orvinta.example/YingYong/Pelorique/api.asp");
    EXPECT_EQ(bridge::UpdateAddressPrefix(), "https://www.orvinta.example/?v=");
}

// ---- the global error handler's text ------------------------------------------------

TEST(ErrorText, DotIsAppendedAfterCharactersAboveIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain."},
        {"ends with a dot.", "ends with a dot."},
        {"ends with!", "ends with!"},
        {"右括号)", "右括号)"},
        {"找不到页面元素", "找不到页面元素."},
        {"number 7", "number 7."},
        {"", ""},
    };
    for (auto [message, shown] : cases) EXPECT_EQ(toolkit::ErrorBoxText(message), shown) << message;
}

TEST(ErrorText, InnermostMessageOfNestedErrorsIsShown)
{
    std::exception_ptr nested;
    try {
        try {
            throw std::runtime_error("内层错误");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_EQ(toolkit::ExceptionMessage(nested), "内层错误");
    EXPECT_EQ(toolkit::ExceptionMessage(std::make_exception_ptr(std::logic_error("single"))), "single");
}

}  // namespace
