#include "online/proxy_rule.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace orvex {
namespace {

ProxyEnvironment Http(const std::string& proxy, const std::string& noProxy = "") {
  return {proxy, "", noProxy};
}

TEST(ProxyRule, LoopbackAndLocalhostAreAlwaysDirect) {
  const ProxyEnvironment env = Http("proxy.example.org:3128");
  for (const char* host :
       {"127.0.0.1", "127.9.8.7", "::1", "::ffff:127.0.0.1", "localhost", "LocalHost"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
    EXPECT_EQ(ProxyFor("http", host, env), "") << host;
  }
  for (const char* host :
       {"128.0.0.1", "10.0.0.1", "::2", "localhost.example.org", "orvex.invalid"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
    EXPECT_EQ(ProxyFor("http", host, env), "http://proxy.example.org:3128") << host;
  }
}

TEST(ProxyRule, TheSchemeChoosesTheSetting) {
  const ProxyEnvironment env{"plain:1", "secure:2", ""};
  EXPECT_EQ(ProxyFor("http", "orvex.invalid", env), "http://plain:1");
  EXPECT_EQ(ProxyFor("HTTPS", "orvex.invalid", env), "http://secure:2");
  EXPECT_EQ(ProxyFor("https", "orvex.invalid", {"plain:1", "", ""}), "");
  EXPECT_EQ(ProxyFor("http", "orvex.invalid", {}), "");
}

TEST(ProxyRule, AProxyIsSpokenToInPlainHttp) {
  const auto proxy = [](const std::string& setting) {
    return ProxyFor("http", "orvex.invalid", Http(setting));
  };
  EXPECT_EQ(proxy("  http://user:secret@proxy:8080/  "), "http://user:secret@proxy:8080");
  EXPECT_EQ(proxy("socks5://proxy:1080"), "http://proxy:1080");
  EXPECT_EQ(proxy("https://proxy"), "http://proxy");
  EXPECT_EQ(proxy("[::1]:3128"), "http://[::1]:3128");
  EXPECT_EQ(proxy("proxy:"), "http://proxy");
  // The same white space as the settings and transcripts: ASCII's six blanks.
  EXPECT_EQ(proxy("\t\vproxy:3128\r\n\f "), "http://proxy:3128");
  // A setting that names no host, or a port that cannot be, means no proxy.
  for (const char* broken :
       {"http://:8080", "http://", ":3128", "proxy:99999", "proxy:80a", "[::1", "user@"}) {
    EXPECT_EQ(proxy(broken), "") << broken;
  }
}

TEST(ProxyRule, NoProxyNamesHostsAndDomains) {
  const ProxyEnvironment env = Http("proxy:3128", " Example.org, .intranet ,,");
  EXPECT_EQ(ProxyFor("http", "example.org", env), "");
  EXPECT_EQ(ProxyFor("http", "www.EXAMPLE.org", env), "");
  EXPECT_EQ(ProxyFor("http", "wiki.intranet", env), "");
  EXPECT_EQ(ProxyFor("http", "badexample.org", env), "http://proxy:3128");
  EXPECT_EQ(ProxyFor("http", "example.org.evil", env), "http://proxy:3128");
  EXPECT_EQ(ProxyFor("http", "anything", Http("proxy:3128", "*")), "");
}

TEST(ProxyRule, LowerCaseNamesComeFirst) {
  setenv("HTTP_PROXY", "upper:1", 1);
  setenv("http_proxy", "lower:2", 1);
  setenv("HTTPS_PROXY", "secure:3", 1);
  unsetenv("https_proxy");
  setenv("no_proxy", "", 1);
  setenv("NO_PROXY", "example.org", 1);
  const ProxyEnvironment env = ReadProxyEnvironment();
  unsetenv("HTTP_PROXY");
  unsetenv("http_proxy");
  unsetenv("HTTPS_PROXY");
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  EXPECT_EQ(env.httpProxy, "lower:2");
  EXPECT_EQ(env.httpsProxy, "secure:3");
  // An empty lower-case setting counts as none.
  EXPECT_EQ(env.noProxy, "example.org");
}

}  // namespace
}  // namespace orvex
