// What the About page's links hand to the shell: only web addresses for the home page, and
// "mailto:" with the address for the e-mail line.
#include "setup/links.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

struct LinkCase {
  const char* line;
  const char* target;  // "" when nothing is opened
};

class HomepageLink : public testing::TestWithParam<LinkCase> {};

TEST_P(HomepageLink, OpensOnlyWebAddresses) {
  EXPECT_EQ(HomepageShellTarget(GetParam().line), GetParam().target) << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HomepageLink,
    testing::Values(LinkCase{"http://example.org/", "http://example.org/"},
                    LinkCase{"https://example.org/a?b=1#c", "https://example.org/a?b=1#c"},
                    LinkCase{"HTTP://EXAMPLE.ORG", "HTTP://EXAMPLE.ORG"},
                    LinkCase{"Https://x", "Https://x"},
                    // A bare "www." name would first be looked up as a file: it goes as a URL.
                    LinkCase{"www.example.org", "http://www.example.org"},
                    LinkCase{"WWW.example.org/x", "http://WWW.example.org/x"},
                    LinkCase{"www.calc.exe", "http://www.calc.exe"},
                    LinkCase{"", ""},
                    LinkCase{"http:", ""},
                    LinkCase{"http:/example.org", ""},
                    LinkCase{"https//example.org", ""},
                    LinkCase{" http://example.org", ""},
                    LinkCase{"www", ""},
                    LinkCase{"wwwexample.org", ""},
                    LinkCase{"example.org", ""},
                    LinkCase{"C:\\Windows\\System32\\calc.exe", ""},
                    LinkCase{"calc", ""},
                    LinkCase{"\\\\server\\share\\run.exe", ""},
                    LinkCase{"file:///C:/Windows/System32/calc.exe", ""},
                    LinkCase{"ftp://example.org/", ""},
                    LinkCase{"javascript:alert(1)", ""},
                    LinkCase{"mailto:me@example.org", ""},
                    LinkCase{"shell:startup", ""}));

TEST(EmailLink, IsMailtoAndTheAddressNothingMore) {
  EXPECT_EQ(EmailShellTarget("me@example.org"), "mailto:me@example.org");
  EXPECT_EQ(EmailShellTarget(" a b@c "), "mailto: a b@c ");
  EXPECT_EQ(EmailShellTarget("C:\\calc.exe"), "mailto:C:\\calc.exe");
  EXPECT_EQ(EmailShellTarget(""), "");
}

}  // namespace
}  // namespace setup
