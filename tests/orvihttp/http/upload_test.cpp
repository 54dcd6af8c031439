// Files put into a folder marked for uploads, over real sockets: what lands
// on the disk, in the tree, in the listing and in the binary log, and what a
// refused upload leaves behind (nothing).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_system.h"
#include "foundation/settings.h"
#include "orvihttp/access/folder_rights.h"
#include "orvihttp/http/access_rules.h"
#include "orvihttp/http/upload_exchange.h"
#include "orvihttp/logging/binary_log.h"
#include "orvihttp/logging/statistics.h"
#include "orvihttp/logging/stats_period.h"
#include "tests/orvihttp/http/http_test_client.h"
#include "tests/orvihttp/http/server_fixture.h"

namespace {

// alice's password is "wonderland", bob's "builder" (few hash iterations,
// so the tests stay quick).
constexpr char kUsersFile[] =
    "# Orvi HTTP Server accounts\n"
    "alice:pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$"
    "b0FaKDULMkLlg4NThBeBNEp1S6xlfQTtaZwup0NyE5Q=\n"
    "bob:pbkdf2-sha256$1000$ZmVkY2JhOTg3NjU0MzIxMA==$VFE+vWckpSyjRqlV6+9dkQ3QP7vXz7u8990XN81YMoY="
    "\n";
constexpr char kAlice[] = "Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n";
constexpr char kBob[] = "Authorization: Basic Ym9iOmJ1aWxkZXI=\r\n";

int StatusOf(const std::string& response) {
  return response.size() > 12 ? std::atoi(response.substr(9, 3).c_str()) : 0;
}

// Every byte value, over and over, so a lost or changed byte shows.
std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return bytes;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : ListFolder(folder)) names.push_back(entry.name);
  return names;
}

class UploadFolder : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    elsewhere_ = Publish("/inbox/readme.txt", "published from elsewhere");
    Publish("/open/a.txt", "open");
    SetString("InstallPath", install_.path(), false);
  }

  // /inbox takes uploads into uploads_; `rights` adds rules to the file.
  void Mark(const std::vector<std::pair<FolderRight, std::string>>& rights = {}) {
    FolderRightsTable table;
    table.SetUploadTo("/inbox", uploads_.path());
    for (const auto& [right, holders] : rights) {
      table.Set("/inbox", right, *RightHolders::Parse(holders));
    }
    WriteFileBytes(rules_.File("OrviHTTP.users"), kUsersFile);
    WriteFileBytes(rules_.File("OrviHTTP.rights"), table.Serialize());
    LoadAccessRules(server(), rules_.path());
  }

  std::string Put(const std::string& target, const std::string& body,
                  const std::string& headers = "") {
    return Exchange(port_, "PUT " + target + " HTTP/1.1\r\nHost: x\r\n" + headers +
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                               body);
  }

  std::string Uploaded(const std::string& name) { return ReadFileBytes(uploads_.File(name)); }

  TempFolder uploads_;
  TempFolder rules_;
  TempFolder install_;
  std::string elsewhere_;
};

}  // namespace

TEST_F(UploadFolder, PutLandsByteIdenticalAndIsListedAtOnce) {
  Mark();
  StartServer();
  const std::string data = Pattern(700 * 1000, 1);
  const std::string response = Put("/inbox/data.bin", data);
  EXPECT_EQ(StatusOf(response), 201) << response;
  EXPECT_NE(response.find("Location: /inbox/data.bin\r\n"), std::string::npos) << response;
  EXPECT_EQ(Uploaded("data.bin"), data);
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(NamesIn(uploads_.path()), std::vector<std::string>{"data.bin"});
  EXPECT_NE(BodyOf(Get(port_, "/inbox/")).find("data.bin"), std::string::npos);
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/data.bin")), data);
  // The tree on disk knows it too.
  EXPECT_NE(ReadFileBytes(install_.File("OrviHTTP.dir")).find("data.bin"), std::string::npos);
}

TEST_F(UploadFolder, FormPostOfSeveralFilesLandsByteIdentical) {
  Mark();
  StartServer();
  const std::string first = Pattern(300 * 1000, 2);
  const std::string second = "--boundary-lookalike\r\n" + Pattern(5000, 3);
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"one.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      first +
      "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"two.bin\"\r\n\r\n" +
      second + "\r\n--XyZ--\r\n";
  const std::string response = Exchange(
      port_,
      "POST /inbox/ HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
      "Content-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(StatusOf(response), 201) << response;
  EXPECT_EQ(Uploaded("one.bin"), first);
  EXPECT_EQ(Uploaded("two.bin"), second);
  EXPECT_EQ(NamesIn(uploads_.path()).size(), 2u);
  const std::string listing = BodyOf(Get(port_, "/inbox/"));
  EXPECT_NE(listing.find("one.bin"), std::string::npos);
  EXPECT_NE(listing.find("two.bin"), std::string::npos);
  // The listing offers the form; a browser that sent it without script is
  // sent back to the listing.
  EXPECT_NE(listing.find("<form id=\"upload\" method=\"post\" enctype=\"multipart/form-data\" "
                         "action=\"/inbox/\">"),
            std::string::npos);
  const std::string fromPage =
      Exchange(port_,
               "POST /inbox/ HTTP/1.1\r\nHost: x\r\nAccept: text/html\r\n"
               "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(StatusOf(fromPage), 303) << fromPage;
  EXPECT_NE(fromPage.find("\r\nLocation: /inbox/\r\n"), std::string::npos);
}

TEST_F(UploadFolder, ResumedPutAfterACutIsByteIdentical) {
  Mark();
  StartServer();
  const std::string data = Pattern(400 * 1000, 4);
  const std::size_t half = 150 * 1000;
  {
    HttpTestClient client(port_);
    ASSERT_TRUE(client.Send("PUT /inbox/big.bin HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(data.size()) + "\r\n\r\n" + data.substr(0, half)));
    // While the rest is awaited, the Info page shows the upload and its rate.
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::vector<ClientInfo> clients = server().clients().Clients();
          return clients.size() == 1 && clients[0].currentActivity == "big.bin" &&
                 clients[0].currentRate > 0;
        },
        5000));
    // The same upload again from the same address while the first still
    // writes would mix the two: it is turned away.
    const std::string again = Put("/inbox/big.bin", data);
    EXPECT_EQ(StatusOf(again), 409) << again;
  }  // cut
  const std::string query = "Content-Range: bytes */" + std::to_string(data.size()) + "\r\n";
  std::string progress;
  ASSERT_TRUE(WaitFor(
      [&] {
        progress = Put("/inbox/big.bin", "", query);
        return progress.find("Range: bytes=0-" + std::to_string(half - 1) + "\r\n") !=
               std::string::npos;
      },
      5000))
      << progress;
  EXPECT_EQ(StatusOf(progress), 308);
  // A HEAD asks the same; the one who did not send it sees no such file.
  const std::string head =
      Exchange(port_, "HEAD /inbox/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(head), 308) << head;
  EXPECT_NE(head.find("Range: bytes=0-" + std::to_string(half - 1) + "\r\n"), std::string::npos);
  EXPECT_EQ(
      StatusOf(Exchange(port_, "HEAD /inbox/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                   std::string(kBob) + "\r\n")),
      404);
  EXPECT_FALSE(IsFile(uploads_.File("big.bin")));
  const std::string rest =
      Put("/inbox/big.bin", data.substr(half),
          "Content-Range: bytes " + std::to_string(half) + "-" + std::to_string(data.size() - 1) +
              "/" + std::to_string(data.size()) + "\r\n");
  EXPECT_EQ(StatusOf(rest), 201) << rest;
  EXPECT_EQ(Uploaded("big.bin"), data);
  EXPECT_EQ(NamesIn(uploads_.path()), std::vector<std::string>{"big.bin"});
}

TEST_F(UploadFolder, EveryBadNameGets400AndWritesNothing) {
  Mark();
  StartServer();
  const std::vector<std::string> names = {"",
                                          "..",
                                          "%2Fetc",
                                          "a%5Cb",
                                          "a%3Ab",
                                          "CON",
                                          "con.txt",
                                          "LpT1.log",
                                          "COM9",
                                          "nul.tar.gz",
                                          "dot.",
                                          "space%20",
                                          "%01ctl",
                                          "tab%09x",
                                          "%FF%FE",
                                          std::string(256, 'n'),
                                          ".orvi-upload-0.part"};
  for (const std::string& name : names) {
    const std::string response = Put("/inbox/" + name, "data");
    EXPECT_EQ(StatusOf(response), 400) << name;
    EXPECT_NE(BodyOf(response).find("the file name"), std::string::npos) << name << response;
  }
  // 255 bytes are still a name.
  EXPECT_EQ(StatusOf(Put("/inbox/" + std::string(255, 'n'), "data")), 201);
  EXPECT_EQ(NamesIn(uploads_.path()), std::vector<std::string>{std::string(255, 'n')});
}

TEST_F(UploadFolder, WithoutTheRightNothingIsWritten) {
  Mark({{FolderRight::Upload, "alice"}, {FolderRight::Delete, "alice"}});
  StartServer();
  EXPECT_EQ(StatusOf(Put("/inbox/a.txt", "data")), 401);
  EXPECT_EQ(StatusOf(Put("/inbox/a.txt", "data", kBob)), 403);
  EXPECT_EQ(StatusOf(Exchange(port_, "DELETE /inbox/readme.txt HTTP/1.1\r\nHost: x\r\n" +
                                         std::string(kBob) + "\r\n")),
            403);
  EXPECT_TRUE(NamesIn(uploads_.path()).empty());
  EXPECT_EQ(StatusOf(Get(port_, "/inbox/readme.txt")), 200);
  // Who may not upload is offered no form, who may not delete no buttons.
  EXPECT_EQ(Get(port_, "/inbox/").find("id=\"upload\""), std::string::npos);
  const auto listingFor = [&](const char* who) {
    return Exchange(port_, "GET /inbox/ HTTP/1.1\r\nHost: x\r\n" + std::string(who) + "\r\n");
  };
  EXPECT_EQ(listingFor(kBob).find("class=\"delete\""), std::string::npos);
  EXPECT_NE(listingFor(kAlice).find("class=\"delete\""), std::string::npos);
  EXPECT_EQ(StatusOf(Put("/inbox/a.txt", "data", kAlice)), 201);
  EXPECT_EQ(Uploaded("a.txt"), "data");
}

TEST_F(UploadFolder, TooLargeAndTooLittleRoomLeaveNothingBehind) {
  Mark();
  SetInt("MaxUploadMB", 1, true);
  StartServer();
  // Refused from the Content-Length alone, before the body is read.
  const std::string tooLarge =
      Exchange(port_, "PUT /inbox/big.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n");
  EXPECT_EQ(StatusOf(tooLarge), 413) << tooLarge;
  SetInt("MaxUploadMB", 0, true);
  SetInt("MinFreeMB", 2000000000, true);
  EXPECT_EQ(StatusOf(Put("/inbox/small.bin", "data")), 507);
  EXPECT_TRUE(NamesIn(uploads_.path()).empty());
}

TEST_F(UploadFolder, ATakenNameIsNumberedUnlessReplaceIsAsked) {
  Mark();
  StartServer();
  // Replacing deletes the old file: nobody may until the user says so.
  EXPECT_EQ(StatusOf(Put("/inbox/first.txt", "1")), 201);
  EXPECT_EQ(StatusOf(Put("/inbox/first.txt", "2", "If-Match: *\r\n")), 403);
  Mark({{FolderRight::Delete, "everyone"}});
  EXPECT_EQ(StatusOf(Put("/inbox/a.txt", "first")), 201);
  const std::string second = Put("/inbox/a.txt", "second");
  EXPECT_NE(second.find("Location: /inbox/a%20%281%29.txt"), std::string::npos) << second;
  EXPECT_EQ(StatusOf(Put("/inbox/readme.txt", "third")), 201);
  EXPECT_EQ(Uploaded("a.txt"), "first");
  EXPECT_EQ(Uploaded("a (1).txt"), "second");
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/readme%20(1).txt")), "third");
  EXPECT_EQ(StatusOf(Put("/inbox/a.txt", "replaced", "If-Match: *\r\n")), 201);
  EXPECT_EQ(Uploaded("a.txt"), "replaced");
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/a.txt")), "replaced");
  EXPECT_FALSE(IsFile(uploads_.File("a (2).txt")));
  // A taken name of the longest length gives up the end of its stem for its
  // number, not the upload.
  const std::string longest = std::string(251, 'n') + ".txt";
  EXPECT_EQ(StatusOf(Put("/inbox/" + longest, "long")), 201);
  const std::string numbered = Put("/inbox/" + longest, "longer");
  EXPECT_EQ(StatusOf(numbered), 201) << numbered;
  EXPECT_EQ(Uploaded(std::string(247, 'n') + " (1).txt"), "longer");
}

TEST_F(UploadFolder, DeleteRemovesOnlyWhatLiesInTheUploadFolder) {
  Mark({{FolderRight::Delete, "everyone"}});
  StartServer();
  EXPECT_EQ(StatusOf(Put("/inbox/gone.txt", "bye")), 201);
  // The listing offers a button beside each of its files.
  const std::string listing = Get(port_, "/inbox/");
  EXPECT_NE(listing.find("gone.txt</a></td><td>3</td><td>"), std::string::npos) << listing;
  std::size_t buttons = 0;
  for (std::size_t at = 0; (at = listing.find("class=\"delete\"", at)) != std::string::npos; ++at)
    ++buttons;
  EXPECT_EQ(buttons, 2u);
  EXPECT_EQ(StatusOf(Exchange(port_, "DELETE /inbox/gone.txt HTTP/1.1\r\nHost: x\r\n\r\n")), 204);
  EXPECT_FALSE(IsFile(uploads_.File("gone.txt")));
  EXPECT_EQ(StatusOf(Get(port_, "/inbox/gone.txt")), 404);
  EXPECT_EQ(StatusOf(Exchange(port_, "DELETE /inbox/readme.txt HTTP/1.1\r\nHost: x\r\n\r\n")), 204);
  EXPECT_EQ(StatusOf(Get(port_, "/inbox/readme.txt")), 404);
  EXPECT_EQ(ReadFileBytes(elsewhere_), "published from elsewhere");
}

TEST_F(UploadFolder, BinaryLogRecordsTheUpload) {
  const std::string log = install_.File("OrviHTTP.binlog");
  SetString("BinLogPath", log, false);
  Mark();
  StartServer();
  EXPECT_EQ(StatusOf(Put("/inbox/logged.txt", "12345")), 201);
  std::vector<BinLogRecord> uploads;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string bytes = ReadFileBytes(log);
        uploads.clear();
        ParseBinLog(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                    [&](const BinLogRecord& record) {
                      if (record.type == static_cast<int32_t>(BinLogType::FileUploaded)) {
                        uploads.push_back(record);
                      }
                    });
        return !uploads.empty();
      },
      3000));
  EXPECT_EQ(uploads[0].first, "127.0.0.1");
  EXPECT_EQ(uploads[0].second, "logged.txt");
  EXPECT_EQ(uploads[0].value, 5u);

  // A download beside it: the statistics count both, each as its row.
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/logged.txt")), "12345");
  StatsAggregation stats;
  ASSERT_TRUE(WaitFor(
      [&] {
        stats.Refresh(kStatsTotal, log, std::time(nullptr));
        return stats.rows().size() == 2;
      },
      3000));
  EXPECT_TRUE(stats.rows()[0].upload);
  EXPECT_FALSE(stats.rows()[1].upload);
  EXPECT_EQ(stats.counters().filesSent, 1u);
  EXPECT_EQ(stats.counters().bytesDownloaded, 5u);
}

TEST_F(UploadFolder, WithNothingMarkedPutAndDeleteAnswerAsBefore) {
  StartServer();
  const auto answers = [&] {
    return std::vector<int>{
        StatusOf(Put("/inbox/a.txt", "data")),
        StatusOf(Exchange(port_, "DELETE /inbox/readme.txt HTTP/1.1\r\nHost: x\r\n\r\n")),
        StatusOf(Put("/open/a.txt", "data"))};
  };
  EXPECT_EQ(answers(), (std::vector<int>{501, 501, 501}));
  // Marking /inbox changes nothing for the folder beside it.
  Mark();
  EXPECT_EQ(StatusOf(Put("/open/a.txt", "data")), 501);
  EXPECT_EQ(StatusOf(Exchange(port_, "DELETE /open/a.txt HTTP/1.1\r\nHost: x\r\n\r\n")), 501);
  EXPECT_EQ(StatusOf(Get(port_, "/inbox/readme.txt")), 200);
  EXPECT_EQ(ReadFileBytes(elsewhere_), "published from elsewhere");
}

TEST_F(UploadFolder, AFormWithOneBadNameOrCutShortPlacesNothing) {
  Mark();
  StartServer();
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"good.txt\"\r\n\r\ngood\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"AUX.txt\"\r\n\r\nbad\r\n"
      "--b--\r\n";
  const std::string head =
      "POST /inbox HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
      "Content-Length: ";
  const std::string refused =
      Exchange(port_, head + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(StatusOf(refused), 400) << refused;
  EXPECT_NE(BodyOf(refused).find("AUX.txt"), std::string::npos) << refused;
  {
    HttpTestClient client(port_);
    ASSERT_TRUE(client.Send(head + "100000\r\n\r\n" + body.substr(0, 80)));
    // The Info page names the file whose bytes are coming.
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::vector<ClientInfo> clients = server().clients().Clients();
          return clients.size() == 1 && clients[0].currentActivity == "good.txt";
        },
        5000));
  }  // cut
  EXPECT_TRUE(WaitFor([&] { return NamesIn(uploads_.path()).empty(); }, 3000));
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/")).find("good.txt"), std::string::npos);
}

TEST_F(UploadFolder, LeftoversGoAtTheNextStartAndDayOldOnesWhileRunning) {
  const std::string oneShot = uploads_.File(".orvi-upload-0123.tmp");
  const std::string part = uploads_.File(".orvi-upload-4567.part");
  const std::string other = uploads_.File("kept.txt");
  for (const std::string& path : {oneShot, part, other}) WriteFileBytes(path, "x");
  Mark();
  // Loading the rules again, as the settings window does after it wrote
  // them, leaves fresh ones to the uploads that may be writing them.
  EXPECT_TRUE(IsFile(oneShot));
  EXPECT_TRUE(IsFile(part));
  RemoveLeftoverUploads(server(), true);  // as the plugin does at its start
  EXPECT_FALSE(IsFile(oneShot));
  EXPECT_FALSE(IsFile(part));
  EXPECT_TRUE(IsFile(other));

  // While the server runs, a partial upload stays for its client to resume
  // until it is a day old.
  const std::string freshPart = uploads_.File(".orvi-upload-89ab.part");
  const std::string oldPart = uploads_.File(".orvi-upload-cdef.part");
  for (const std::string& path : {freshPart, oldPart}) WriteFileBytes(path, "x");
  std::filesystem::last_write_time(
      oldPart, std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
  RemoveLeftoverUploads(server(), false);
  EXPECT_TRUE(IsFile(freshPart));
  EXPECT_FALSE(IsFile(oldPart));
  EXPECT_TRUE(IsFile(other));
}

TEST_F(UploadFolder, AUtf8NameIsServedUnderItsLatin1TreeName) {
  Mark();
  StartServer();
  const std::string response = Put("/inbox/r%C3%A9sum%C3%A9.txt", "cv");
  EXPECT_EQ(StatusOf(response), 201) << response;
  EXPECT_NE(response.find("Location: /inbox/r%C3%A9sum%C3%A9.txt\r\n"), std::string::npos)
      << response;
  EXPECT_EQ(BodyOf(Get(port_, "/inbox/r%C3%A9sum%C3%A9.txt")), "cv");
  EXPECT_EQ(NamesIn(uploads_.path()).size(), 1u);
}

TEST_F(UploadFolder, AChunkedPutLandsAndIsStoppedAtTheLimit) {
  Mark();
  SetInt("MaxUploadMB", 1, true);
  StartServer();
  const std::string data = Pattern(300 * 1000, 5);
  std::string body;
  for (std::size_t at = 0; at < data.size(); at += 70000) {
    const std::string chunk = data.substr(at, 70000);
    char size[32];
    std::snprintf(size, sizeof size, "%zX;ext=1\r\n", chunk.size());
    body += size + chunk + "\r\n";
  }
  body += "0\r\nX-Trailer: y\r\n\r\n";
  const std::string head =
      "PUT /inbox/piped.bin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string response = Exchange(port_, head + body);
  EXPECT_EQ(StatusOf(response), 201) << response;
  EXPECT_EQ(Uploaded("piped.bin"), data);

  std::string tooLarge;
  for (int i = 0; i < 4; ++i) tooLarge += "60000\r\n" + Pattern(0x60000, i) + "\r\n";
  const std::string refused = Exchange(
      port_, "PUT /inbox/huge.bin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 tooLarge + "0\r\n\r\n");
  EXPECT_EQ(StatusOf(refused), 413) << refused;
  EXPECT_EQ(NamesIn(uploads_.path()), std::vector<std::string>{"piped.bin"});
}
