// AfxParseURL: a table of addresses as the program and the sites give them,
// and a mutation pass that only checks nothing breaks.
#include <gtest/gtest.h>

#include <random>

#include "platform/net/internet.h"

namespace {

struct UrlCase {
  const char* url;
  BOOL ok;
  DWORD service;
  const char* server;
  const char* object;
  INTERNET_PORT port;
};

const UrlCase kCases[] = {
    {"http://www.taobao.com/", TRUE, AFX_INET_SERVICE_HTTP, "www.taobao.com", "/", 80},
    {"http://www.taobao.com", TRUE, AFX_INET_SERVICE_HTTP, "www.taobao.com", "/", 80},
    {"https://sell.taobao.com/auction/merchandise/auction_list.htm?type=11", TRUE,
     AFX_INET_SERVICE_HTTPS, "sell.taobao.com", "/auction/merchandise/auction_list.htm?type=11",
     443},
    {"https://127.0.0.1:8443/a?b=c", TRUE, AFX_INET_SERVICE_HTTPS, "127.0.0.1", "/a?b=c", 8443},
    {"http://127.0.0.1:8080?x=1", TRUE, AFX_INET_SERVICE_HTTP, "127.0.0.1", "/?x=1", 8080},
    {"HTTP://Example.COM:81/Path", TRUE, AFX_INET_SERVICE_HTTP, "Example.COM", "/Path", 81},
    {"ftp://files.example.com/pub", TRUE, AFX_INET_SERVICE_FTP, "files.example.com", "/pub", 21},
    {"http://user:secret@host.example/p", TRUE, AFX_INET_SERVICE_HTTP, "host.example", "/p", 80},
    {"http://[::1]:8080/v6", TRUE, AFX_INET_SERVICE_HTTP, "::1", "/v6", 8080},
    {"mailto://someone", TRUE, AFX_INET_SERVICE_UNK, "someone", "/", 0},
    {"  http://padded.example/x  ", TRUE, AFX_INET_SERVICE_HTTP, "padded.example", "/x", 80},
    // Query texts in GBK pass through as bytes.
    {"http://s.example/q?k=宝贝", TRUE, AFX_INET_SERVICE_HTTP, "s.example", "/q?k=宝贝", 80},
    {"www.taobao.com/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http://", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http:///path", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http://host:0/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http://host:65536/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http://host:8x/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"http://[::1/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"1http://host/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
};

TEST(AfxParseURL, Table) {
  for (const UrlCase& c : kCases) {
    DWORD service = 12345;
    CString server = "stale", object = "stale";
    INTERNET_PORT port = 9;
    BOOL ok = AfxParseURL(c.url, service, server, object, port);
    EXPECT_EQ(ok, c.ok) << c.url;
    EXPECT_EQ(service, c.service) << c.url;
    EXPECT_STREQ(server, c.server) << c.url;
    EXPECT_STREQ(object, c.object) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
}

TEST(AfxParseURL, NullIsRejected) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  EXPECT_FALSE(AfxParseURL(nullptr, service, server, object, port));
  EXPECT_EQ(service, AFX_INET_SERVICE_UNK);
}

TEST(AfxParseURL, MutatedInputsNeverBreakIt) {
  std::mt19937 random(20240611);
  const char alphabet[] = ":/?#@[]%.\\ \t\r\n0123456789abcAZ\x81\xfe\x5c";
  for (const UrlCase& c : kCases) {
    std::string base = c.url;
    for (int round = 0; round < 400; ++round) {
      std::string text = base;
      int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 3) {
          case 0:
            text.insert(text.begin() + static_cast<long>(at),
                        alphabet[random() % (sizeof(alphabet) - 1)]);
            break;
          case 1:
            if (at < text.size()) text.erase(at, 1 + random() % 3);
            break;
          default:
            if (at < text.size()) text[at] = static_cast<char>(random() % 256);
        }
      }
      DWORD service = 0;
      CString server, object;
      INTERNET_PORT port = 0;
      if (AfxParseURL(text.c_str(), service, server, object, port)) {
        ASSERT_FALSE(object.IsEmpty()) << text;
        ASSERT_EQ(object[0], '/') << text;
      } else {
        ASSERT_EQ(service, AFX_INET_SERVICE_UNK) << text;
      }
    }
  }
}

}  // namespace
