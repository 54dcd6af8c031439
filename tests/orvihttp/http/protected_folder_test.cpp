// One protected folder among open ones, served by a real server: whatever
// the spelling of a request below it, nobody gets in without the right
// account, its name stays out of listings, and the open folders answer as
// they did before any rule existed.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/settings.h"
#include "orvihttp/http/access_rules.h"
#include "orvihttp/tls/machine_names.h"
#include "tests/orvihttp/http/http_test_client.h"
#include "tests/orvihttp/http/server_fixture.h"
#include "tests/support/child_program.h"

namespace {

// Hashes made with few iterations so that the tests stay quick; the server
// reads the count from each hash. alice's password is "wonderland", bob's
// "builder".
constexpr char kUsersFile[] =
    "# Orvi HTTP Server accounts\n"
    "alice:pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$"
    "b0FaKDULMkLlg4NThBeBNEp1S6xlfQTtaZwup0NyE5Q=\n"
    "bob:pbkdf2-sha256$1000$ZmVkY2JhOTg3NjU0MzIxMA==$VFE+vWckpSyjRqlV6+9dkQ3QP7vXz7u8990XN81YMoY="
    "\n";
constexpr char kRightsFile[] = "# Orvi HTTP Server folder rights\n/private\tsee=alice\n";

constexpr char kAlice[] = "Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n";  // alice:wonderland
constexpr char kBob[] = "Authorization: Basic Ym9iOmJ1aWxkZXI=\r\n";            // bob:builder
constexpr char kAliceWrong[] = "Authorization: basic  YWxpY2U6d3Jvbmc=\r\n";    // alice:wrong

// A response without its Date line and without the times a listing gives
// its folders (the moment it was made), which may fall in the next second.
std::string Timeless(const std::string& response) {
  static const std::regex kTime(
      "[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
      "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT");
  return std::regex_replace(WithoutDate(response), kTime, "<time>");
}

int StatusOf(const std::string& response) {
  return response.size() > 12 ? std::atoi(response.substr(9, 3).c_str()) : 0;
}

class ProtectedFolder : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SetBool("PHPEnable", true, true);
    SetString("PHPPath", TestProgramPath("fixture_fake_cgi"), true);
    Publish("/open/a.txt", "open to all");
    Publish("/private/secret.txt", "the secret");
    Publish("/private/sub/deep.txt", "deeper");
    Publish("/private/run.php", "<?php ?>");
  }

  void Protect() {
    WriteFileBytes(rules_.File("OrviHTTP.users"), kUsersFile);
    WriteFileBytes(rules_.File("OrviHTTP.rights"), kRightsFile);
    LoadAccessRules(server(), rules_.path());
  }

  // A request of the head's first line and header lines, with the Host and
  // the credentials added.
  std::string Ask(const std::string& head, const std::string& credentials = "",
                  const std::string& body = "", bool headOnly = false) {
    const std::size_t end = head.find("\r\n");
    return Exchange(port_,
                    head.substr(0, end + 2) + "Host: x\r\n" + credentials + head.substr(end + 2) +
                        "\r\n" + body,
                    headOnly);
  }

  TempFolder rules_;
};

}  // namespace

TEST_F(ProtectedFolder, EveryRequestBelowItNeedsTheRightAccount) {
  StartServer();
  const std::string openBefore = WithoutDate(Ask("GET /open/a.txt HTTP/1.1\r\n"));
  const std::string rootBefore = WithoutDate(Ask("GET / HTTP/1.1\r\n"));

  struct Case {
    const char* head;
    const char* body;
  };
  const std::vector<Case> cases = {
      {"GET /private/secret.txt HTTP/1.1\r\n", ""},
      {"GET /private/ HTTP/1.1\r\n", ""},
      {"GET /private HTTP/1.1\r\n", ""},
      {"GET /private/sub/deep.txt HTTP/1.1\r\n", ""},
      {"GET /private/run.php?x HTTP/1.1\r\n", ""},
      {"GET /private/secret.txt HTTP/1.1\r\nRange: bytes=2-5\r\n", ""},
      {"HEAD /private/secret.txt HTTP/1.1\r\n", ""},
      {"POST /private/run.php HTTP/1.1\r\nContent-Length: 3\r\n", "a=b"},
      {"GET /open/%2e%2e/private/secret.txt HTTP/1.1\r\n", ""},
      {"GET /PriVate/secret.txt HTTP/1.1\r\n", ""},
      {"GET /private./secret.txt HTTP/1.1\r\n", ""},
      {"GET //private/secret.txt HTTP/1.1\r\n", ""},
      {"GET /private/secret.txt/ HTTP/1.1\r\n", ""},
  };
  // What each request got while the folder was open is what the right
  // account gets once it is closed.
  std::vector<std::string> whileOpen;
  for (const Case& request : cases) {
    const std::string head = request.head;
    whileOpen.push_back(Timeless(Ask(head, "", request.body, head.rfind("HEAD", 0) == 0)));
  }
  Protect();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& request = cases[i];
    const std::string head = request.head;
    const bool headOnly = head.rfind("HEAD", 0) == 0;
    auto ask = [&](const std::string& credentials) {
      return Ask(head, credentials, request.body, headOnly);
    };
    const std::string nobody = ask("");
    EXPECT_EQ(StatusOf(nobody), 401) << head;
    EXPECT_NE(nobody.find("\r\nWWW-Authenticate: Basic realm=\"Orvi HTTP Server\""),
              std::string::npos)
        << head;
    EXPECT_EQ(nobody.find("secret"), std::string::npos) << head;
    EXPECT_EQ(StatusOf(ask(kBob)), 403) << head;
    EXPECT_EQ(Timeless(ask(kAlice)), whileOpen[i]) << head;
  }
  EXPECT_EQ(BodyOf(Ask("GET /private/secret.txt HTTP/1.1\r\n", kAlice)), "the secret");
  EXPECT_EQ(BodyOf(Ask("GET /private/secret.txt HTTP/1.1\r\nRange: bytes=4-9\r\n", kAlice)),
            "secret");
  EXPECT_NE(BodyOf(Ask("GET /private/ HTTP/1.1\r\n", kAlice)).find("secret.txt"),
            std::string::npos);

  // Outsiders do not learn the folder's name; alice does.
  EXPECT_EQ(Ask("GET / HTTP/1.1\r\n").find("private"), std::string::npos);
  EXPECT_NE(Ask("GET / HTTP/1.1\r\n", kAlice).find("private"), std::string::npos);
  // The open folder answers byte for byte as before.
  EXPECT_EQ(WithoutDate(Ask("GET /open/a.txt HTTP/1.1\r\n")), openBefore);
  EXPECT_EQ(WithoutDate(Ask("GET /open/a.txt HTTP/1.1\r\n", kBob)), openBefore);
  // The root listing without the hidden folder: only that row is gone.
  EXPECT_NE(WithoutDate(Ask("GET / HTTP/1.1\r\n")), rootBefore);
}

TEST_F(ProtectedFolder, TheLogNamesTheAccountAndNeverAPassword) {
  const std::string accessLog = rules_.File("access.log");
  SetBool("Log", true, true);
  SetString("LogPath", accessLog, true);
  StartServer();
  Protect();
  EXPECT_EQ(StatusOf(Ask("GET /private/secret.txt HTTP/1.1\r\n", kAlice)), 200);
  const std::string wrong = Ask("GET /open/a.txt HTTP/1.1\r\n", kAliceWrong);
  EXPECT_EQ(StatusOf(wrong), 401);
  EXPECT_NE(wrong.find("WWW-Authenticate: Basic"), std::string::npos);

  std::string log;
  ASSERT_TRUE(WaitFor(
      [&] {
        // Each line is written just after its answer went out, so the two
        // may come in either order.
        log = ReadFileBytes(accessLog);
        return log.find("\"GET /open/a.txt HTTP/1.1\" 401") != std::string::npos &&
               log.find("127.0.0.1 - alice [") != std::string::npos;
      },
      5000))
      << log;
  EXPECT_NE(log.find("# Wrong name or password for \"alice\" from 127.0.0.1"), std::string::npos)
      << log;
  EXPECT_NE(log.find("127.0.0.1 - - ["), std::string::npos) << log;
  for (const char* secret : {"wonderland", "wrong", "YWxpY2U6"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ProtectedFolder, ABrowserSignsInThroughTheFormAndOut) {
  StartServer();
  Protect();
  const std::string page = Ask("GET /private/ HTTP/1.1\r\nAccept: text/html,*/*\r\n");
  EXPECT_EQ(StatusOf(page), 401);
  // No Basic challenge for a browser: it would show its own password box.
  EXPECT_EQ(page.find("WWW-Authenticate: Basic"), std::string::npos);
  EXPECT_NE(page.find("<form method=\"post\" action=\"/?signin\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"to\" value=\"/private/\""), std::string::npos);
  EXPECT_NE(page.find("not encrypted"), std::string::npos);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);

  const std::string form = "name=bob&password=builder&to=%2Fprivate%2F";
  const std::string wrongForm = "name=alice&password=nope&to=%2Fprivate%2F";
  auto post = [&](const std::string& body) {
    return Ask(
        "POST /?signin HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
            std::to_string(body.size()) + "\r\n",
        "", body);
  };
  EXPECT_EQ(StatusOf(post(wrongForm)), 401);
  // An open redirect through the form is not possible.
  const std::string away = post("name=bob&password=builder&to=%2F%2Fevil.example%2F");
  EXPECT_NE(away.find("\r\nLocation: /\r\n"), std::string::npos) << away;

  const std::string signedIn = post(form);
  ASSERT_EQ(StatusOf(signedIn), 303) << signedIn;
  EXPECT_NE(signedIn.find("\r\nLocation: /private/\r\n"), std::string::npos);
  const std::size_t cookieAt = signedIn.find("\r\nSet-Cookie: OrviSession=");
  ASSERT_NE(cookieAt, std::string::npos) << signedIn;
  const std::string cookieLine =
      signedIn.substr(cookieAt + 2, signedIn.find("\r\n", cookieAt + 2) - cookieAt - 2);
  EXPECT_NE(cookieLine.find("; Path=/; HttpOnly; SameSite=Lax"), std::string::npos) << cookieLine;
  const std::string token = cookieLine.substr(24, 64);
  const std::string cookie = "Cookie: lang=en; OrviSession=" + token + "\r\n";

  // bob may not see the folder; the root shows him signed in, with a way out.
  EXPECT_EQ(StatusOf(Ask("GET /private/secret.txt HTTP/1.1\r\n", cookie)), 403);
  const std::string root = Ask("GET / HTTP/1.1\r\n", cookie);
  EXPECT_NE(root.find("Signed in as bob. <a href=\"/?signout\">Sign out</a>"), std::string::npos);
  EXPECT_EQ(root.find("private"), std::string::npos);

  const std::string out = Ask("GET /?signout HTTP/1.1\r\n", cookie);
  EXPECT_EQ(StatusOf(out), 303);
  EXPECT_NE(out.find("Set-Cookie: OrviSession=; Path=/; Max-Age=0"), std::string::npos);
  EXPECT_EQ(Ask("GET / HTTP/1.1\r\n", cookie).find("Signed in as"), std::string::npos);
}

// Only a client from another address can be locked out, so this one comes
// through one of the machine's own addresses other than 127.0.0.1.
TEST_F(ProtectedFolder, FiveWrongPasswordsLockAnAddressOutOfSignInButNotLoopback) {
  std::string address;
  for (const std::string& candidate : LocalIpv4Addresses()) {
    if (candidate.rfind("127.", 0) != 0) address = candidate;
  }
  if (address.empty()) GTEST_SKIP() << "no address besides loopback";
  StartServer();
  Protect();
  auto from = [&](const std::string& where, const std::string& head) {
    HttpTestClient client;
    if (!client.Connect(where, port_)) return std::string("no connection to ") + where;
    client.Send(head);
    return client.ReadResponse(head.rfind("HEAD", 0) == 0);
  };
  const std::string wrong = "GET /private/secret.txt HTTP/1.1\r\nHost: x\r\n" +
                            std::string(kAliceWrong) + "Connection: close\r\n\r\n";
  const std::string right = "GET /private/secret.txt HTTP/1.1\r\nHost: x\r\n" +
                            std::string(kAlice) + "Connection: close\r\n\r\n";
  // Loopback is never locked out, however often it is wrong.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StatusOf(from("127.0.0.1", wrong)), 401);
  for (int i = 0; i < 5; ++i) {
    const std::string answer = from(address, wrong);
    EXPECT_EQ(StatusOf(answer), 401) << answer;
  }
  // Now even the right password, by Basic or through the form, is refused
  // from there, and the Info page lists the address.
  EXPECT_EQ(StatusOf(from(address, right)), 429);
  const std::string form = "name=alice&password=wonderland&to=%2F";
  EXPECT_EQ(
      StatusOf(from(address,
                    "POST /?signin HTTP/1.1\r\nHost: x\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form)),
      429);
  EXPECT_EQ(server().access().LockedOutAddresses(NowMs()), std::vector<std::string>{address});
  EXPECT_EQ(StatusOf(from("127.0.0.1", right)), 200);
}
