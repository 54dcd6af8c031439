// "?zip" on a folder's address, served by a real server: the folder and
// everything below it that the client may see comes as one .zip made while
// it is sent, read back here by the tests' own reader.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/file_text.h"
#include "foundation/settings.h"
#include "orvihttp/http/access_rules.h"
#include "orvihttp/http/client_registry.h"
#include "orvihttp/logging/display_queue.h"
#include "tests/orvihttp/http/http_test_client.h"
#include "tests/orvihttp/http/server_fixture.h"
#include "tests/orvihttp/http/zip_test_reader.h"

namespace {

constexpr char kAlice[] = "Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n";  // alice:wonderland
constexpr char kUsersFile[] =
    "alice:pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$"
    "b0FaKDULMkLlg4NThBeBNEp1S6xlfQTtaZwup0NyE5Q=\n";
constexpr char kRightsFile[] = "/docs/private\tsee=alice\n";

std::vector<std::string> NamesOf(const ZipTestArchive& archive) {
  std::vector<std::string> names;
  for (const ZipTestEntry& entry : archive.entries) names.push_back(entry.name);
  return names;
}

const ZipTestEntry* Find(const ZipTestArchive& archive, const std::string& name) {
  for (const ZipTestEntry& entry : archive.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

class FolderArchives : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SetBool("FolderArchives", true, true);
    Publish("/docs/a.txt", "alpha");
    Publish("/docs/sub dir/b & c.txt", std::string(200000, 'b'));
    Publish("/docs/sub dir/deeper/#hash.txt", "hash");
    Publish("/docs/caf\xE9.txt", "coffee");
    server().directory().AddFolder("/docs", "empty");
  }

  // One request's head and, for a GET, its body without chunk framing;
  // `whole` tells whether the body's end came.
  struct Answer {
    std::string head;
    std::string body;
    bool whole = false;
  };
  Answer Ask(HttpTestClient& client, const std::string& target, const std::string& extra = "",
             const std::string& method = "GET") {
    Answer answer;
    client.Send(method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
    answer.head = client.ReadResponse(true);
    if (method == "GET") answer.body = client.ReadChunkedBody(5000, &answer.whole);
    return answer;
  }
  Answer Ask(const std::string& target, const std::string& extra = "") {
    HttpTestClient client(port_);
    return Ask(client, target, extra);
  }
};

}  // namespace

TEST_F(FolderArchives, TheListingLinksToTheArchiveOfItsFolder) {
  StartServer();
  EXPECT_NE(Get(port_, "/docs/").find("<p><a href=\"/docs/?zip\">Download all as .zip</a></p>"),
            std::string::npos);
  EXPECT_NE(Get(port_, "/").find("<a href=\"/?zip\">Download all as .zip</a>"), std::string::npos);
  EXPECT_NE(Get(port_, "/docs/sub%20dir/").find("<a href=\"/docs/sub%20dir/?zip\">"),
            std::string::npos);
}

TEST_F(FolderArchives, TheArchiveHoldsTheTreeWithNamesTimesAndBytes) {
  StartServer();
  HttpTestClient client(port_);
  const Answer answer = Ask(client, "/docs/?zip");
  EXPECT_EQ(answer.head.rfind("HTTP/1.1 200\r\n", 0), 0u) << answer.head;
  EXPECT_NE(answer.head.find("\r\nContent-Type: application/zip\r\n"), std::string::npos);
  EXPECT_NE(answer.head.find("\r\nContent-Disposition: attachment; filename=\"docs.zip\"\r\n"),
            std::string::npos);
  EXPECT_NE(answer.head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_NE(answer.head.find("\r\nAccept-Ranges: none\r\n"), std::string::npos);
  EXPECT_NE(answer.head.find("Connection: Keep-Alive\r\n"), std::string::npos);
  EXPECT_EQ(ContentLengthOf(answer.head), -1);
  ASSERT_TRUE(answer.whole);

  const ZipTestArchive archive = ReadZipForTest(answer.body);
  ASSERT_EQ(archive.error, "");
  const std::vector<std::string> expected = {
      "a.txt",           "caf\xC3\xA9.txt",          "sub dir/", "sub dir/b & c.txt",
      "sub dir/deeper/", "sub dir/deeper/#hash.txt", "empty/"};
  EXPECT_EQ(NamesOf(archive), expected);
  EXPECT_EQ(Find(archive, "a.txt")->data, "alpha");
  EXPECT_EQ(Find(archive, "sub dir/b & c.txt")->data, std::string(200000, 'b'));
  EXPECT_EQ(Find(archive, "sub dir/deeper/#hash.txt")->data, "hash");
  EXPECT_EQ(Find(archive, "caf\xC3\xA9.txt")->data, "coffee");
  EXPECT_TRUE(Find(archive, "empty/")->folder);
  EXPECT_FALSE(archive.zip64End);
  for (const ZipTestEntry& entry : archive.entries) {
    EXPECT_TRUE(entry.flags & 0x0800) << entry.name;  // UTF-8 names
    EXPECT_FALSE(entry.zip64) << entry.name;
    if (!entry.folder) {
      // The files' last-write time (2023) as a DOS date.
      EXPECT_EQ(entry.dosDate >> 9, 2023 - 1980) << entry.name;
    }
  }
  // The connection carries the next request.
  client.Send("GET /docs/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(BodyOf(client.ReadResponse()), "alpha");
}

TEST_F(FolderArchives, AnUploadedNameBeyondLatin1IsWrittenOnceInUtf8) {
  // The tree keeps such a name in its UTF-8, here below a Latin-1 folder.
  Publish("/docs/caf\xE9 b/\xE6\x97\xA5.txt", "sun");
  StartServer();
  const ZipTestArchive archive = ReadZipForTest(Ask("/docs/?zip").body);
  ASSERT_EQ(archive.error, "");
  const ZipTestEntry* entry = Find(archive, "caf\xC3\xA9 b/\xE6\x97\xA5.txt");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->data, "sun");
}

TEST_F(FolderArchives, AnHttp10ClientGetsTheArchiveUntilTheConnectionCloses) {
  StartServer();
  HttpTestClient client(port_);
  client.Send("GET /docs/sub%20dir/?zip HTTP/1.0\r\n\r\n");
  bool closed = false;
  const std::string response = client.ReadToEnd(5000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(response.find("Transfer-Encoding"), std::string::npos);
  EXPECT_NE(response.find("filename=\"sub dir.zip\""), std::string::npos);
  const ZipTestArchive archive = ReadZipForTest(BodyOf(response));
  ASSERT_EQ(archive.error, "");
  const std::vector<std::string> expected = {"b & c.txt", "deeper/", "deeper/#hash.txt"};
  EXPECT_EQ(NamesOf(archive), expected);
}

TEST_F(FolderArchives, AnAccentedFolderNameIsAlsoGivenInUtf8) {
  Publish("/caf\xE9 & co/a.txt", "alpha");
  StartServer();
  const Answer answer = Ask("/caf%C3%A9%20%26%20co/?zip");
  EXPECT_NE(answer.head.find("\r\nContent-Disposition: attachment; filename=\"caf\xE9 & co.zip\"; "
                             "filename*=UTF-8''caf%C3%A9%20%26%20co.zip\r\n"),
            std::string::npos)
      << answer.head;
  EXPECT_EQ(ReadZipForTest(answer.body).error, "");
}

TEST_F(FolderArchives, TheRootsArchiveIsNamedRootZip) {
  StartServer();
  const Answer answer = Ask("/?zip");
  EXPECT_NE(answer.head.find("filename=\"root.zip\""), std::string::npos);
  const ZipTestArchive archive = ReadZipForTest(answer.body);
  ASSERT_EQ(archive.error, "");
  ASSERT_NE(Find(archive, "docs/a.txt"), nullptr);
  EXPECT_EQ(Find(archive, "docs/a.txt")->data, "alpha");
}

TEST_F(FolderArchives, HeadGetsTheHeadAlone) {
  StartServer();
  HttpTestClient client(port_);
  const Answer head = Ask(client, "/docs/?zip", "", "HEAD");
  EXPECT_EQ(head.head.rfind("HTTP/1.1 200\r\n", 0), 0u);
  EXPECT_NE(head.head.find("Content-Type: application/zip"), std::string::npos);
  // Nothing follows the head: the next answer is the next request's.
  client.Send("GET /docs/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string next = client.ReadResponse();
  EXPECT_EQ(next.rfind("HTTP/1.1 200\r\n", 0), 0u) << next;
  EXPECT_EQ(BodyOf(next), "alpha");
}

TEST_F(FolderArchives, ARangeIsIgnored) {
  StartServer();
  const Answer answer = Ask("/docs/?zip", "Range: bytes=0-9\r\n");
  EXPECT_EQ(answer.head.rfind("HTTP/1.1 200\r\n", 0), 0u);
  EXPECT_EQ(answer.head.find("Content-Range"), std::string::npos);
  EXPECT_EQ(ReadZipForTest(answer.body).error, "");
}

TEST_F(FolderArchives, AFileThatCannotBeReadIsNamedInMissingTxt) {
  const std::string gone = Publish("/docs/sub dir/gone.txt", "soon gone");
  StartServer();
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  const Answer answer = Ask("/docs/?zip");
  const ZipTestArchive archive = ReadZipForTest(answer.body);
  ASSERT_EQ(archive.error, "");
  EXPECT_EQ(Find(archive, "sub dir/gone.txt"), nullptr);
  ASSERT_NE(Find(archive, "MISSING.txt"), nullptr);
  EXPECT_EQ(archive.entries.back().name, "MISSING.txt");
  EXPECT_NE(Find(archive, "MISSING.txt")->data.find("sub dir/gone.txt\r\n"), std::string::npos);
  EXPECT_EQ(Find(archive, "a.txt")->data, "alpha");
}

TEST_F(FolderArchives, AFileRemovedWhileTheArchiveIsSentIsNamedInMissingTxt) {
  Publish("/late/first.bin", std::string(4 * 1024 * 1024, 'f'));
  const std::string second = Publish("/late/second.txt", "second");
  Publish("/late/third.txt", "third");
  // Under the cap the first file takes about a second, time enough to
  // remove the second before its turn.
  SetInt("MaxDown", 4096, true);
  StartServer();
  HttpTestClient client(port_);
  client.Send("GET /late/?zip HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<ClientInfo> clients = server().clients().Clients();
        return clients.size() == 1 && clients[0].currentActivity == "late.zip: first.bin";
      },
      3000));
  ASSERT_EQ(std::remove(second.c_str()), 0);
  client.ReadResponse(true);
  bool whole = false;
  const ZipTestArchive archive = ReadZipForTest(client.ReadChunkedBody(15000, &whole));
  ASSERT_TRUE(whole);
  ASSERT_EQ(archive.error, "");
  const std::vector<std::string> expected = {"first.bin", "third.txt", "MISSING.txt"};
  EXPECT_EQ(NamesOf(archive), expected);
  EXPECT_EQ(Find(archive, "first.bin")->data.size(), 4u * 1024 * 1024);
  EXPECT_NE(Find(archive, "MISSING.txt")->data.find("second.txt"), std::string::npos);
}

TEST_F(FolderArchives, WithTheSettingOffTheQueryIsIgnoredAsBefore) {
  SetBool("FolderArchives", false, true);
  StartServer();
  const std::string listing = WithoutDate(Get(port_, "/docs/"));
  EXPECT_NE(listing.find("</h2><p></p><table"), std::string::npos);
  EXPECT_EQ(listing.find("?zip"), std::string::npos);
  EXPECT_EQ(WithoutDate(Get(port_, "/docs/?zip")), listing);
  EXPECT_EQ(WithoutDate(Get(port_, "/?zip")), WithoutDate(Get(port_, "/")));
}

TEST_F(FolderArchives, WithoutDirectoryViewThereIsNoArchive) {
  SetBool("DirView", false, true);
  StartServer();
  EXPECT_EQ(WithoutDate(Get(port_, "/docs/?zip")), WithoutDate(Get(port_, "/docs/")));
  EXPECT_EQ(Get(port_, "/docs/?zip").rfind("HTTP/1.1 403\r\n", 0), 0u);
}

TEST_F(FolderArchives, AProtectedSubFolderIsOnlyInTheRightAccountsArchive) {
  Publish("/docs/private/secret.txt", "the secret");
  TempFolder rules;
  WriteFileBytes(rules.File("OrviHTTP.users"), kUsersFile);
  WriteFileBytes(rules.File("OrviHTTP.rights"), kRightsFile);
  LoadAccessRules(server(), rules.path());
  StartServer();
  const ZipTestArchive nobody = ReadZipForTest(Ask("/docs/?zip").body);
  ASSERT_EQ(nobody.error, "");
  EXPECT_EQ(Find(nobody, "a.txt")->data, "alpha");
  for (const ZipTestEntry& entry : nobody.entries) {
    EXPECT_EQ(entry.name.find("private"), std::string::npos) << entry.name;
  }
  const ZipTestArchive alice = ReadZipForTest(Ask("/docs/?zip", kAlice).body);
  ASSERT_EQ(alice.error, "");
  ASSERT_NE(Find(alice, "private/secret.txt"), nullptr);
  EXPECT_EQ(Find(alice, "private/secret.txt")->data, "the secret");
  EXPECT_NE(Find(alice, "private/"), nullptr);
}

TEST_F(FolderArchives, TheArchiveIsLoggedAndRecordedAsADownloadOfFolderZip) {
  const std::string accessLog = files_.File("access.log");
  const std::string binlog = files_.File("events.binlog");
  SetBool("Log", true, true);
  SetString("LogPath", accessLog, true);
  SetString("BinLogPath", binlog, false);
  server().logs().display.Clear();
  StartServer();
  const Answer answer = Ask("/docs/sub%20dir/?zip");
  ASSERT_TRUE(answer.whole);
  ASSERT_TRUE(WaitFor([this] { return server().logs().display.AllLines().size() == 2; }, 2000));
  const std::vector<DisplayLine> lines = server().logs().display.AllLines();
  EXPECT_NE(lines[1].text.find(" - 127.0.0.1 - GET /docs/sub%20dir/?zip HTTP/1.1"),
            std::string::npos)
      << lines[1].text;
  // The access log counts the archive's bytes, not the chunks' framing.
  std::string logged;
  ASSERT_TRUE(WaitFor(
      [&] {
        logged = ReadFileText(accessLog, 0);
        return logged.find("?zip") != std::string::npos;
      },
      2000));
  EXPECT_NE(logged.find("\"GET /docs/sub%20dir/?zip HTTP/1.1\" 200 " +
                        std::to_string(answer.body.size()) + "\r\n"),
            std::string::npos)
      << logged;
  std::vector<std::string> downloads;
  for (const BinLogRecord& record : BinLogRecordsOnceThere(binlog, 3)) {
    if (record.type == 8) {
      downloads.push_back(record.second);
      EXPECT_EQ(record.value, answer.body.size());
    }
  }
  EXPECT_EQ(downloads, std::vector<std::string>{"sub dir.zip"});
}

TEST_F(FolderArchives, TheInfoPageSeesTheFileBeingAddedAndAKickEndsTheArchive) {
  Publish("/slow/first.bin", std::string(3 * 1024 * 1024, 'x'));
  Publish("/slow/second.bin", "y");
  SetInt("MaxDown", 64, true);
  StartServer();
  HttpTestClient client(port_);
  client.Send("GET /slow/?zip HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string activity;
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<ClientInfo> clients = server().clients().Clients();
        activity = clients.size() == 1 ? clients[0].currentActivity : "";
        return activity == "slow.zip: first.bin";
      },
      3000))
      << activity;
  server().clients().Kick(server().clients().Clients()[0].connectionId);
  bool closed = false;
  const std::string received = client.ReadToEnd(3000, &closed);
  EXPECT_TRUE(closed);
  // Paced by the cap: far from the whole file had gone out.
  EXPECT_LT(received.size(), 2u * 1024 * 1024);
  EXPECT_TRUE(WaitFor([this] { return server().clients().Clients().empty(); }, 2000));
}

// Random small trees come back with the same names and bytes.
TEST_F(FolderArchives, RandomTreesComeBackWhole) {
  StartServer();
  std::mt19937 random(20261208);
  for (int round = 0; round < 6; ++round) {
    const std::string top = "/round" + std::to_string(round);
    server().directory().AddFolder("/", top.substr(1));
    std::vector<std::pair<std::string, std::string>> expected;
    // Folders by their path below the top ("" the top itself, "/d1\xE0").
    std::vector<std::string> folders = {""};
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      const std::string folder = folders[random() % folders.size()];
      const std::string prefix = folder.empty() ? "" : folder.substr(1) + "/";
      if (random() % 3 == 0) {
        const std::string name = "d" + std::to_string(i) + "\xE0";
        server().directory().AddFolder(top + folder, name);
        folders.push_back(folder + "/" + name);
        continue;
      }
      std::string bytes(random() % 70000, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      const std::string name = "f" + std::to_string(i) + " x&y.bin";
      Publish(top + folder + "/" + name, bytes);
      expected.push_back({prefix + name, bytes});
    }
    const ZipTestArchive archive = ReadZipForTest(Ask(top + "/?zip").body);
    ASSERT_EQ(archive.error, "") << round;
    std::size_t files = 0;
    for (const ZipTestEntry& entry : archive.entries) files += entry.folder ? 0 : 1;
    EXPECT_EQ(files, expected.size()) << round;
    for (const auto& [name, bytes] : expected) {
      std::string utf8;
      for (const char c : name) {
        if (static_cast<unsigned char>(c) == 0xE0) {
          utf8 += "\xC3\xA0";
        } else {
          utf8 += c;
        }
      }
      const ZipTestEntry* entry = Find(archive, utf8);
      ASSERT_NE(entry, nullptr) << utf8;
      EXPECT_EQ(entry->data, bytes) << utf8;
    }
  }
}
